import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { formatDate } from "../../core/app/format";
import type { ConflictResolution, Document } from "../../core/bridge/types";
import type { DataConflict } from "../../core/library/conflicts";
import { ConflictPanel, type ConflictDecisionInput } from "./ConflictPanel";
import { RelationsSection } from "./RelationsSection";
import { timelineGroups } from "./timeline";

export type { ConflictDecisionInput };

function ArchiveTimeline({
  documents,
  onOpen,
}: {
  documents: Document[];
  onOpen: (id: string) => void;
}) {
  const { t, i18n } = useTranslation();
  const groups = useMemo(() => timelineGroups(documents), [documents]);
  return (
    <section
      className="rounded-lg border border-border bg-card p-4 shadow-card"
      data-testid="archive-timeline"
    >
      <h2 className="mb-2 text-sm font-semibold">
        {t("archive_detail.timeline")}
      </h2>
      {groups.length === 0 ? (
        <p className="text-sm text-muted-foreground">
          {t("archive_detail.timeline_empty")}
        </p>
      ) : (
        <ol className="space-y-3">
          {groups.map((group) => (
            <li key={group.month}>
              <h3 className="text-xs font-medium text-muted-foreground">
                {group.month}
              </h3>
              <ul className="mt-1 border-l border-border pl-3">
                {group.documents.map(({ doc, date }) => (
                  <li key={doc.id}>
                    <button
                      type="button"
                      onClick={() => onOpen(doc.id)}
                      className="flex w-full items-center gap-2 rounded-md px-1 py-1 text-left text-sm hover:bg-secondary"
                    >
                      <span className="min-w-0 flex-1 truncate">
                        {doc.title || doc.filename}
                      </span>
                      <span className="text-xs text-muted-foreground">
                        {date ? formatDate(date, i18n.language) : "—"}
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}

// Conflicts to settle, the archive's documents month by month, and its
// relations to other archives.
export function InsightsTab({
  archiveId,
  documents,
  conflicts,
  resolutions,
  onResolve,
  onOpenDocument,
}: {
  archiveId: string;
  documents: Document[];
  conflicts: DataConflict[];
  resolutions: ConflictResolution[];
  onResolve: (conflict: DataConflict, d: ConflictDecisionInput) => void;
  onOpenDocument: (id: string) => void;
}) {
  return (
    <div className="space-y-4" data-testid="insights-tab">
      <ConflictPanel
        conflicts={conflicts}
        resolutions={resolutions}
        onResolve={onResolve}
      />
      <ArchiveTimeline documents={documents} onOpen={onOpenDocument} />
      <RelationsSection archiveId={archiveId} />
    </div>
  );
}
