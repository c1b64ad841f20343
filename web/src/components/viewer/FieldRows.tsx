import { Check, Copy, Pencil, Plus, Trash2, X } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import type { ExtractedFields } from "../../core/processing/extractedFields";
import { Badge, type BadgeVariant } from "../ui/Badge";
import { Button } from "../ui/Button";
import { cn } from "../ui/cn";
import { Input } from "../ui/Input";
import { Spinner } from "../ui/Spinner";
import type { Suggestion } from "./dateSuggestions";
import {
  addAdditional,
  confidenceOf,
  deleteAdditional,
  fieldRows,
  isDateRow,
  rejectRow,
  rowId,
  setRowValue,
  type Confidence,
  type FieldRow,
} from "./fields";

const BADGE: Record<Confidence, { key: string; variant: BadgeVariant }> = {
  confirmed: { key: "viewer.conf_confirmed", variant: "success" },
  high: { key: "viewer.conf_high", variant: "info" },
  needs_review: { key: "viewer.conf_review", variant: "warning" },
  unknown: { key: "viewer.conf_unknown", variant: "neutral" },
};
const COPIED_MS = 1500;

function InlineEdit({
  initial,
  label,
  onSave,
  onCancel,
}: {
  initial: string;
  label: string;
  // `byKey` tells an edit ended with Enter or Escape from one left by a click.
  onSave: (value: string, byKey: boolean) => void;
  onCancel: (byKey: boolean) => void;
}) {
  const [text, setText] = useState(initial);
  const done = useRef(false);
  const finish = (save: boolean, byKey: boolean) => {
    if (done.current) return;
    done.current = true;
    if (save && text.trim() !== "") onSave(text.trim(), byKey);
    else onCancel(byKey);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      finish(true, true);
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      finish(false, true);
    }
  };
  return (
    <Input
      autoFocus
      aria-label={label}
      className="h-8"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => finish(true, false)}
    />
  );
}

function CopyButton({ value }: { value: string }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <Button
      variant="ghost"
      size="icon"
      aria-label={t("extracted_fields.copy")}
      title={t("extracted_fields.copy")}
      onClick={() =>
        void navigator.clipboard?.writeText(value).then(
          () => setCopied(true),
          () => undefined,
        )
      }
    >
      {copied ? (
        <Check className="h-4 w-4 text-success" />
      ) : (
        <Copy className="h-4 w-4" />
      )}
    </Button>
  );
}

function Row({
  row,
  suggestion,
  editable,
  onChange,
  fields,
}: {
  row: FieldRow;
  suggestion: Suggestion | undefined;
  editable: boolean;
  fields: ExtractedFields;
  onChange: (fields: ExtractedFields) => void;
}) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState(false);
  const item = useRef<HTMLLIElement>(null);
  const refocus = useRef(false);
  // An edit ended from the keyboard leaves the focus on its row, inside the
  // viewer, rather than on the page's body, so that Tab and Escape go on
  // from there.
  const endEditing = (byKey: boolean) => {
    refocus.current = byKey;
    setEditing(false);
  };
  useEffect(() => {
    if (editing || !refocus.current) return;
    refocus.current = false;
    item.current?.focus();
  }, [editing]);
  const label = row.labelIsKey ? t(row.label) : row.label;
  const review = row.entry.needsReview;
  const date = isDateRow(row);
  const shown =
    review && suggestion?.state === "ready"
      ? suggestion.value
      : row.entry.value;
  const confidence = confidenceOf(row.entry);
  const badge = BADGE[confidence];

  return (
    <li
      ref={item}
      tabIndex={-1}
      className={cn(
        "flex flex-wrap items-center gap-x-2 gap-y-1 rounded-md px-2 py-1.5 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
        review && !editing && "bg-warning-muted/60",
      )}
      data-testid="field-row"
      data-row={rowId(row)}
    >
      <span
        className="w-24 shrink-0 truncate text-xs text-muted-foreground"
        title={label}
      >
        {label}
      </span>
      <div className="min-w-[9rem] flex-1 basis-36">
        {editing ? (
          <InlineEdit
            initial={shown}
            label={label}
            onCancel={endEditing}
            onSave={(value, byKey) => {
              endEditing(byKey);
              onChange(setRowValue(fields, row, value));
            }}
          />
        ) : (
          <span className={cn("block break-words text-sm", review && "italic")}>
            {shown}
          </span>
        )}
      </div>
      {!editing && (
        <>
          <Badge variant={badge.variant}>{t(badge.key)}</Badge>
          {review && date && suggestion?.state === "loading" && (
            <Spinner className="h-3.5 w-3.5" label={t("viewer.suggesting")} />
          )}
          {review && editable ? (
            <>
              {(!date ||
                suggestion?.state === "ready" ||
                suggestion?.state === "unavailable") && (
                <Button
                  size="xs"
                  onClick={() => onChange(setRowValue(fields, row, shown))}
                >
                  {t("viewer.accept")}
                </Button>
              )}
              <Button
                variant="ghost"
                size="xs"
                onClick={() => onChange(rejectRow(fields, row))}
              >
                {t("viewer.reject")}
              </Button>
              <Button
                variant="ghost"
                size="xs"
                onClick={() => setEditing(true)}
              >
                {t("common.edit")}
              </Button>
            </>
          ) : (
            !review && (
              <>
                <CopyButton value={row.entry.value} />
                {editable && (
                  <Button
                    variant="ghost"
                    size="icon"
                    aria-label={`${t("common.edit")} ${label}`}
                    title={t("common.edit")}
                    onClick={() => setEditing(true)}
                  >
                    <Pencil className="h-4 w-4" />
                  </Button>
                )}
                {editable && row.category === "additional" && (
                  <Button
                    variant="ghost"
                    size="icon"
                    aria-label={t("viewer.delete_field")}
                    title={t("viewer.delete_field")}
                    onClick={() =>
                      onChange(deleteAdditional(fields, row.index))
                    }
                  >
                    <Trash2 className="h-4 w-4" />
                  </Button>
                )}
              </>
            )
          )}
        </>
      )}
    </li>
  );
}

