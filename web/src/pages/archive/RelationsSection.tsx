import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Link2, Plus, Trash2, X } from "lucide-react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { QueryFailure } from "../../components/QueryFailure";
import { Button } from "../../components/ui/Button";
import { Input, Label, Select } from "../../components/ui/Input";
import { Skeleton } from "../../components/ui/Skeleton";
import { ArchiveTypeChip } from "../../components/ui/TypeChip";
import { refresh } from "../../core/app/changes";
import { queryKeys, sharedQueries } from "../../core/app/queries";
import { archivePath } from "../../core/app/routes";
import { relationsApi } from "../../core/bridge/api";
import { errorMessage, errorText } from "../../core/bridge/errors";
import { errorSentence } from "../../core/bridge/errorSentences";
import type { Archive, Relation } from "../../core/bridge/types";
import { isRelationType, RELATION_TYPES } from "../../core/library/relations";
import { pushToast } from "../../core/stores/toastStore";
import { ArchiveCombobox } from "./ArchiveCombobox";

const LABEL_MAX = 80;

function RelationForm({
  archiveId,
  archives,
  onDone,
}: {
  archiveId: string;
  archives: Archive[];
  onDone: () => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [other, setOther] = useState("");
  const [type, setType] = useState("");
  const [label, setLabel] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const choices = useMemo(
    () => archives.filter((a) => a.id !== archiveId),
    [archives, archiveId],
  );

  const submit = async () => {
    setBusy(true);
    setError(null);
    try {
      await relationsApi.create({
        fromArchiveId: archiveId,
        toArchiveId: other,
        relationType: type,
        label: label.trim() || undefined,
      });
      await refresh(client, [queryKeys.relations()]);
      pushToast({ message: t("relations.created_toast"), variant: "info" });
      onDone();
    } catch (e) {
      // A refusal of ours is told as it is; an internal fault is logged.
      if (errorSentence(errorText(e))) setError(errorMessage(e));
      else {
        console.error("[relations] create failed:", errorText(e));
        setError(t("relations.create_failed"));
      }
    } finally {
      setBusy(false);
    }
  };

  return (
    <form
      className="space-y-3 rounded-md border border-border p-3"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          onDone();
        }
      }}
    >
      <div className="space-y-1">
        <Label htmlFor="relation-archive">
          {t("relations.select_archive")}
        </Label>
        <ArchiveCombobox
          id="relation-archive"
          autoFocus
          archives={choices}
          value={other}
          onChange={setOther}
        />
      </div>
      <div className="space-y-1">
        <Label htmlFor="relation-type">{t("relations.select_type")}</Label>
        <Select
          id="relation-type"
          value={type}
          onChange={(e) => setType(e.target.value)}
        >
          <option value="">{t("relations.select_type_placeholder")}</option>
          {RELATION_TYPES.map((r) => (
            <option key={r} value={r}>
              {t(`relations.type.${r}`)}
            </option>
          ))}
        </Select>
      </div>
      <div className="space-y-1">
        <Label htmlFor="relation-label">{t("relations.label_optional")}</Label>
        <Input
          id="relation-label"
          value={label}
          maxLength={LABEL_MAX}
          placeholder={t("relations.label_placeholder")}
          onChange={(e) => setLabel(e.target.value)}
        />
      </div>
      {error && (
        <p role="alert" className="text-sm text-danger">
          {error}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <Button type="button" variant="secondary" size="sm" onClick={onDone}>
          {t("common.cancel")}
        </Button>
        <Button
          type="submit"
          size="sm"
          disabled={!other || !type || busy}
          loading={busy}
        >
          {t("relations.add")}
        </Button>
      </div>
    </form>
  );
}

