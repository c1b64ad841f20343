import { useTranslation } from "react-i18next";

// "Select all" over a list of more than one row: selects every row, or
// clears the selection when all are selected.
export function SelectAll({
  ids,
  selected,
  onChange,
}: {
  ids: readonly string[];
  selected: ReadonlySet<string>;
  onChange: (next: ReadonlySet<string>) => void;
}) {
  const { t } = useTranslation();
  if (ids.length < 2) return null;
  const all = ids.every((id) => selected.has(id));
  return (
    <label className="mb-2 flex w-fit items-center gap-2 text-sm text-muted-foreground">
      <input
        type="checkbox"
        className="h-4 w-4 accent-primary"
        checked={all}
        onChange={() => onChange(all ? new Set() : new Set(ids))}
      />
      {t("common.select_all")}
    </label>
  );
}
