import { useQuery } from "@tanstack/react-query";
import {
  ChevronDown,
  ExternalLink,
  FolderOpen,
  Pencil,
  RefreshCw,
  X,
} from "lucide-react";
import {
  lazy,
  Suspense,
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { submitAiRequest } from "../../core/ai/aiQueue";
import { builtInDocTypes } from "../../core/ai/prompts";
import { aiApi, docTypesApi, systemApi } from "../../core/bridge/api";
import type { Document } from "../../core/bridge/types";
import type { ExtractedFields } from "../../core/processing/extractedFields";
import { aiStore } from "../../core/stores/aiStore";
import { Badge } from "../ui/Badge";
import { Button } from "../ui/Button";
import { cn } from "../ui/cn";
import { Input, Select, Textarea } from "../ui/Input";
import { Skeleton } from "../ui/Skeleton";
import { useDialogFocus } from "../ui/useDialogFocus";
import { createDateSuggester, type Suggestion } from "./dateSuggestions";
import { FieldRows } from "./FieldRows";
import {
  fieldRows,
  isDateRow,
  readStoredFields,
  rowId,
  withTypedTag,
} from "./fields";
import { VersionMenu } from "./VersionMenu";

// The preview's chunk carries the PDF renderer; it loads when first shown.
const FilePreview = lazy(() => import("./FilePreview"));

export interface ViewerCallbacks {
  onUpdateFields?: (fields: ExtractedFields) => Promise<void>;
  onUpdateClassification?: (
    type: string | null,
    summary: string | null,
  ) => Promise<void>;
  onUpdateTags?: (tags: string[]) => Promise<void>;
  onUpdateMeta?: (
    title: string | null,
    description: string | null,
  ) => Promise<void>;
  onRerunAi?: () => void;
  rerunning?: boolean;
}

export interface DocumentViewerProps extends ViewerCallbacks {
  doc: Document;
  storageRoot: string;
  onClose: () => void;
  onRestored?: () => void;
  inline?: boolean;
  onOpenInArchive?: () => void;
  initialPage?: number;
  highlight?: string;
}

const ignore = () => undefined;
const blankToNull = (text: string) => (text.trim() === "" ? null : text.trim());

function useDateSuggestions(doc: Document, fields: ExtractedFields) {
  const [suggestions, setSuggestions] = useState<Record<string, Suggestion>>(
    {},
  );
  const suggester = useMemo(
    () =>
      createDateSuggester({
        available: () =>
          aiApi.checkOllama().then(
            () => true,
            () => false,
          ),
        ask: (messages) =>
          submitAiRequest("date-correction", "normal", () =>
            aiApi.complete(aiStore.getState().activeModel, messages),
          ),
        log: (...parts) => console.error(...parts),
        onChange: setSuggestions,
      }),
    [],
  );
  const rows = fieldRows(fields);
  useEffect(() => {
    const wanted = rows
      .filter((row) => isDateRow(row) && row.entry.needsReview)
      .map((row) => ({ id: rowId(row), value: row.entry.value }));
    void suggester.show(doc.id, wanted);
    // Asked again for another document or when the number of rows changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [doc.id, rows.length, suggester]);
  return suggestions;
}

function MetaInputs({
  doc,
  onUpdateMeta,
}: {
  doc: Document;
  onUpdateMeta: ViewerCallbacks["onUpdateMeta"];
}) {
  const { t } = useTranslation();
  const [title, setTitle] = useState(doc.title ?? "");
  const [description, setDescription] = useState(doc.description ?? "");
  useEffect(() => {
    setTitle(doc.title ?? "");
    setDescription(doc.description ?? "");
  }, [doc.id, doc.title, doc.description]);
  const commit = () => {
    const nextTitle = blankToNull(title);
    const nextDescription = blankToNull(description);
    if (
      nextTitle === (doc.title ?? null) &&
      nextDescription === (doc.description ?? null)
    )
      return;
    void onUpdateMeta?.(nextTitle, nextDescription).catch(ignore);
  };
  if (!onUpdateMeta) return null;
  return (
    <div className="space-y-2">
      <Input
        aria-label={t("viewer.title")}
        placeholder={doc.filename}
        value={title}
        onChange={(e) => setTitle(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => e.key === "Enter" && commit()}
      />
      <Textarea
        aria-label={t("viewer.description")}
        rows={2}
        placeholder={t("viewer.description_placeholder")}
        value={description}
        onChange={(e) => setDescription(e.target.value)}
        onBlur={commit}
      />
    </div>
  );
}

function Advanced({
  doc,
  onUpdateClassification,
  onUpdateTags,
  onRerunAi,
  rerunning,
}: Pick<
  DocumentViewerProps,
  "doc" | "onUpdateClassification" | "onUpdateTags" | "onRerunAi" | "rerunning"
>) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [tagText, setTagText] = useState("");
  const [editingSummary, setEditingSummary] = useState(false);
  const [summary, setSummary] = useState(doc.summary ?? "");
  const custom = useQuery({
    queryKey: ["custom-doc-types"],
    queryFn: () => docTypesApi.list(),
    enabled: open,
  });
  const types = [...builtInDocTypes, ...(custom.data ?? []).map((c) => c.key)];
  const typeLabel = (key: string) =>
    t(`document.type.${key}`, { defaultValue: key });

  const addTag = () => {
    const next = withTypedTag(doc.autoTags, tagText);
    setTagText("");
    if (next) void onUpdateTags?.(next).catch(ignore);
  };
  const saveSummary = () => {
    setEditingSummary(false);
    const next = blankToNull(summary);
    if (next !== (doc.summary ?? null))
      void onUpdateClassification?.(doc.documentType, next).catch(ignore);
  };

  return (
    <div className="rounded-lg border border-border">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex w-full items-center justify-between px-3 py-2 text-sm font-medium focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        {t("viewer.advanced")}
        <ChevronDown
          className={cn("h-4 w-4 transition-transform", open && "rotate-180")}
        />
      </button>
      {open && (
        <div className="space-y-4 border-t border-border px-3 py-3 text-sm">
          <div className="flex items-center justify-between gap-2">
            <h3 className="font-medium">{t("viewer.ai_classification")}</h3>
            {onRerunAi && (
              <Button
                variant="secondary"
                size="xs"
                loading={rerunning}
                title={t("extracted_fields.rerun_ai_hint")}
                onClick={onRerunAi}
              >
                <RefreshCw className="h-3.5 w-3.5" />
                {t("viewer.rerun_ai")}
              </Button>
            )}
          </div>
          <label className="block space-y-1">
            <span className="text-xs text-muted-foreground">
              {t("viewer.type")}
            </span>
            <Select
              value={doc.documentType ?? ""}
              disabled={!onUpdateClassification}
              onChange={(e) => {
                const next = e.target.value === "" ? null : e.target.value;
                if (next !== doc.documentType)
                  void onUpdateClassification?.(next, doc.summary).catch(
                    ignore,
                  );
              }}
            >
              <option value="">{t("viewer.type_none")}</option>
              {types.map((key) => (
                <option key={key} value={key}>
                  {typeLabel(key)}
                </option>
              ))}
            </Select>
          </label>
          <div className="space-y-1">
            <span className="text-xs text-muted-foreground">
              {t("viewer.tags")}
            </span>
            <div className="flex flex-wrap items-center gap-1.5">
              {doc.autoTags.map((tag) => (
                <Badge key={tag} variant="secondary" className="gap-1">
                  {tag}
                  {onUpdateTags && (
                    <button
                      type="button"
                      aria-label={`${t("viewer.remove_tag")} ${tag}`}
                      title={t("viewer.remove_tag")}
                      onClick={() =>
                        void onUpdateTags(
                          doc.autoTags.filter((x) => x !== tag),
                        ).catch(ignore)
                      }
                    >
                      <X className="h-3 w-3" />
                    </button>
                  )}
                </Badge>
              ))}
              {onUpdateTags && (
                <Input
                  className="h-7 w-32"
                  aria-label={t("viewer.add_tag")}
                  placeholder={t("viewer.add_tag")}
                  value={tagText}
                  onChange={(e) => setTagText(e.target.value)}
                  onBlur={addTag}
                  onKeyDown={(e) => e.key === "Enter" && addTag()}
                />
              )}
            </div>
          </div>
          <div className="space-y-1">
            <div className="flex items-center justify-between">
              <span className="text-xs text-muted-foreground">
                {t("viewer.summary")}
              </span>
              {onUpdateClassification && !editingSummary && (
                <Button
                  variant="ghost"
                  size="icon"
                  aria-label={`${t("common.edit")} ${t("viewer.summary")}`}
                  onClick={() => {
                    setSummary(doc.summary ?? "");
                    setEditingSummary(true);
                  }}
                >
                  <Pencil className="h-3.5 w-3.5" />
                </Button>
              )}
            </div>
            {editingSummary ? (
              <div
                className="space-y-2"
                onKeyDown={(e: KeyboardEvent) => {
                  if (e.key === "Escape") {
                    e.stopPropagation();
                    setEditingSummary(false);
                  }
                }}
              >
                <Textarea
                  autoFocus
                  rows={3}
                  value={summary}
                  onChange={(e) => setSummary(e.target.value)}
                  aria-label={t("viewer.summary")}
                />
                <div className="flex gap-2">
                  <Button size="xs" onClick={saveSummary}>
                    {t("common.save")}
                  </Button>
                  <Button
                    variant="ghost"
                    size="xs"
                    onClick={() => setEditingSummary(false)}
                  >
                    {t("common.cancel")}
                  </Button>
                </div>
              </div>
            ) : doc.summary ? (
              <p className="whitespace-pre-wrap">{doc.summary}</p>
            ) : (
              <p className="italic text-muted-foreground">
                {t("viewer.no_summary")}
              </p>
            )}
          </div>
        </div>
      )}
    </div>
  );
}

// One stored document: its preview beside what the library knows about it,
// which the user corrects and confirms.
export function DocumentViewer(props: DocumentViewerProps) {
  const { doc, storageRoot, onClose, inline } = props;
  const { t } = useTranslation();
  const fields = useMemo(
    () => readStoredFields(doc.extractedFields),
    [doc.extractedFields],
  );
  const suggestions = useDateSuggestions(doc, fields);
  const panel = useRef<HTMLDivElement>(null);
  const path = `${storageRoot}/${doc.relativePath}`;
  const hasVersions = doc.version > 1 || doc.previousVersionId !== null;
  void useStore(aiStore, (s) => s.activeModel);

  // As an overlay the viewer is a modal dialog: it holds the focus and the
  // keys, and gives the focus back to its opener on closing.
  const layer = useRef<HTMLDivElement>(null);
  const onDialogKey = useDialogFocus(panel, layer, !inline, onClose);

  const viewer = (
    <div
      ref={panel}
      tabIndex={-1}
      role={inline ? "region" : "dialog"}
      aria-modal={inline ? undefined : true}
      aria-label={doc.title || doc.filename}
      data-testid="document-viewer"
      onKeyDown={inline ? undefined : onDialogKey}
      className={cn(
        "flex flex-col bg-background text-foreground outline-none",
        inline
          ? "rounded-lg border border-border"
          : "h-full w-full max-w-[56rem] overflow-y-auto border-l border-border shadow-overlay animate-slide-in-right",
      )}
    >
      <header className="flex flex-wrap items-start gap-2 border-b border-border px-5 py-3">
        <div className="min-w-0 flex-1">
          <h2 className="truncate text-base font-semibold">
            {doc.title || doc.filename}
          </h2>
          {doc.documentType && (
            <Badge variant="info" className="mt-1">
              {t(`document.type.${doc.documentType}`, {
                defaultValue: doc.documentType,
              })}
            </Badge>
          )}
        </div>
        {hasVersions && (
          <VersionMenu
            doc={doc}
            storageRoot={storageRoot}
            onRestored={props.onRestored}
          />
        )}
        {props.onOpenInArchive && (
          <Button variant="secondary" size="sm" onClick={props.onOpenInArchive}>
            <FolderOpen className="h-4 w-4" />
            {t("viewer.open_in_archive")}
          </Button>
        )}
        {storageRoot && (
          <Button
            variant="secondary"
            size="sm"
            onClick={() => void systemApi.openFile(path).catch(ignore)}
          >
            <ExternalLink className="h-4 w-4" />
            {t("viewer.open_default")}
          </Button>
        )}
        <Button
          variant="ghost"
          size="icon"
          data-autofocus
          onClick={onClose}
          aria-label={t("common.close")}
          title={t("common.close")}
        >
          <X className="h-4 w-4" />
        </Button>
      </header>
      <div className="grid gap-4 p-5 lg:grid-cols-[minmax(0,3fr)_minmax(0,2fr)]">
        <Suspense fallback={<Skeleton className="h-80 w-full" />}>
          <FilePreview
            doc={doc}
            path={path}
            initialPage={props.initialPage}
            highlight={props.highlight}
          />
        </Suspense>
        <div className="min-w-0 space-y-4">
          <MetaInputs doc={doc} onUpdateMeta={props.onUpdateMeta} />
          <section aria-label={t("viewer.fields")} className="space-y-2">
            <h3 className="text-sm font-medium">{t("viewer.fields")}</h3>
            <FieldRows
              fields={fields}
              suggestions={suggestions}
              onChange={
                props.onUpdateFields
                  ? (next) => void props.onUpdateFields!(next).catch(ignore)
                  : undefined
              }
            />
          </section>
          {doc.ocrStatus === "done" && <Advanced {...props} />}
        </div>
      </div>
    </div>
  );

  if (inline) return viewer;
  return (
    <div
      ref={layer}
      className="fixed inset-0 z-40 flex justify-end bg-black/30 animate-fade-in"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      {viewer}
    </div>
  );
}