function AddField({
  onAdd,
}: {
  onAdd: (label: string, value: string) => void;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [label, setLabel] = useState("");
  const [value, setValue] = useState("");
  const opener = useRef<HTMLButtonElement>(null);
  const ready = label.trim() !== "" && value.trim() !== "";
  const close = () => {
    setOpen(false);
    setLabel("");
    setValue("");
    opener.current?.focus();
  };
  const save = () => {
    if (!ready) return;
    onAdd(label, value);
    close();
  };
  if (!open)
    return (
      <Button
        ref={opener}
        variant="ghost"
        size="xs"
        onClick={() => setOpen(true)}
      >
        <Plus className="h-3.5 w-3.5" />
        {t("viewer.add_field")}
      </Button>
    );
  return (
    <div
      className="flex flex-wrap items-center gap-2"
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          close();
        }
      }}
    >
      <Input
        autoFocus
        className="h-8 w-32"
        placeholder={t("viewer.field_label")}
        aria-label={t("viewer.field_label")}
        value={label}
        onChange={(e) => setLabel(e.target.value)}
      />
      <Input
        className="h-8 min-w-0 flex-1"
        placeholder={t("viewer.field_value")}
        aria-label={t("viewer.field_value")}
        value={value}
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && save()}
      />
      <Button size="xs" disabled={!ready} onClick={save}>
        {t("common.save")}
      </Button>
      <Button
        variant="ghost"
        size="icon"
        aria-label={t("common.cancel")}
        onClick={close}
      >
        <X className="h-4 w-4" />
      </Button>
    </div>
  );
}

export function FieldRows({
  fields,
  suggestions,
  onChange,
}: {
  fields: ExtractedFields;
  suggestions: Record<string, Suggestion>;
  onChange?: (fields: ExtractedFields) => void;
}) {
  const { t } = useTranslation();
  const rows = fieldRows(fields);
  return (
    <div className="space-y-2">
      {rows.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("viewer.no_fields")}</p>
      ) : (
        <ul className="space-y-0.5">
          {rows.map((row) => (
            <Row
              key={rowId(row)}
              row={row}
              fields={fields}
              suggestion={suggestions[rowId(row)]}
              editable={Boolean(onChange)}
              onChange={(next) => onChange?.(next)}
            />
          ))}
        </ul>
      )}
      {onChange && (
        <AddField
          onAdd={(label, value) =>
            onChange(addAdditional(fields, label, value))
          }
        />
      )}
    </div>
  );
}
