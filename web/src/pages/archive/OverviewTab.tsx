import { useQuery, useQueryClient } from "@tanstack/react-query";
import {
  AlertTriangle,
  CalendarClock,
  Check,
  FilePlus,
  Pencil,
  Plus,
  Sparkles,
  X,
} from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ActivityRow } from "../../components/ActivityRow";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { Input } from "../../components/ui/Input";
import { sharedChanges } from "../../core/app/changes";
import { formatDate } from "../../core/app/format";
import { sharedQueries } from "../../core/app/queries";
import {
  fieldNudgeKey,
  pageStorage,
  readStorage,
  writeStorage,
} from "../../core/app/storageKeys";
import type { Archive, Document, Template } from "../../core/bridge/types";
import { titleCase } from "../../core/library/stageLabel";
import { fieldsOf } from "../../core/library/templates";
import type { ArchiveTab } from "./ArchiveTabs";
import { FieldsEditor } from "./FieldsEditor";
import {
  archiveFieldLabelKey,
  collapseActivity,
  composition,
  identityFacts,
  keyDates,
  needsConfirmationCount,
  showsFieldNudge,
  type IdentityFact,
} from "./overview";
import { WordSpace } from "../../components/ui/WordSpace";

const RECENT_ACTIVITY = 5;
const KEY_DATES_SHOWN = 5;
const FIELDS_SHOWN = 6;
const SOON_DAYS = 30;

function Card({
  title,
  action,
  children,
  testId,
}: {
  title: string;
  action?: ReactNode;
  children: ReactNode;
  testId?: string;
}) {
  return (
    <section
      className="rounded-lg border border-border bg-card p-4 shadow-card"
      data-testid={testId}
    >
      <div className="mb-3 flex items-center justify-between gap-2">
        <h2 className="text-sm font-semibold">{title}</h2>
        {action}
      </div>
      {children}
    </section>
  );
}

function FactRow({
  fact,
  onSave,
  onOpen,
}: {
  fact: IdentityFact;
  onSave: (value: string) => Promise<void>;
  onOpen: () => void;
}) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState(false);
  const [value, setValue] = useState(fact.value);
  const save = async () => {
    if (!value.trim()) return;
    try {
      await onSave(value.trim());
      setEditing(false);
    } catch (error) {
      console.error("[archive] correcting a fact failed:", error);
    }
  };
  return (
    <div className="py-1.5 text-sm">
      <dt className="text-xs text-muted-foreground">
        {t(`archive_detail.portrait_${fact.key}`)}
      </dt>
      {editing ? (
        <dd className="flex items-center gap-1">
          <Input
            autoFocus
            className="h-8"
            value={value}
            onChange={(e) => setValue(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") void save();
              if (e.key === "Escape") {
                e.stopPropagation();
                setEditing(false);
              }
            }}
          />
          <Button
            size="icon"
            variant="ghost"
            aria-label={t("common.save")}
            onClick={() => void save()}
          >
            <Check className="h-4 w-4" />
          </Button>
          <Button
            size="icon"
            variant="ghost"
            aria-label={t("common.cancel")}
            onClick={() => setEditing(false)}
          >
            <X className="h-4 w-4" />
          </Button>
        </dd>
      ) : (
        <dd className="flex flex-wrap items-center gap-1.5">
          <span className="font-medium">{fact.value}</span>
          <button
            type="button"
            title={t("archive_detail.portrait_fix")}
            aria-label={t("archive_detail.portrait_fix")}
            className="rounded p-0.5 text-muted-foreground hover:text-foreground"
            onClick={() => {
              setValue(fact.value);
              setEditing(true);
            }}
          >
            <Pencil className="h-3.5 w-3.5" />
          </button>
          <button
            type="button"
            title={fact.sourceFilename}
            onClick={onOpen}
            className="text-xs text-primary hover:underline"
          >
            {t("archive_detail.portrait_sources", { count: fact.docCount })}
            {fact.alternates > 0 &&
              ` ${t("archive_detail.portrait_alternates", { count: fact.alternates })}`}
          </button>
        </dd>
      )}
    </div>
  );
}

