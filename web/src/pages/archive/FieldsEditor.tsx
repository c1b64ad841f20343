import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { Input, Label, Select } from "../../components/ui/Input";
import {
  DialogBody,
  DialogFooter,
  DialogHeader,
  Modal,
} from "../../components/ui/Modal";
import { sharedChanges } from "../../core/app/changes";
import type { Archive, Template } from "../../core/bridge/types";
import { titleCase } from "../../core/library/stageLabel";
import { fieldsOf, type TemplateField } from "../../core/library/templates";

const INPUT_TYPES: Record<string, string> = {
  phone: "tel",
  email: "email",
  date: "date",
};

export function editableFields(
  archive: Pick<Archive, "fields">,
  template: Template | undefined,
): TemplateField[] {
  if (template) return fieldsOf(template);
  return Object.keys(archive.fields).map((key) => ({
    key,
    label: titleCase(key),
    type: "text",
    required: false,
  }));
}

// The archive's fields as a form; cannot be closed while it saves.
export function FieldsEditor({
  archive,
  template,
  onClose,
}: {
  archive: Archive;
  template: Template | undefined;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const fields = editableFields(archive, template);
  const [values, setValues] = useState<Record<string, string>>({
    ...archive.fields,
  });
  const [saving, setSaving] = useState(false);

  const save = async () => {
    setSaving(true);
    const kept = Object.fromEntries(
      Object.entries(values)
        .map(([key, value]) => [key, value.trim()] as const)
        .filter(([, value]) => value !== ""),
    );
    try {
      await sharedChanges(client).updateArchive(archive.id, { fields: kept });
      onClose();
    } catch (error) {
      console.error("[archive] saving fields failed:", error);
      setSaving(false);
    }
  };

  return (
    <Modal open onClose={() => !saving && onClose()} labelledBy="fields-title">
      <DialogHeader
        id="fields-title"
        title={t("archive_detail.fields_editor_title")}
        onClose={saving ? undefined : onClose}
      />
      <DialogBody className="max-h-[60vh] space-y-3 overflow-y-auto">
        {fields.length === 0 ? (
          <p className="text-sm text-muted-foreground">
            {t("archive_detail.fields_editor_none")}
          </p>
        ) : (
          fields.map((field) => {
            const id = `field-${field.key}`;
            const value = values[field.key] ?? "";
            const set = (next: string) =>
              setValues((v) => ({ ...v, [field.key]: next }));
            return (
              <div key={field.key} className="space-y-1">
                <Label htmlFor={id}>{t(field.label)}</Label>
                {field.type === "select" ? (
                  <Select
                    id={id}
                    value={value}
                    onChange={(e) => set(e.target.value)}
                  >
                    <option value="">
                      {t("archive_form.select_placeholder")}
                    </option>
                    {(field.options ?? []).map((option) => (
                      <option key={option} value={option}>
                        {t(option)}
                      </option>
                    ))}
                  </Select>
                ) : (
                  <Input
                    id={id}
                    type={INPUT_TYPES[field.type] ?? "text"}
                    value={value}
                    onChange={(e) => set(e.target.value)}
                  />
                )}
              </div>
            );
          })
        )}
      </DialogBody>
      <DialogFooter>
        <Button variant="secondary" disabled={saving} onClick={onClose}>
          {t("common.cancel")}
        </Button>
        <Button
          loading={saving}
          disabled={fields.length === 0}
          onClick={() => void save()}
        >
          {t("common.save")}
        </Button>
      </DialogFooter>
    </Modal>
  );
}
