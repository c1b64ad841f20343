import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Ban, Check, Plus, Undo2, X } from "lucide-react";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { Input } from "../../components/ui/Input";
import { useReturnFocus } from "../../components/ui/useDialogFocus";
import { sharedChanges } from "../../core/app/changes";
import { sharedQueries } from "../../core/app/queries";
import { ROUTES } from "../../core/app/routes";
import type { RequiredDocument } from "../../core/library/templates";
import { checklistPercent } from "./overview";

// The template's required documents: which the archive has, which are not
// applicable, and ways to add or waive the others.
export function Checklist({
  archiveId,
  templateName,
  entries,
  presentTypes,
  na,
  canAdd,
  onAddFile,
}: {
  archiveId: string;
  templateName: string;
  entries: RequiredDocument[];
  presentTypes: ReadonlySet<string>;
  na: ReadonlyMap<string, string>;
  canAdd: boolean;
  onAddFile: (documentType: string) => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const inbox = useQuery(sharedQueries.inboxDocs());
  const [asking, setAsking] = useState<string | null>(null);
  const [reason, setReason] = useState("");
  const pct = checklistPercent(entries, presentTypes, new Set(na.keys()));
  const inboxCount = (type: string) =>
    inbox.isSuccess
      ? inbox.data.filter((d) => d.documentType === type).length
      : 0;

  const markNa = async (type: string) => {
    try {
      await sharedChanges(client).setRequiredDocOverride(
        archiveId,
        type,
        "na",
        reason.trim(),
      );
      setAsking(null);
      setReason("");
    } catch (error) {
      console.error("[archive] not applicable failed:", error);
    }
  };
  const undo = (type: string) =>
    void sharedChanges(client)
      .clearRequiredDocOverride(archiveId, type)
      .catch((error) => console.error("[archive] undo failed:", error));

  return (
    <section
      className="rounded-lg border border-border bg-card p-4 shadow-card"
      data-testid="checklist"
    >
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h2 className="text-sm font-semibold">
          {t("required_docs.header", { template: t(templateName) })}
        </h2>
        <span
          className="text-xs font-medium text-muted-foreground"
          data-testid="checklist-pct"
        >
          {t("required_docs.complete_pct", { pct })}
        </span>
      </div>
      <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-muted">
        <div
          className="h-full rounded-full bg-primary transition-all"
          style={{ width: `${pct}%` }}
        />
      </div>
      <ul className="mt-3 divide-y divide-border">
        {entries.map((entry) => {
          const type = entry.documentType;
          const present = presentTypes.has(type);
          const isNa = na.has(type);
          const matches = inboxCount(type);
          const name = t(entry.label);
          return (
            <li key={type} className="py-2" data-checklist-type={type}>
              <div className="flex flex-wrap items-center gap-2 text-sm">
                {present ? (
                  <Check className="h-4 w-4 text-success" />
                ) : isNa ? (
                  <Ban className="h-4 w-4 text-muted-foreground" />
                ) : (
                  <X
                    className={cn(
                      "h-4 w-4",
                      entry.required ? "text-danger" : "text-muted-foreground",
                    )}
                  />
                )}
                <span
                  className={cn(
                    "min-w-0 flex-1",
                    isNa && "text-muted-foreground line-through",
                    !present && !isNa && entry.required && "font-semibold",
                  )}
                >
                  {name}
                </span>
                {present && entry.required && (
                  <span className="text-xs text-muted-foreground">
                    {t("common.required")}
                  </span>
                )}
                {isNa && (
                  <>
                    <span className="max-w-[40%] truncate text-xs text-muted-foreground">
                      {na.get(type)}
                    </span>
                    <Button
                      variant="ghost"
                      size="icon"
                      title={t("required_docs.undo_na")}
                      aria-label={t("required_docs.undo_na_for", { name })}
                      onClick={() => undo(type)}
                    >
                      <Undo2 className="h-4 w-4" />
                    </Button>
                  </>
                )}
                {!present && !isNa && (
                  <>
                    <Button
                      size="xs"
                      variant="secondary"
                      disabled={!canAdd}
                      aria-label={t("required_docs.add_file_for", { name })}
                      onClick={() => onAddFile(type)}
                    >
                      <Plus className="h-3.5 w-3.5" />
                      {t("required_docs.add_file")}
                    </Button>
                    <Button
                      size="xs"
                      variant="ghost"
                      aria-label={t("required_docs.mark_na_for", { name })}
                      onClick={() => {
                        setAsking(type);
                        setReason("");
                      }}
                    >
                      {t("required_docs.mark_na")}
                    </Button>
                  </>
                )}
              </div>
              {!present && !isNa && matches > 0 && (
                <Link
                  to={ROUTES.inbox}
                  className="ml-6 text-xs text-primary hover:underline"
                >
                  {t("required_docs.inbox_match", { count: matches })}
                </Link>
              )}
              {asking === type && (
                <NotApplicableForm
                  reason={reason}
                  onReason={setReason}
                  onSubmit={() => void markNa(type)}
                  onCancel={() => setAsking(null)}
                />
              )}
            </li>
          );
        })}
      </ul>
    </section>
  );
}

// The reason asked for before a required document is waived. It takes the
// focus when it opens and, on Escape or Cancel, gives it back to the button
// that opened it.
function NotApplicableForm({
  reason,
  onReason,
  onSubmit,
  onCancel,
}: {
  reason: string;
  onReason: (reason: string) => void;
  onSubmit: () => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation();
  const form = useRef<HTMLFormElement>(null);
  useReturnFocus(form);
  return (
    <form
      ref={form}
      className="ml-6 mt-2 flex flex-wrap items-center gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        if (reason.trim()) onSubmit();
      }}
      onKeyDown={(event) => {
        if (event.key === "Escape") {
          event.stopPropagation();
          onCancel();
        }
      }}
    >
      <Input
        data-autofocus
        value={reason}
        onChange={(e) => onReason(e.target.value)}
        placeholder={t("required_docs.na_reason_placeholder")}
        className="h-8 max-w-xs"
      />
      <Button size="xs" type="submit" disabled={!reason.trim()}>
        {t("required_docs.mark_na")}
      </Button>
      <Button size="xs" variant="ghost" type="button" onClick={onCancel}>
        {t("common.cancel")}
      </Button>
    </form>
  );
}
