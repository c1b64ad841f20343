import { FileText, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { OCR_STATUS_LOOK } from "../../components/ocrStatusLook";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import type { Document } from "../../core/bridge/types";
import { ocrProgressStore } from "../../core/stores/ocrProgressStore";
import type { FilingSuggestion } from "./suggestions";

export function OcrStatusBadge({ doc }: { doc: Document }) {
  const { t } = useTranslation();
  const pages = useStore(ocrProgressStore, (s) => s.pages[doc.id]);
  const showPages = doc.ocrStatus === "processing" && pages && pages.total > 0;
  return (
    <Badge variant={OCR_STATUS_LOOK[doc.ocrStatus] ?? "neutral"}>
      {t(`document.ocr_${doc.ocrStatus}`, { defaultValue: doc.ocrStatus })}
      {showPages && ` ${pages.page}/${pages.total}`}
    </Badge>
  );
}

export function InboxRow({
  doc,
  suggestion,
  selected,
  busy,
  onToggle,
  onFileSuggested,
  onChoose,
  onDelete,
}: {
  doc: Document;
  suggestion: FilingSuggestion | undefined;
  selected: boolean;
  busy: boolean;
  onToggle: () => void;
  onFileSuggested: () => void;
  onChoose: () => void;
  onDelete: () => void;
}) {
  const { t } = useTranslation();
  const name = doc.title || doc.filename;
  return (
    <div className="pb-2">
      <div
        className="flex items-start gap-3 rounded-lg border border-border bg-card px-4 py-3 shadow-card"
        data-testid="inbox-row"
      >
        <input
          type="checkbox"
          className="mt-1 h-4 w-4 accent-primary"
          checked={selected}
          onChange={onToggle}
          aria-label={name}
        />
        <FileText className="mt-0.5 h-5 w-5 shrink-0 text-muted-foreground" />
        <div className="min-w-0 flex-1 space-y-1">
          <div className="flex flex-wrap items-center gap-2">
            <span className="min-w-0 truncate text-sm font-medium">{name}</span>
            <OcrStatusBadge doc={doc} />
            {doc.documentType && (
              <span className="text-xs text-muted-foreground">
                {t(`document.type.${doc.documentType}`, {
                  defaultValue: doc.documentType,
                })}
              </span>
            )}
          </div>
          {suggestion ? (
            <p className="flex flex-wrap items-center gap-1.5 text-xs text-muted-foreground">
              <span>{t("inbox.suggested_to")}</span>
              <span className="font-medium text-foreground">
                {suggestion.archiveName}
              </span>
              <Badge
                variant={
                  suggestion.confidence === "high" ? "success" : "warning"
                }
              >
                {suggestion.confidence === "high"
                  ? t("inbox.conf_high")
                  : t("inbox.conf_review")}
              </Badge>
              {suggestion.evidence.length > 0 && (
                <span className="min-w-0 truncate">
                  · {suggestion.evidence.join(", ")}
                </span>
              )}
            </p>
          ) : (
            doc.ocrStatus === "done" && (
              <p className="text-xs text-muted-foreground">
                {t("inbox.no_suggestion")}
              </p>
            )
          )}
        </div>
        <div className="flex shrink-0 flex-wrap items-center justify-end gap-1.5">
          {suggestion && (
            <Button
              size="xs"
              loading={busy}
              onClick={onFileSuggested}
              aria-label={t("inbox.file_to_named", {
                archive: suggestion.archiveName,
                name,
              })}
            >
              {t("inbox.file_to", { archive: suggestion.archiveName })}
            </Button>
          )}
          <Button
            variant="secondary"
            size="xs"
            disabled={busy}
            onClick={onChoose}
            aria-label={t("inbox.choose_archive_for", { name })}
          >
            {t("inbox.choose_archive")}
          </Button>
          <Button
            variant="ghost"
            size="icon"
            disabled={busy}
            onClick={onDelete}
            aria-label={t("document.delete_named", { name })}
            title={t("document.delete")}
          >
            <Trash2 className="h-4 w-4" />
          </Button>
        </div>
      </div>
    </div>
  );
}
