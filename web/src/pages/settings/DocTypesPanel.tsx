import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Trash2, TriangleAlert } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { QueryFailure } from "../../components/QueryFailure";
import { Button } from "../../components/ui/Button";
import { Input } from "../../components/ui/Input";
import { DialogFooter, DialogHeader, Modal } from "../../components/ui/Modal";
import { SkeletonLines } from "../../components/ui/Skeleton";
import { queryKeys } from "../../core/app/queries";
import {
  commandGroups,
  docTypesApi,
  documentsApi,
} from "../../core/bridge/api";
import type { CustomDocType } from "../../core/bridge/types";
import { runClassification } from "../../core/processing/engine";
import { aiStore } from "../../core/stores/aiStore";
import { parseDocTypeLabels } from "../../i18n/docTypeLabels";
import { customDocTypesKey, docTypesChanged } from "./docTypeChanges";
import {
  checkProposal,
  PROPOSAL_LANGUAGES,
  proposeDocTypeNames,
  typeCountWarns,
  typedProposal,
  type DocTypeProposal,
  type ProposalProblem,
} from "./docTypeNaming";
import { reclassifyUntyped } from "./reclassify";
import { typedKey } from "./templateForm";

function TypeRow({
  type,
  language,
  onDelete,
}: {
  type: CustomDocType;
  language: string;
  onDelete: () => void;
}) {
  const { t } = useTranslation();
  const labels = parseDocTypeLabels(type.labels);
  const find = (code: string) => labels.find(([c]) => c === code)?.[1];
  const shown = find(language) ?? find("en") ?? labels[0]?.[1] ?? type.key;
  const others = labels
    .map(([, label]) => label)
    .filter((label) => label !== shown);
  return (
    <li className="flex items-center gap-3 px-3 py-2" data-doc-type={type.key}>
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-center gap-2">
          <span className="text-sm font-medium">{shown}</span>
          <code className="rounded-sm bg-muted px-1.5 py-0.5 font-mono text-[11px] text-muted-foreground">
            {type.key}
          </code>
        </div>
        {others.length > 0 && (
          <p className="truncate text-xs text-muted-foreground">
            {others.join(" · ")}
          </p>
        )}
      </div>
      <Button
        variant="ghost"
        size="icon"
        aria-label={t("doc_types.delete_type")}
        title={t("doc_types.delete_type")}
        onClick={onDelete}
      >
        <Trash2 className="h-4 w-4" />
      </Button>
    </li>
  );
}

