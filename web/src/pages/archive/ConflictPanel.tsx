import { AlertTriangle, ChevronDown, ShieldCheck } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { Input } from "../../components/ui/Input";
import type { ConflictResolution } from "../../core/bridge/types";
import {
  acknowledgedConflicts,
  unresolvedConflicts,
  type DataConflict,
} from "../../core/library/conflicts";

export interface ConflictDecisionInput {
  decision: "choose" | "keep_both" | "verified" | "later";
  chosenValue?: string;
  note?: string;
}

function ConflictCard({
  conflict,
  onResolve,
}: {
  conflict: DataConflict;
  onResolve: (d: ConflictDecisionInput) => void;
}) {
  const { t } = useTranslation();
  const [keeping, setKeeping] = useState(false);
  const [note, setNote] = useState("");
  return (
    <li className="space-y-2 rounded-md bg-card p-3" data-testid="conflict">
      <p className="text-sm font-medium">{conflict.label}</p>
      <ul className="space-y-1">
        {conflict.entries.map((entry) => (
          <li
            key={entry.value}
            className="flex flex-wrap items-center gap-2 text-sm"
          >
            <span className="font-mono">{entry.value}</span>
            <span className="text-xs text-muted-foreground">
              {t("conflict.in_file", { filename: entry.filename })}
            </span>
            <Button
              size="xs"
              variant="secondary"
              onClick={() =>
                onResolve({ decision: "choose", chosenValue: entry.value })
              }
            >
              {t("conflict.use_this")}
            </Button>
          </li>
        ))}
      </ul>
      <div className="flex flex-wrap gap-2">
        <Button size="xs" variant="ghost" onClick={() => setKeeping((k) => !k)}>
          {t("conflict.keep_both")}
        </Button>
        <Button
          size="xs"
          variant="ghost"
          onClick={() => onResolve({ decision: "verified" })}
        >
          {t("conflict.mark_verified")}
        </Button>
        <Button
          size="xs"
          variant="ghost"
          onClick={() => onResolve({ decision: "later" })}
        >
          {t("conflict.decide_later")}
        </Button>
      </div>
      {keeping && (
        <div className="flex flex-wrap items-center gap-2">
          <Input
            autoFocus
            className="h-8 max-w-xs"
            value={note}
            placeholder={t("conflict.note_placeholder")}
            onChange={(e) => setNote(e.target.value)}
          />
          <Button
            size="xs"
            onClick={() =>
              onResolve({
                decision: "keep_both",
                note: note.trim() || undefined,
              })
            }
          >
            {t("conflict.keep_both")}
          </Button>
        </div>
      )}
    </li>
  );
}

// The archive's open data conflicts and how many variants were accepted.
export function ConflictPanel({
  conflicts,
  resolutions,
  onResolve,
}: {
  conflicts: DataConflict[];
  resolutions: ConflictResolution[];
  onResolve: (conflict: DataConflict, d: ConflictDecisionInput) => void;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(true);
  const unresolved = unresolvedConflicts(conflicts, resolutions);
  const acknowledged = acknowledgedConflicts(conflicts, resolutions);
  const verifiedLine = acknowledged.length > 0 && (
    <p className="flex items-center gap-1.5 text-xs text-muted-foreground">
      <ShieldCheck className="h-3.5 w-3.5" />
      {t("conflict.acknowledged_n", { count: acknowledged.length })}
    </p>
  );
  if (unresolved.length === 0) return verifiedLine || null;
  return (
    <section className="space-y-2">
      <div className="rounded-lg border border-warning-border bg-warning-muted/60 p-3">
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
          className="flex w-full items-center gap-2 text-left text-sm font-semibold text-warning-muted-foreground"
        >
          <AlertTriangle className="h-4 w-4" />
          <span className="flex-1">
            {t("conflict.detected", { count: unresolved.length })}
          </span>
          <ChevronDown className={open ? "h-4 w-4 rotate-180" : "h-4 w-4"} />
        </button>
        {open && (
          <ul className="mt-3 space-y-2">
            {unresolved.map((conflict) => (
              <ConflictCard
                key={conflict.id}
                conflict={conflict}
                onResolve={(d) => onResolve(conflict, d)}
              />
            ))}
          </ul>
        )}
      </div>
      {verifiedLine}
    </section>
  );
}
