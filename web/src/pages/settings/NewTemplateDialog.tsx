import { useQueryClient } from "@tanstack/react-query";
import { Plus, X } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { Input, RequiredMark, Select } from "../../components/ui/Input";
import { DialogFooter, DialogHeader, Modal } from "../../components/ui/Modal";
import { queryKeys } from "../../core/app/queries";
import { templatesApi } from "../../core/bridge/api";
import { errorMessage } from "../../core/bridge/errors";
import type { CustomDocType } from "../../core/bridge/types";
import { isBuiltInDocType, isValidDocTypeKey } from "../../i18n/docTypeLabels";
import { RegisterHint } from "./RegisterHint";
import {
  ARCHIVE_TYPES,
  FIELD_TYPES,
  fieldsToSend,
  requiredDocsToSend,
  typedKey,
  type FieldRow,
  type FieldType,
  type RequiredDocRow,
} from "./templateForm";

function RequiredToggle({
  required,
  onToggle,
}: {
  required: boolean;
  onToggle: () => void;
}) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      title={t("templates.required_toggle_title")}
      aria-pressed={required}
      onClick={onToggle}
      className={cn(
        "h-9 shrink-0 rounded-md border px-2 text-xs focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40",
        required
          ? "border-primary/40 bg-primary/10 text-foreground"
          : "border-border text-muted-foreground",
      )}
    >
      {required ? t("common.required") : t("common.optional")}
    </button>
  );
}

const emptyDoc = (): RequiredDocRow => ({
  documentType: "",
  label: "",
  required: true,
});

