import {
  File,
  FileImage,
  FileSpreadsheet,
  FileText,
  FileType2,
  Mail,
  Trash2,
  type LucideIcon,
} from "lucide-react";
import { memo, type KeyboardEvent, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { OCR_STATUS_LOOK } from "../../components/ocrStatusLook";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { Spinner } from "../../components/ui/Spinner";
import { formatBytes } from "../../core/app/format";
import type { Document } from "../../core/bridge/types";
import {
  imageExtensions,
  type ClassSuggestion,
} from "../../core/processing/pipelines";
import { ocrProgressStore } from "../../core/stores/ocrProgressStore";
import { statusLabel } from "./documentStatus";
import { extractedCounts } from "./overview";

function iconFor(fileType: string): LucideIcon {
  const type = fileType.toLowerCase();
  if (type === "pdf") return FileText;
  if (type === "image" || imageExtensions.includes(type)) return FileImage;
  if (type === "docx") return FileType2;
  if (type === "xlsx") return FileSpreadsheet;
  if (type === "eml" || type === "msg") return Mail;
  return File;
}

function RowStatus({ doc }: { doc: Document }) {
  const { t } = useTranslation();
  const position = useStore(ocrProgressStore, (s) => s.positions[doc.id]);
  const label = statusLabel(doc.ocrStatus, position);
  const spinning = "pos" in label || doc.ocrStatus === "processing";
  return (
    <Badge variant={OCR_STATUS_LOOK[doc.ocrStatus] ?? "neutral"}>
      {spinning && <Spinner className="h-3 w-3" />}
      {"pos" in label
        ? t(label.key, { pos: label.pos, total: label.total })
        : t(label.key)}
    </Badge>
  );
}

export interface DocumentRowProps {
  doc: Document;
  selected: boolean;
  open: boolean;
  highlighted: boolean;
  suggestion: ClassSuggestion | undefined;
  aiUnavailable: boolean;
  // One formatter for the whole list: making one is most of a row's cost.
  formatDate: (text: string) => string;
  // The same handlers for every row and render, so that a row is drawn
  // again only when its own document or state changes.
  actions: DocumentRowActions;
}

export interface DocumentRowActions {
  toggle: (doc: Document) => void;
  open: (doc: Document) => void;
  accept: (doc: Document) => void;
  remove: (doc: Document) => void;
}

const stop = (event: MouseEvent) => event.stopPropagation();

// One document of the archive: a click or Enter opens it, Space ticks it.
export const DocumentRow = memo(function DocumentRow({
  doc,
  selected,
  open,
  highlighted,
  suggestion,
  aiUnavailable,
  formatDate,
  actions,
}: DocumentRowProps) {
  const { t } = useTranslation();
  const onToggle = () => actions.toggle(doc);
  const onOpen = () => actions.open(doc);
  const Icon = iconFor(doc.fileType);
  const name = doc.title || doc.filename;
  const counts =
    doc.ocrStatus === "done" ? extractedCounts(doc.extractedFields) : null;
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter") {
      event.preventDefault();
      onOpen();
    } else if (event.key === " ") {
      event.preventDefault();
      onToggle();
    }
  };
  return (
    <div className="pb-2">
      {/* A group, not a button: it holds controls of its own. */}
      <div
        tabIndex={0}
        role="group"
        aria-label={name}
        data-testid="document-row"
        data-doc-id={doc.id}
        aria-current={open ? "true" : undefined}
        onClick={onOpen}
        onKeyDown={onKeyDown}
        className={cn(
          "flex cursor-pointer items-start gap-3 rounded-lg border border-border bg-card px-4 py-3 shadow-card transition-colors hover:bg-secondary/50 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
          open && "border-primary bg-accent/40",
          highlighted && "ring-2 ring-primary",
        )}
      >
        <input
          type="checkbox"
          className="mt-1 h-4 w-4 accent-primary"
          checked={selected}
          onChange={onToggle}
          onClick={stop}
          aria-label={name}
        />
        <Icon className="mt-0.5 h-5 w-5 shrink-0 text-muted-foreground" />
        <div className="min-w-0 flex-1 space-y-1">
          <div className="flex flex-wrap items-center gap-2">
            <span className="min-w-0 truncate text-sm font-medium">{name}</span>
            {doc.documentType ? (
              <Badge variant="secondary">
                {t(`document.type.${doc.documentType}`, {
                  defaultValue: doc.documentType,
                })}
              </Badge>
            ) : suggestion ? (
              <button
                type="button"
                title={t("document.accept_classification")}
                onClick={(event) => {
                  event.stopPropagation();
                  actions.accept(doc);
                }}
                className="rounded-sm border border-dashed border-primary px-1.5 py-0.5 text-[11px] font-medium leading-none text-primary hover:bg-accent"
              >
                {t(`document.type.${suggestion.type}`, {
                  defaultValue: suggestion.type,
                })}
              </button>
            ) : (
              aiUnavailable &&
              doc.ocrStatus === "done" && (
                <Badge variant="warning">{t("document.ai_unavailable")}</Badge>
              )
            )}
          </div>
          <p className="truncate text-xs text-muted-foreground">
            {[
              doc.title ? doc.filename : null,
              formatBytes(doc.sizeBytes),
              formatDate(doc.uploadedAt),
              doc.version > 1 ? `v${doc.version}` : null,
            ]
              .filter(Boolean)
              .join(" · ")}
          </p>
          {doc.autoTags.length > 0 && (
            <div className="flex flex-wrap gap-1">
              {doc.autoTags.slice(0, 3).map((tag) => (
                <Badge key={tag} variant="outline">
                  {tag}
                </Badge>
              ))}
            </div>
          )}
          {doc.summary && (
            <p className="line-clamp-3 text-xs text-foreground/80">
              {doc.summary}
            </p>
          )}
          {counts && (
            <p className="text-xs text-muted-foreground">
              {t("document.fields_extracted", { count: counts.total })}
              {counts.review > 0 && (
                <span className="text-warning">{` · ${t("document.needs_review", { count: counts.review })}`}</span>
              )}
            </p>
          )}
        </div>
        <div className="flex shrink-0 items-center gap-1.5">
          <RowStatus doc={doc} />
          <Button
            variant="ghost"
            size="icon"
            onClick={(event) => {
              event.stopPropagation();
              actions.remove(doc);
            }}
            aria-label={t("document.delete_named", { name })}
            title={t("document.delete")}
          >
            <Trash2 className="h-4 w-4" />
          </Button>
        </div>
      </div>
    </div>
  );
});