// What the archive holds at a glance and what needs the user.
export function OverviewTab({
  archive,
  documents,
  template,
  checklist,
  unresolvedCount,
  onOpenDocument,
  onTab,
}: {
  archive: Archive;
  documents: Document[];
  template: Template | undefined;
  checklist: ReactNode;
  unresolvedCount: number;
  onOpenDocument: (id: string) => void;
  onTab: (tab: ArchiveTab) => void;
}) {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const changes = sharedChanges(client);
  const activity = useQuery(sharedQueries.activity(archive.id));
  const [editing, setEditing] = useState(false);
  const [tag, setTag] = useState("");
  const [savingTag, setSavingTag] = useState(false);
  const storage = pageStorage();
  const [dismissed, setDismissed] = useState(
    () => readStorage(storage, fieldNudgeKey(archive.id)) === "1",
  );

  const facts = useMemo(
    () => identityFacts(documents, archive.fields),
    [documents, archive.fields],
  );
  const dates = useMemo(() => keyDates(documents), [documents]);
  const mix = useMemo(() => composition(documents), [documents]);
  const toConfirm = useMemo(
    () => needsConfirmationCount(documents),
    [documents],
  );
  const templateFields = template ? fieldsOf(template) : [];
  const filledFields = Object.entries(archive.fields).filter(
    ([, v]) => v.trim() !== "",
  );
  const labelOf = (key: string) => {
    const known = archiveFieldLabelKey(key);
    if (known) return t(known);
    const field = templateFields.find((f) => f.key === key);
    return field ? t(field.label) : titleCase(key);
  };

  const setField = async (key: string, value: string) => {
    await changes.updateArchive(archive.id, {
      fields: { ...archive.fields, [key]: value },
    });
  };
  const setTags = async (tags: string[]) => {
    setSavingTag(true);
    try {
      await changes.updateArchive(archive.id, { tags });
    } catch (error) {
      console.error("[archive] tags failed:", error);
    } finally {
      setSavingTag(false);
    }
  };
  const addTag = async () => {
    const text = tag.trim();
    setTag("");
    if (!text || archive.tags.includes(text)) return;
    await setTags([...archive.tags, text]);
  };

  const recent = collapseActivity(
    (activity.data ?? []).slice(0, RECENT_ACTIVITY),
  );

  return (
    <div className="space-y-4" data-testid="overview-tab">
      {(toConfirm > 0 || unresolvedCount > 0) && (
        <div className="flex flex-wrap gap-2">
          {toConfirm > 0 && (
            <button
              type="button"
              onClick={() => onTab("files")}
              className="inline-flex items-center gap-1.5 rounded-full bg-warning-muted px-3 py-1 text-xs font-medium text-warning-muted-foreground"
            >
              <Sparkles className="h-3.5 w-3.5" />
              {t("archive_detail.summary_fields", { count: toConfirm })}
            </button>
          )}
          {unresolvedCount > 0 && (
            <button
              type="button"
              onClick={() => onTab("insights")}
              className="inline-flex items-center gap-1.5 rounded-full bg-danger-muted px-3 py-1 text-xs font-medium text-danger-muted-foreground"
            >
              <AlertTriangle className="h-3.5 w-3.5" />
              {t("archive_detail.conflicts_n", { count: unresolvedCount })}
            </button>
          )}
        </div>
      )}

      {showsFieldNudge(templateFields, archive.fields, dismissed) && (
        <div className="flex items-start gap-3 rounded-lg border border-info-border bg-info-muted px-4 py-3 text-info-muted-foreground">
          <div className="flex-1">
            <p className="text-sm font-medium">
              {t("archive_detail.complete_fields_title")}
            </p>
            <p className="text-xs">
              {t("archive_detail.complete_fields_desc")}
            </p>
          </div>
          <Button size="sm" onClick={() => setEditing(true)}>
            {t("archive_detail.complete_fields_action")}
          </Button>
          <Button
            size="icon"
            variant="ghost"
            title={t("archive_detail.nudge_dismiss")}
            aria-label={t("archive_detail.nudge_dismiss")}
            onClick={() => {
              writeStorage(storage, fieldNudgeKey(archive.id), "1");
              setDismissed(true);
            }}
          >
            <X className="h-4 w-4" />
          </Button>
        </div>
      )}

      {checklist}

      <div className="grid gap-4 md:grid-cols-2">
        <Card
          title={t("archive_detail.details")}
          testId="details-card"
          action={
            (archive.templateId ||
              filledFields.length > 0 ||
              facts.length === 0) && (
              <Button
                size="xs"
                variant="ghost"
                onClick={() => setEditing(true)}
              >
                <Pencil className="h-3.5 w-3.5" />
                {t("archive_detail.edit_details")}
              </Button>
            )
          }
        >
          {filledFields.length === 0 && facts.length === 0 ? (
            <p className="text-sm text-muted-foreground">
              {documents.length > 0
                ? t("archive_detail.portrait_pending")
                : t("archive_detail.no_fields_yet")}
            </p>
          ) : (
            <dl className="divide-y divide-border">
              {filledFields.slice(0, FIELDS_SHOWN).map(([key, value]) => (
                <div key={key} className="py-1.5 text-sm">
                  <dt className="text-xs text-muted-foreground">
                    {labelOf(key)}
                  </dt>
                  <dd className="break-words font-medium">{value}</dd>
                </div>
              ))}
              {facts.map((fact) => (
                <FactRow
                  key={fact.key}
                  fact={fact}
                  onSave={(value) => setField(fact.key, value)}
                  onOpen={() => onOpenDocument(fact.sourceDocId)}
                />
              ))}
            </dl>
          )}
        </Card>

        <div className="space-y-4">
          {dates.length > 0 && (
            <Card
              title={t("archive_detail.key_dates_title")}
              testId="key-dates"
            >
              <ul className="space-y-1">
                {dates.slice(0, KEY_DATES_SHOWN).map((d) => (
                  <li key={d.docId}>
                    <button
                      type="button"
                      onClick={() => onOpenDocument(d.docId)}
                      className="flex w-full items-center gap-2 rounded-md px-1 py-1.5 text-left text-sm hover:bg-secondary"
                    >
                      <CalendarClock
                        className={cn(
                          "h-4 w-4 shrink-0",
                          d.days < 0
                            ? "text-danger"
                            : d.days <= SOON_DAYS
                              ? "text-warning"
                              : "text-muted-foreground",
                        )}
                      />
                      <span className="min-w-0 flex-1 truncate">
                        {d.documentType
                          ? t(`document.type.${d.documentType}`, {
                              defaultValue: titleCase(d.documentType),
                            })
                          : d.label}
                      </span>
                      <span className="text-xs text-muted-foreground">
                        {formatDate(d.expiryDate, i18n.language)}
                      </span>
                      <span
                        className={cn(
                          "rounded-sm px-1.5 py-0.5 text-[11px] font-medium",
                          d.days < 0
                            ? "bg-danger-muted text-danger-muted-foreground"
                            : d.days <= SOON_DAYS
                              ? "bg-warning-muted text-warning-muted-foreground"
                              : "bg-muted text-muted-foreground",
                        )}
                      >
                        {d.days < 0
                          ? t("archive_detail.key_date_expired", {
                              count: -d.days,
                            })
                          : d.days === 0
                            ? t("archive_detail.key_date_today")
                            : t("archive_detail.key_date_days", {
                                count: d.days,
                              })}
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
            </Card>
          )}

          <Card
            title={t("archive_detail.composition_title")}
            testId="composition"
          >
            {mix.total === 0 ? (
              <div className="space-y-3">
                <p className="text-sm text-muted-foreground">
                  {t("archive_detail.composition_empty")}
                </p>
                <Button
                  size="sm"
                  variant="secondary"
                  onClick={() => onTab("files")}
                >
                  <FilePlus className="h-4 w-4" />
                  {t("archive_detail.add_files")}
                </Button>
              </div>
            ) : (
              <>
                <p className="text-sm">
                  {t("archive_detail.composition_total", { count: mix.total })}
                  {mix.years &&
                    mix.years[0] !== mix.years[1] &&
                    ` · ${mix.years[0]}–${mix.years[1]}`}
                </p>
                <div className="mt-2 flex flex-wrap gap-1.5">
                  {mix.entries.map((e) => (
                    <button
                      key={e.type || "-"}
                      type="button"
                      onClick={() => onTab("files")}
                      className="rounded-full border border-border px-2.5 py-0.5 text-xs hover:bg-secondary"
                    >
                      {e.type
                        ? t(`document.type.${e.type}`, {
                            defaultValue: titleCase(e.type),
                          })
                        : t("archive_detail.composition_untyped")}
                      <span className="ml-1 text-muted-foreground">
                        <WordSpace />
                        {`×${e.count}`}
                      </span>
                    </button>
                  ))}
                </div>
              </>
            )}
          </Card>
        </div>
      </div>

      <Card title={t("archive_detail.tags")}>
        <div className="flex flex-wrap items-center gap-1.5">
          {archive.tags.map((name) => (
            <span
              key={name}
              className="inline-flex items-center gap-1 rounded-full bg-secondary px-2.5 py-0.5 text-xs"
            >
              {name}
              <button
                type="button"
                title={t("archive_detail.remove_tag")}
                aria-label={`${t("archive_detail.remove_tag")} ${name}`}
                disabled={savingTag}
                onClick={() =>
                  void setTags(archive.tags.filter((x) => x !== name))
                }
                className="text-muted-foreground hover:text-foreground"
              >
                <X className="h-3 w-3" />
              </button>
            </span>
          ))}
          <form
            className="flex items-center gap-1"
            onSubmit={(e) => {
              e.preventDefault();
              void addTag();
            }}
          >
            <Input
              className="h-7 w-36 text-xs"
              value={tag}
              placeholder={t("archive_detail.add_tag")}
              aria-label={t("archive_detail.add_tag")}
              onChange={(e) => setTag(e.target.value)}
            />
            <Button
              size="icon"
              variant="ghost"
              type="submit"
              aria-label={t("archive_detail.add_tag")}
              disabled={savingTag || !tag.trim()}
            >
              <Plus className="h-4 w-4" />
            </Button>
          </form>
        </div>
      </Card>

      {recent.length > 0 && (
        <Card
          title={t("archive_detail.recent_activity")}
          action={
            <Button size="xs" variant="ghost" onClick={() => onTab("activity")}>
              {t("common.view_all")}
            </Button>
          }
        >
          <ul className="divide-y divide-border">
            {recent.map(({ entry, repeat }) => (
              <li key={entry.id}>
                <ActivityRow entry={entry} repeat={repeat} />
              </li>
            ))}
          </ul>
        </Card>
      )}

      {editing && (
        <FieldsEditor
          archive={archive}
          template={template}
          onClose={() => setEditing(false)}
        />
      )}
    </div>
  );
}