export function NewTemplateDialog({
  open,
  onClose,
  customTypes,
}: {
  open: boolean;
  onClose: () => void;
  customTypes: readonly CustomDocType[];
}) {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const [name, setName] = useState("");
  const [nameMissing, setNameMissing] = useState(false);
  const [type, setType] = useState<(typeof ARCHIVE_TYPES)[number]>("person");
  const [docs, setDocs] = useState<RequiredDocRow[]>([emptyDoc()]);
  const [fields, setFields] = useState<FieldRow[]>([]);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const reset = () => {
    setName("");
    setNameMissing(false);
    setType("person");
    setDocs([emptyDoc()]);
    setFields([]);
    setError(null);
  };
  const close = () => {
    reset();
    onClose();
  };
  const setDoc = (i: number, change: Partial<RequiredDocRow>) =>
    setDocs((rows) =>
      rows.map((row, j) => (j === i ? { ...row, ...change } : row)),
    );
  const setField = (i: number, change: Partial<FieldRow>) =>
    setFields((rows) =>
      rows.map((row, j) => (j === i ? { ...row, ...change } : row)),
    );
  const unregistered = (key: string) =>
    key !== "" &&
    isValidDocTypeKey(key) &&
    !isBuiltInDocType(key) &&
    !customTypes.some((type) => type.key === key);

  const submit = async () => {
    if (!name.trim()) {
      setNameMissing(true);
      return;
    }
    setCreating(true);
    setError(null);
    try {
      await templatesApi.create({
        name: name.trim(),
        type,
        fields: fieldsToSend(fields),
        requiredDocuments: requiredDocsToSend(docs),
      });
      void queryClient.invalidateQueries({ queryKey: queryKeys.templates() });
      close();
    } catch (failure) {
      setError(errorMessage(failure) || t("templates.create_failed"));
    } finally {
      setCreating(false);
    }
  };

  return (
    <Modal
      open={open}
      onClose={close}
      labelledBy="new-template-title"
      size="lg"
    >
      <DialogHeader
        id="new-template-title"
        title={t("templates.new")}
        onClose={close}
      />
      <form
        className="flex min-h-0 flex-1 flex-col"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-5 py-4">
          <div className="flex flex-col gap-1.5">
            <label htmlFor="template-name" className="text-xs font-medium">
              {t("templates.name_label")} <RequiredMark />
            </label>
            <Input
              id="template-name"
              aria-required="true"
              data-autofocus
              value={name}
              placeholder={t("templates.name_placeholder")}
              aria-invalid={nameMissing}
              onChange={(e) => {
                setName(e.target.value);
                setNameMissing(false);
              }}
            />
            {nameMissing && (
              <p role="alert" className="text-xs text-danger">
                {t("templates.name_required")}
              </p>
            )}
          </div>
          <div className="flex flex-col gap-1.5">
            <span className="text-xs font-medium">
              {t("templates.archive_type_label")}
            </span>
            <div
              role="radiogroup"
              aria-label={t("templates.archive_type_label")}
              className="flex gap-2"
            >
              {ARCHIVE_TYPES.map((value) => (
                <button
                  key={value}
                  type="button"
                  role="radio"
                  aria-checked={type === value}
                  onClick={() => setType(value)}
                  className={cn(
                    "h-8 rounded-md border px-3 text-sm focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40",
                    type === value
                      ? "border-primary bg-primary/10 font-medium"
                      : "border-border text-muted-foreground hover:bg-secondary",
                  )}
                >
                  {t(`archive.type.${value}`)}
                </button>
              ))}
            </div>
          </div>
          <fieldset className="flex flex-col gap-2">
            <legend className="text-xs font-medium">
              {t("templates.required_docs_section")}
            </legend>
            <p className="text-xs text-muted-foreground">
              {t("templates.required_docs_hint")}
            </p>
            {docs.map((row, i) => (
              <div key={i} className="flex flex-col gap-1">
                <div className="flex gap-2">
                  <Input
                    aria-label={t("templates.doc_type_placeholder")}
                    placeholder={t("templates.doc_type_placeholder")}
                    className="w-48 font-mono"
                    value={row.documentType}
                    onChange={(e) =>
                      setDoc(i, { documentType: typedKey(e.target.value) })
                    }
                  />
                  <Input
                    aria-label={t("templates.doc_label_placeholder")}
                    placeholder={t("templates.doc_label_placeholder")}
                    value={row.label}
                    onChange={(e) => setDoc(i, { label: e.target.value })}
                  />
                  <RequiredToggle
                    required={row.required}
                    onToggle={() => setDoc(i, { required: !row.required })}
                  />
                  <Button
                    variant="ghost"
                    size="icon"
                    disabled={docs.length === 1}
                    aria-label={t("templates.remove_row")}
                    onClick={() =>
                      setDocs((rows) => rows.filter((_, j) => j !== i))
                    }
                  >
                    <X className="h-4 w-4" />
                  </Button>
                </div>
                {unregistered(row.documentType.trim()) && (
                  <RegisterHint
                    typeKey={row.documentType.trim()}
                    name={row.label.trim() || row.documentType.trim()}
                  />
                )}
              </div>
            ))}
            <Button
              variant="ghost"
              size="xs"
              className="self-start"
              onClick={() => setDocs((rows) => [...rows, emptyDoc()])}
            >
              <Plus className="h-3.5 w-3.5" />
              {t("templates.add_doc")}
            </Button>
          </fieldset>
          <fieldset className="flex flex-col gap-2">
            <legend className="text-xs font-medium">
              {t("templates.custom_fields_section")}
            </legend>
            <p className="text-xs text-muted-foreground">
              {t("templates.custom_fields_hint")}
            </p>
            {fields.map((row, i) => (
              <div key={i} className="flex gap-2">
                <Input
                  aria-label={t("templates.field_label_placeholder")}
                  placeholder={t("templates.field_label_placeholder")}
                  value={row.label}
                  onChange={(e) => setField(i, { label: e.target.value })}
                />
                <Select
                  aria-label={t("templates.field_type_label")}
                  className="w-32"
                  value={row.type}
                  onChange={(e) =>
                    setField(i, { type: e.target.value as FieldType })
                  }
                >
                  {FIELD_TYPES.map((value) => (
                    <option key={value} value={value}>
                      {t(`templates.field_type.${value}`)}
                    </option>
                  ))}
                </Select>
                <RequiredToggle
                  required={row.required}
                  onToggle={() => setField(i, { required: !row.required })}
                />
                <Button
                  variant="ghost"
                  size="icon"
                  aria-label={t("templates.remove_row")}
                  onClick={() =>
                    setFields((rows) => rows.filter((_, j) => j !== i))
                  }
                >
                  <X className="h-4 w-4" />
                </Button>
              </div>
            ))}
            <Button
              variant="ghost"
              size="xs"
              className="self-start"
              onClick={() =>
                setFields((rows) => [
                  ...rows,
                  { label: "", type: "text", required: false },
                ])
              }
            >
              <Plus className="h-3.5 w-3.5" />
              {t("templates.add_field")}
            </Button>
          </fieldset>
          {error && (
            <p
              role="alert"
              className="break-words rounded-md border border-danger-border bg-danger-muted p-3 text-sm text-danger-muted-foreground"
            >
              {error}
            </p>
          )}
        </div>
        <DialogFooter>
          <Button variant="ghost" onClick={close}>
            {t("templates.cancel")}
          </Button>
          <Button type="submit" loading={creating}>
            {creating ? t("templates.creating") : t("templates.create")}
          </Button>
        </DialogFooter>
      </form>
    </Modal>
  );
}