function RelationRow({
  relation,
  other,
}: {
  relation: Relation;
  other: Archive;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const remove = async () => {
    setBusy(true);
    try {
      await relationsApi.delete(relation.id);
      await refresh(client, [queryKeys.relations()]);
    } catch (error) {
      console.error("[relations] delete failed:", error);
      setBusy(false);
    }
  };
  return (
    <li className="flex flex-wrap items-center gap-2 py-2 text-sm">
      <ArchiveTypeChip type={other.type} />
      <Link to={archivePath(other.id)} className="font-medium hover:underline">
        {other.name}
      </Link>
      <span className="text-xs text-muted-foreground">
        {isRelationType(relation.relationType)
          ? t(`relations.type.${relation.relationType}`)
          : relation.relationType}
      </span>
      {relation.label && (
        <span className="text-xs text-muted-foreground">{`· ${relation.label}`}</span>
      )}
      <span className="flex-1" />
      {confirming ? (
        <>
          <Button
            size="xs"
            variant="destructive"
            loading={busy}
            onClick={() => void remove()}
          >
            {t("relations.confirm_delete")}
          </Button>
          <Button
            size="icon"
            variant="ghost"
            aria-label={t("common.cancel")}
            onClick={() => setConfirming(false)}
          >
            <X className="h-4 w-4" />
          </Button>
        </>
      ) : (
        <Button
          size="icon"
          variant="ghost"
          title={t("common.delete")}
          aria-label={t("common.delete")}
          onClick={() => setConfirming(true)}
        >
          <Trash2 className="h-4 w-4" />
        </Button>
      )}
    </li>
  );
}

// The archive's links to other archives, both ways, and a form for a new one.
export function RelationsSection({ archiveId }: { archiveId: string }) {
  const { t } = useTranslation();
  const relations = useQuery(sharedQueries.relations());
  const archives = useQuery(sharedQueries.archives());
  const [adding, setAdding] = useState(false);
  const byId = useMemo(
    () => new Map((archives.data ?? []).map((a) => [a.id, a])),
    [archives.data],
  );
  const outgoing = (relations.data ?? []).filter(
    (r) => r.fromArchiveId === archiveId && byId.has(r.toArchiveId),
  );
  const incoming = (relations.data ?? []).filter(
    (r) => r.toArchiveId === archiveId && byId.has(r.fromArchiveId),
  );
  const count = outgoing.length + incoming.length;

  return (
    <section
      className="rounded-lg border border-border bg-card p-4 shadow-card"
      data-testid="relations"
    >
      <div className="mb-2 flex items-center justify-between gap-2">
        <h2 className="flex items-center gap-2 text-sm font-semibold">
          <Link2 className="h-4 w-4 text-muted-foreground" />
          {t("relations.title")}
          {count > 0 && ` (${count})`}
        </h2>
        {!adding && (
          <Button size="xs" variant="secondary" onClick={() => setAdding(true)}>
            <Plus className="h-3.5 w-3.5" />
            {t("relations.add")}
          </Button>
        )}
      </div>
      {adding && (
        <RelationForm
          archiveId={archiveId}
          archives={archives.data ?? []}
          onDone={() => setAdding(false)}
        />
      )}
      {relations.isPending || archives.isPending ? (
        <Skeleton className="h-10 w-full" />
      ) : relations.isError || archives.isError ? (
        <QueryFailure
          error={relations.error ?? archives.error}
          onRetry={() => {
            void relations.refetch();
            void archives.refetch();
          }}
        />
      ) : count === 0 ? (
        <p className="text-sm text-muted-foreground">{t("relations.empty")}</p>
      ) : (
        <div className="space-y-3">
          {outgoing.length > 0 && (
            <div>
              <h3 className="text-xs font-medium text-muted-foreground">
                {t("relations.outgoing")}
              </h3>
              <ul className="divide-y divide-border">
                {outgoing.map((r) => (
                  <RelationRow
                    key={r.id}
                    relation={r}
                    other={byId.get(r.toArchiveId)!}
                  />
                ))}
              </ul>
            </div>
          )}
          {incoming.length > 0 && (
            <div>
              <h3 className="text-xs font-medium text-muted-foreground">
                {t("relations.incoming")}
              </h3>
              <ul className="divide-y divide-border">
                {incoming.map((r) => (
                  <RelationRow
                    key={r.id}
                    relation={r}
                    other={byId.get(r.fromArchiveId)!}
                  />
                ))}
              </ul>
            </div>
          )}
        </div>
      )}
    </section>
  );
}
