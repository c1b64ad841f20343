// The colours every page gives archive and document types: a light tint with
// dark text for chips (dark tint, light text in the dark theme) and a solid
// tone for small dots. Class names are written out whole so the stylesheet
// build finds them.

const chip = {
  blue: "bg-blue-100 text-blue-800 dark:bg-blue-950 dark:text-blue-200",
  violet:
    "bg-violet-100 text-violet-800 dark:bg-violet-950 dark:text-violet-200",
  amber: "bg-amber-100 text-amber-800 dark:bg-amber-950 dark:text-amber-200",
  slate: "bg-slate-100 text-slate-700 dark:bg-slate-800 dark:text-slate-200",
  teal: "bg-teal-100 text-teal-800 dark:bg-teal-950 dark:text-teal-200",
  emerald:
    "bg-emerald-100 text-emerald-800 dark:bg-emerald-950 dark:text-emerald-200",
  cyan: "bg-cyan-100 text-cyan-800 dark:bg-cyan-950 dark:text-cyan-200",
  indigo:
    "bg-indigo-100 text-indigo-800 dark:bg-indigo-950 dark:text-indigo-200",
  green: "bg-green-100 text-green-800 dark:bg-green-950 dark:text-green-200",
  orange:
    "bg-orange-100 text-orange-800 dark:bg-orange-950 dark:text-orange-200",
  purple:
    "bg-purple-100 text-purple-800 dark:bg-purple-950 dark:text-purple-200",
  rose: "bg-rose-100 text-rose-800 dark:bg-rose-950 dark:text-rose-200",
  sky: "bg-sky-100 text-sky-800 dark:bg-sky-950 dark:text-sky-200",
  yellow:
    "bg-yellow-100 text-yellow-800 dark:bg-yellow-950 dark:text-yellow-200",
  muted: "bg-muted text-muted-foreground",
} as const;

const ARCHIVE_CHIPS: Record<string, string> = {
  person: chip.blue,
  company: chip.violet,
  case: chip.amber,
  custom: chip.slate,
};

const ARCHIVE_DOTS: Record<string, string> = {
  person: "bg-blue-500",
  company: "bg-violet-500",
  case: "bg-amber-500",
  custom: "bg-slate-500",
};

const DOC_TYPE_CHIPS: Record<string, string> = {
  enrollment_letter: chip.teal,
  employment_letter: chip.emerald,
  reference_letter: chip.cyan,
  recommendation_letter: chip.cyan,
  government_letter: chip.blue,
  contract: chip.indigo,
  invoice: chip.green,
  receipt: chip.orange,
  passport: chip.violet,
  permit: chip.purple,
  medical_record: chip.rose,
  insurance: chip.sky,
  bank_statement: chip.yellow,
  tax_document: chip.amber,
};

export function archiveTypeChip(type: string): string {
  return ARCHIVE_CHIPS[type] ?? chip.slate;
}

export function archiveTypeDot(type: string): string {
  return ARCHIVE_DOTS[type] ?? ARCHIVE_DOTS.custom;
}

export function docTypeChip(type: string | null | undefined): string {
  return (type && DOC_TYPE_CHIPS[type]) || chip.muted;
}
