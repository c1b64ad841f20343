import { X } from "lucide-react";
import { useId, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { Button } from "../../components/ui/Button";
import { Input, Label, Select } from "../../components/ui/Input";
import {
  ARCHIVE_TYPES,
  EXPIRY_WINDOW_DAYS,
  FILE_TYPES,
  filterChips,
  toggled,
  withMember,
  withoutChip,
  type DateBasis,
  type FilterChip,
  type SearchFilter,
} from "./searchFilter";

// The option names are fixed English texts.
export const ARCHIVE_TYPE_NAMES: Record<string, string> = {
  person: "Person",
  company: "Company",
  case: "Case",
  custom: "Custom",
};

const FILE_TYPE_NAMES: Record<string, string> = {
  pdf: "PDF",
  image: "Image",
  docx: "Word",
  xlsx: "Excel",
  eml: "Email",
  other: "Other",
};

function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <fieldset className="min-w-0 space-y-2">
      <legend className="mb-2 text-xs font-semibold uppercase tracking-wide text-muted-foreground">
        {title}
      </legend>
      {children}
    </fieldset>
  );
}

function Tick({
  label,
  checked,
  onChange,
}: {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <label className="flex cursor-pointer items-center gap-2 text-sm">
      <input
        type="checkbox"
        className="h-4 w-4 rounded border-input accent-primary"
        checked={checked}
        onChange={(e) => onChange(e.target.checked)}
      />
      {label}
    </label>
  );
}

export function FilterPanel({
  filter,
  onChange,
  active,
}: {
  filter: SearchFilter;
  onChange: (filter: SearchFilter) => void;
  active: boolean;
}) {
  const { t } = useTranslation();
  const id = useId();
  const set = <K extends keyof SearchFilter>(key: K, value: SearchFilter[K]) =>
    onChange(withMember(filter, key, value));
  return (
    <section
      aria-label={t("search.filters")}
      className="rounded-lg border border-border bg-card p-4 shadow-card"
    >
      {active && (
        <div className="mb-3 flex justify-end">
          <Button variant="ghost" size="xs" onClick={() => onChange({})}>
            {t("search.clear_all_filters")}
          </Button>
        </div>
      )}
      <div className="grid gap-5 sm:grid-cols-2 lg:grid-cols-4">
        <Group title={t("search.archive_type")}>
          {ARCHIVE_TYPES.map((type) => (
            <Tick
              key={type}
              label={ARCHIVE_TYPE_NAMES[type]}
              checked={filter.archiveTypes?.includes(type) ?? false}
              onChange={() =>
                set("archiveTypes", toggled(filter.archiveTypes, type))
              }
            />
          ))}
        </Group>
        <Group title={t("search.file_type")}>
          {FILE_TYPES.map((type) => (
            <Tick
              key={type}
              label={FILE_TYPE_NAMES[type]}
              checked={filter.fileTypes?.includes(type) ?? false}
              onChange={() => set("fileTypes", toggled(filter.fileTypes, type))}
            />
          ))}
        </Group>
        <Group title={t("search.date_range")}>
          <Select
            aria-label={t("search.date_range")}
            value={filter.dateBasis ?? "document"}
            onChange={(e) => set("dateBasis", e.target.value as DateBasis)}
          >
            <option value="document">{t("search.date_basis_document")}</option>
            <option value="expiry">{t("search.date_basis_expiry")}</option>
          </Select>
          <div>
            <Label htmlFor={`${id}-from`}>{t("common.from")}</Label>
            <Input
              id={`${id}-from`}
              type="date"
              value={filter.dateFrom ?? ""}
              onChange={(e) => set("dateFrom", e.target.value)}
            />
          </div>
          <div>
            <Label htmlFor={`${id}-to`}>{t("common.to")}</Label>
            <Input
              id={`${id}-to`}
              type="date"
              value={filter.dateTo ?? ""}
              onChange={(e) => set("dateTo", e.target.value)}
            />
          </div>
        </Group>
        <Group title={t("search.expiry")}>
          <Tick
            label={t("search.has_expiry")}
            checked={Boolean(filter.hasExpiryDate)}
            onChange={(on) => set("hasExpiryDate", on ? true : undefined)}
          />
          <Tick
            label={t("search.expiry_30")}
            checked={Boolean(filter.expiryWithinDays)}
            onChange={(on) =>
              set("expiryWithinDays", on ? EXPIRY_WINDOW_DAYS : undefined)
            }
          />
        </Group>
      </div>
    </section>
  );
}

function chipText(chip: FilterChip, t: TFunction): string {
  switch (chip.kind) {
    case "archiveType":
      return ARCHIVE_TYPE_NAMES[chip.value] ?? chip.value;
    case "fileType":
      return chip.value.toUpperCase();
    case "dateRange": {
      const basis =
        chip.basis === "expiry"
          ? t("search.date_basis_expiry")
          : t("search.date_basis_document");
      return `${basis}: ${chip.from ?? "…"} → ${chip.to ?? "…"}`;
    }
    case "hasExpiry":
      return t("search.has_expiry");
    case "expiryWithin":
      return t("search.expiry_30");
  }
}

// The active filter values as removable chips, then "Clear all filters".
export function FilterChips({
  filter,
  onChange,
}: {
  filter: SearchFilter;
  onChange: (filter: SearchFilter) => void;
}) {
  const { t } = useTranslation();
  const chips = filterChips(filter);
  if (chips.length === 0) return null;
  return (
    <div
      className="flex flex-wrap items-center gap-1.5"
      data-testid="filter-chips"
    >
      {chips.map((chip) => {
        const text = chipText(chip, t);
        return (
          <span
            key={`${chip.kind}:${text}`}
            className="inline-flex items-center gap-1 rounded-full border border-border bg-secondary py-0.5 pl-2.5 pr-1 text-xs"
          >
            {text}
            <button
              type="button"
              aria-label={t("search.remove_filter", { filter: text })}
              onClick={() => onChange(withoutChip(filter, chip))}
              className="rounded-full p-0.5 text-muted-foreground hover:bg-muted hover:text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
            >
              <X className="h-3 w-3" />
            </button>
          </span>
        );
      })}
      <Button variant="ghost" size="xs" onClick={() => onChange({})}>
        {t("search.clear_all_filters")}
      </Button>
    </div>
  );
}
