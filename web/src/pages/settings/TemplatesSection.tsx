import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Briefcase, Building2, Folder, Plus, Trash2, User } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Badge } from "../../components/ui/Badge";
import { QueryFailure } from "../../components/QueryFailure";
import { Button } from "../../components/ui/Button";
import { Skeleton } from "../../components/ui/Skeleton";
import { ArchiveTypeChip } from "../../components/ui/TypeChip";
import { queryKeys, sharedQueries } from "../../core/app/queries";
import { templatesApi } from "../../core/bridge/api";
import type { Json, Template } from "../../core/bridge/types";
import { DocTypesPanel, useCustomDocTypes } from "./DocTypesPanel";
import { NewTemplateDialog } from "./NewTemplateDialog";
import { SectionFrame } from "./parts";
import { templateCounts } from "./templateForm";

const TYPE_ICONS = {
  person: User,
  company: Building2,
  case: Briefcase,
} as const;

const entries = (value: Json): Record<string, Json>[] =>
  Array.isArray(value)
    ? value.filter(
        (item): item is Record<string, Json> =>
          item !== null && typeof item === "object" && !Array.isArray(item),
      )
    : [];
const text = (value: Json | undefined) =>
  typeof value === "string" ? value : "";

function TemplateCard({ template }: { template: Template }) {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const [open, setOpen] = useState(false);
  const Icon = TYPE_ICONS[template.type as keyof typeof TYPE_ICONS] ?? Folder;
  const counts = templateCounts(template);
  // Built-in names are translation keys; the user's are shown as written.
  const name = template.isBuiltIn ? t(template.name) : template.name;
  const remove = async () => {
    await templatesApi.delete(template.id).catch(() => undefined);
    void queryClient.invalidateQueries({ queryKey: queryKeys.templates() });
  };
  return (
    <li
      className="rounded-lg border border-border bg-card shadow-card"
      data-template={template.id}
    >
      <div className="flex items-center gap-3 p-3">
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
          className="flex min-w-0 flex-1 items-center gap-3 text-left focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40 rounded-md"
        >
          <Icon className="h-4 w-4 shrink-0 text-muted-foreground" />
          <span className="min-w-0 flex-1">
            <span className="block truncate text-sm font-medium">{name}</span>
            <span className="block text-xs text-muted-foreground">
              {counts.fields} {t("templates.fields_label")} ·{" "}
              {counts.requiredDocs} {t("templates.required_docs_label")}
            </span>
          </span>
        </button>
        <ArchiveTypeChip type={template.type} />
        {template.isBuiltIn ? (
          <Badge variant="outline">{t("templates.built_in_label")}</Badge>
        ) : (
          <Button
            variant="ghost"
            size="icon"
            aria-label={t("templates.delete_title")}
            title={t("templates.delete_title")}
            onClick={() => void remove()}
          >
            <Trash2 className="h-4 w-4" />
          </Button>
        )}
      </div>
      {open && (
        <div className="grid gap-4 border-t border-border p-3 text-xs sm:grid-cols-2">
          <div>
            <p className="mb-1 font-medium">
              {t("templates.required_docs_section")}
            </p>
            <ul className="flex flex-col gap-0.5">
              {entries(template.requiredDocuments).map((doc, i) => (
                <li key={i} className="flex justify-between gap-2">
                  <span>{text(doc.label)}</span>
                  <span className="text-muted-foreground">
                    {doc.required === true
                      ? t("common.required")
                      : t("common.optional")}
                  </span>
                </li>
              ))}
            </ul>
          </div>
          <div>
            <p className="mb-1 font-medium">
              {t("templates.custom_fields_section")}
            </p>
            <ul className="flex flex-col gap-0.5">
              {entries(template.fields).map((field, i) => (
                <li key={i} className="flex justify-between gap-2">
                  <span>{text(field.label)}</span>
                  <span className="text-muted-foreground">
                    {t(`templates.field_type.${text(field.type)}`, {
                      defaultValue: text(field.type),
                    })}
                  </span>
                </li>
              ))}
            </ul>
          </div>
        </div>
      )}
    </li>
  );
}

function Group({ title, templates }: { title: string; templates: Template[] }) {
  return (
    <div className="flex flex-col gap-2">
      <h3 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">
        {title} ({templates.length})
      </h3>
      <ul className="flex flex-col gap-2">
        {templates.map((template) => (
          <TemplateCard key={template.id} template={template} />
        ))}
      </ul>
    </div>
  );
}

export function TemplatesSection() {
  const { t } = useTranslation();
  const [creating, setCreating] = useState(false);
  const templates = useQuery(sharedQueries.templates());
  const types = useCustomDocTypes();
  const builtIn = templates.data?.filter((tpl) => tpl.isBuiltIn) ?? [];
  const own = templates.data?.filter((tpl) => !tpl.isBuiltIn) ?? [];
  return (
    <SectionFrame
      id="templates"
      title={t("settings.templates")}
      description={t("settings.templates_desc")}
      ready={templates.isSuccess && types.isSuccess}
    >
      <div className="flex items-center justify-between">
        <h3 className="text-sm font-semibold">{t("templates.title")}</h3>
        <Button onClick={() => setCreating(true)}>
          <Plus className="h-4 w-4" />
          {t("templates.new")}
        </Button>
      </div>
      {templates.isPending && (
        <div className="flex flex-col gap-2" aria-busy>
          {[0, 1, 2].map((i) => (
            <Skeleton key={i} className="h-14 w-full" />
          ))}
        </div>
      )}
      {templates.isError && (
        <QueryFailure
          compact
          error={templates.error}
          onRetry={() => void templates.refetch()}
        />
      )}
      {templates.isSuccess && (
        <>
          {builtIn.length > 0 && (
            <Group
              title={t("templates.built_in_section")}
              templates={builtIn}
            />
          )}
          {own.length > 0 ? (
            <Group title={t("templates.custom_section")} templates={own} />
          ) : (
            <p className="text-sm text-muted-foreground">
              {t("templates.none_custom")}{" "}
              <button
                type="button"
                className="font-medium text-primary hover:underline"
                onClick={() => setCreating(true)}
              >
                {t("templates.create_first")}
              </button>
            </p>
          )}
        </>
      )}
      <hr className="border-border" />
      <DocTypesPanel types={types} />
      <NewTemplateDialog
        open={creating}
        onClose={() => setCreating(false)}
        customTypes={types.data ?? []}
      />
    </SectionFrame>
  );
}
