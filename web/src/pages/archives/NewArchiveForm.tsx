import {
  Briefcase,
  Building2,
  Shapes,
  User,
  type LucideIcon,
} from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { Input, Label, RequiredMark } from "../../components/ui/Input";
import {
  DialogBody,
  DialogFooter,
  DialogHeader,
  Modal,
} from "../../components/ui/Modal";
import { errorMessage } from "../../core/bridge/errors";
import type { Archive, CreateArchivePayload } from "../../core/bridge/types";
import { templatesForType } from "../../core/library/templates";
import { templateTracks } from "./templateTracks";

type NewType = "person" | "company" | "case" | "custom";
const TYPES: Array<{ type: NewType; icon: LucideIcon }> = [
  { type: "person", icon: User },
  { type: "company", icon: Building2 },
  { type: "case", icon: Briefcase },
  { type: "custom", icon: Shapes },
];
const NAME_PLACEHOLDER: Record<NewType, string> = {
  person: "archives.name_placeholder_person",
  company: "archives.name_placeholder_company",
  case: "archives.name_placeholder_case",
  custom: "archives.name_placeholder_case",
};
const FOCUS_DELAY_MS = 50;

function Choice({
  name,
  checked,
  onChange,
  title,
  description,
  icon: Icon,
  testId,
}: {
  name: string;
  checked: boolean;
  onChange: () => void;
  title: string;
  description: ReactNode;
  icon?: LucideIcon;
  testId?: string;
}) {
  return (
    <label
      data-testid={testId}
      className={cn(
        "flex cursor-pointer items-start gap-3 rounded-md border p-3 text-left",
        "focus-within:ring-2 focus-within:ring-ring/40",
        checked
          ? "border-primary bg-primary/5"
          : "border-border hover:bg-secondary",
      )}
    >
      <input
        type="radio"
        name={name}
        checked={checked}
        onChange={onChange}
        className="sr-only"
      />
      {Icon && (
        <Icon className="mt-0.5 h-4 w-4 shrink-0 text-muted-foreground" />
      )}
      <span className="min-w-0">
        <span className="block text-sm font-medium">{title}</span>
        {description && (
          <span className="block truncate text-xs text-muted-foreground">
            {description}
          </span>
        )}
      </span>
    </label>
  );
}

export function NewArchiveForm({
  open,
  onClose,
  create,
  onCreated,
}: {
  open: boolean;
  onClose: () => void;
  create: (payload: CreateArchivePayload) => Promise<Archive>;
  onCreated: (archive: Archive) => void;
}) {
  const { t } = useTranslation();
  const [type, setType] = useState<NewType>("person");
  const [templateId, setTemplateId] = useState<string | null>(null);
  const [name, setName] = useState("");
  const [nameError, setNameError] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const nameField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setType("person");
    setTemplateId(null);
    setName("");
    setNameError(false);
    setFailure(null);
    const timer = window.setTimeout(
      () => nameField.current?.focus(),
      FOCUS_DELAY_MS,
    );
    return () => window.clearTimeout(timer);
  }, [open]);

  const submit = async () => {
    const trimmed = name.trim();
    if (!trimmed) {
      setNameError(true);
      nameField.current?.focus();
      return;
    }
    setBusy(true);
    setFailure(null);
    try {
      const archive = await create({
        name: trimmed,
        type,
        fields: {},
        tags: [],
        ...(templateId ? { templateId } : {}),
      });
      onCreated(archive);
    } catch (error) {
      setFailure(errorMessage(error) || t("archives.create_failed"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      size="lg"
      labelledBy="new-archive-title"
    >
      <form
        className="flex max-h-[85vh] flex-col"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <DialogHeader
          id="new-archive-title"
          title={t("archives.form_title")}
          onClose={onClose}
        />
        <DialogBody className="space-y-5">
          <div>
            <Label htmlFor="archive-name">
              {t("archives.name")} <RequiredMark />
            </Label>
            <Input
              id="archive-name"
              aria-required="true"
              data-autofocus
              ref={nameField}
              className="mt-1.5"
              value={name}
              aria-invalid={nameError}
              aria-describedby={nameError ? "archive-name-error" : undefined}
              placeholder={t(NAME_PLACEHOLDER[type])}
              onChange={(event) => {
                setName(event.target.value);
                if (nameError) setNameError(false);
              }}
            />
            {nameError && (
              <p id="archive-name-error" className="mt-1 text-xs text-danger">
                {t("archives.name_required")}
              </p>
            )}
          </div>
          <fieldset>
            <legend className="mb-1.5 text-sm font-medium">
              {t("archives.type")}
            </legend>
            <div role="radiogroup" className="grid grid-cols-2 gap-2">
              {TYPES.map(({ type: choice, icon }) => (
                <Choice
                  key={choice}
                  name="archive-type"
                  testId={`type-${choice}`}
                  checked={type === choice}
                  onChange={() => {
                    setType(choice);
                    setTemplateId(null);
                  }}
                  icon={icon}
                  title={t(`archive.type.${choice}`)}
                  description={t(`archives.type_${choice}_desc`)}
                />
              ))}
            </div>
          </fieldset>
          {type !== "custom" && (
            <fieldset>
              <legend className="mb-1.5 text-sm font-medium">
                {t("archives.template")}
              </legend>
              <div role="radiogroup" className="grid gap-2 sm:grid-cols-2">
                <Choice
                  name="archive-template"
                  checked={templateId === null}
                  onChange={() => setTemplateId(null)}
                  title={t("archives.no_template")}
                  description={t("archives.no_template_desc")}
                />
                {templatesForType(type).map((template) => (
                  <Choice
                    key={template.id}
                    name="archive-template"
                    testId={`template-${template.id}`}
                    checked={templateId === template.id}
                    onChange={() => setTemplateId(template.id)}
                    title={t(template.name)}
                    description={templateTracks(template, t)}
                  />
                ))}
              </div>
            </fieldset>
          )}
        </DialogBody>
        {failure && (
          <p role="alert" className="px-5 pb-2 text-sm text-danger">
            {failure}
          </p>
        )}
        <DialogFooter>
          <Button type="button" variant="secondary" onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button type="submit" loading={busy}>
            {t("archives.create")}
          </Button>
        </DialogFooter>
      </form>
    </Modal>
  );
}