function ProposalEditor({
  proposal,
  onChange,
  onCancel,
  onSaved,
}: {
  proposal: DocTypeProposal;
  onChange: (next: DocTypeProposal) => void;
  onCancel: () => void;
  onSaved: () => Promise<void>;
}) {
  const { t } = useTranslation();
  const [problem, setProblem] = useState<ProposalProblem | null>(null);
  const [saving, setSaving] = useState(false);
  const save = async () => {
    const checked = checkProposal(proposal);
    if ("problem" in checked) {
      setProblem(checked.problem);
      return;
    }
    setProblem(null);
    setSaving(true);
    try {
      await docTypesApi.upsert(
        checked.saved.key,
        JSON.stringify(checked.saved.labels),
      );
      await onSaved();
    } catch {
      // The proposal stays open for another try.
    } finally {
      setSaving(false);
    }
  };
  return (
    <div
      className="flex flex-col gap-2 rounded-md border border-border bg-muted/30 p-3"
      data-testid="type-proposal"
    >
      {PROPOSAL_LANGUAGES.map((code) => (
        <label key={code} className="flex items-center gap-2">
          <span className="w-12 shrink-0 font-mono text-xs text-muted-foreground">
            {code}
          </span>
          <Input
            value={proposal.labels[code] ?? ""}
            onChange={(e) =>
              onChange({
                ...proposal,
                labels: { ...proposal.labels, [code]: e.target.value },
              })
            }
          />
        </label>
      ))}
      <label className="flex items-center gap-2">
        <span className="w-12 shrink-0 text-xs text-muted-foreground">
          {t("doc_types.key_label")}
        </span>
        <Input
          aria-label={t("doc_types.key_label")}
          className="font-mono"
          placeholder="residence_certificate"
          value={proposal.key}
          onChange={(e) =>
            onChange({ ...proposal, key: typedKey(e.target.value) })
          }
        />
      </label>
      {problem && (
        <p role="alert" className="text-xs text-danger">
          {t(problem)}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <Button variant="ghost" onClick={onCancel}>
          {t("common.cancel")}
        </Button>
        <Button loading={saving} onClick={() => void save()}>
          {t("doc_types.save")}
        </Button>
      </div>
    </div>
  );
}

export function DocTypesPanel({
  types,
}: {
  types: ReturnType<typeof useQuery<CustomDocType[]>>;
}) {
  const { t, i18n } = useTranslation();
  const queryClient = useQueryClient();
  const model = useStore(aiStore, (s) => s.activeModel);
  const [name, setName] = useState("");
  const [translating, setTranslating] = useState(false);
  const [proposal, setProposal] = useState<DocTypeProposal | null>(null);
  const [deleting, setDeleting] = useState<{
    key: string;
    count: number;
  } | null>(null);
  const [progress, setProgress] = useState<{
    done: number;
    total: number;
  } | null>(null);
  const [finished, setFinished] = useState(false);
  const list = types.data ?? [];

  const untyped = useQuery({
    queryKey: [...queryKeys.allDocuments(), "unclassified"],
    queryFn: () => documentsApi.countUnclassified(),
    enabled: list.length > 0,
  });

  const propose = async () => {
    const typed = name.trim();
    if (!typed) return;
    setTranslating(true);
    const proposed = await proposeDocTypeNames(typed, model, commandGroups);
    setProposal(proposed ?? typedProposal(typed));
    setTranslating(false);
  };
  const askDelete = async (key: string) => {
    const count = await docTypesApi.countDocs(key).catch(() => 0);
    setDeleting({ key, count });
  };
  const confirmDelete = async () => {
    if (!deleting) return;
    await docTypesApi.delete(deleting.key).catch(() => undefined);
    setDeleting(null);
    await docTypesChanged(queryClient);
  };
  const reclassify = async () => {
    setFinished(false);
    setProgress({ done: 0, total: 0 });
    await reclassifyUntyped({
      api: commandGroups,
      model,
      classify: runClassification,
      onProgress: (done, total) => setProgress({ done, total }),
      log: (...parts) => console.error(...parts),
    }).catch(() => 0);
    setProgress(null);
    setFinished(true);
    void queryClient.invalidateQueries({ queryKey: ["documents"] });
    void queryClient.invalidateQueries({
      queryKey: queryKeys.archiveSummaries(),
    });
  };

  return (
    <div className="flex flex-col gap-3" data-testid="doc-types">
      <div>
        <h3 className="text-sm font-semibold">{t("doc_types.title")}</h3>
        <p className="mt-0.5 text-xs text-muted-foreground">
          {t("doc_types.desc")}
        </p>
      </div>
      {types.isPending && <SkeletonLines lines={2} />}
      {types.isError && (
        <QueryFailure
          compact
          error={types.error}
          onRetry={() => void types.refetch()}
        />
      )}
      {types.isSuccess &&
        (list.length === 0 ? (
          <p className="text-sm text-muted-foreground">{t("doc_types.none")}</p>
        ) : (
          <ul className="divide-y divide-border rounded-lg border border-border bg-card">
            {list.map((type) => (
              <TypeRow
                key={type.key}
                type={type}
                language={i18n.language}
                onDelete={() => void askDelete(type.key)}
              />
            ))}
          </ul>
        ))}
      {typeCountWarns(list.length) && (
        <p
          role="status"
          className="flex items-center gap-2 text-xs text-warning-muted-foreground"
        >
          <TriangleAlert className="h-3.5 w-3.5 shrink-0" />
          {t("doc_types.soft_cap", { count: list.length })}
        </p>
      )}
      <form
        className="flex gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          void propose();
        }}
      >
        <Input
          aria-label={t("doc_types.add_placeholder")}
          placeholder={t("doc_types.add_placeholder")}
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
        <Button
          type="submit"
          disabled={!name.trim()}
          loading={translating}
          aria-label={translating ? undefined : t("doc_types.add_named")}
        >
          {translating ? t("doc_types.translating") : t("doc_types.add")}
        </Button>
      </form>
      {proposal && (
        <ProposalEditor
          proposal={proposal}
          onChange={setProposal}
          onCancel={() => setProposal(null)}
          onSaved={async () => {
            setProposal(null);
            setName("");
            await docTypesChanged(queryClient);
            void untyped.refetch();
          }}
        />
      )}
      {progress ? (
        <p className="text-sm text-muted-foreground" role="status">
          {t("doc_types.reclassifying", progress)}
        </p>
      ) : (
        list.length > 0 &&
        (untyped.data ?? 0) > 0 && (
          <div className="flex items-center gap-3 text-sm">
            <span className="text-muted-foreground">
              {t("doc_types.other_count", { count: untyped.data })}
            </span>
            <Button
              variant="secondary"
              size="xs"
              onClick={() => void reclassify()}
            >
              {t("doc_types.reclassify")}
            </Button>
          </div>
        )
      )}
      {finished && !progress && (
        <p className="text-sm text-success" role="status">
          {t("doc_types.reclassify_done")}
        </p>
      )}
      <Modal
        open={deleting !== null}
        onClose={() => setDeleting(null)}
        labelledBy="delete-type-title"
        size="sm"
      >
        <DialogHeader
          id="delete-type-title"
          title={t("doc_types.delete_title")}
        />
        <p className="px-5 py-4 text-sm text-muted-foreground">
          {deleting && deleting.count > 0
            ? t("doc_types.delete_in_use", { count: deleting.count })
            : t("doc_types.delete_desc")}
        </p>
        <DialogFooter>
          <Button
            variant="ghost"
            data-autofocus
            onClick={() => setDeleting(null)}
          >
            {t("common.cancel")}
          </Button>
          <Button variant="destructive" onClick={() => void confirmDelete()}>
            {t("common.delete")}
          </Button>
        </DialogFooter>
      </Modal>
    </div>
  );
}

export function useCustomDocTypes() {
  return useQuery({
    queryKey: customDocTypesKey,
    queryFn: () => docTypesApi.list(),
  });
}
