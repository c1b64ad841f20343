import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { formatDate } from "../../core/app/format";
import type { ConflictResolution, Document } from "../../core/bridge/types";
import type { DataConflict } from "../../core/library/conflicts";
import { ConflictPanel, type ConflictDecisionInput } from "./ConflictPanel";
import { WindowVirtualList } from "../../components/WindowVirtualList";
import { RelationsSection } from "./RelationsSection";
import { timelineGroups } from "./timeline";
import { WordSpace } from "../../components/ui/WordSpace";

export type { ConflictDecisionInput };

const TIMELINE_ROW = 32;

// One line of the timeline: a month's heading or one of its documents.
type TimelineLine =
  | { key: string; month: string }
  | { key: string; doc: Document; date: string | null };

function ArchiveTimeline({
  documents,
  onOpen,
}: {
  documents: Document[];
  onOpen: (id: string) => void;
}) {
  const { t, i18n } = useTranslation();
  const lines = useMemo(
    () =>
      timelineGroups(documents).flatMap((group): TimelineLine[] => [
        { key: `month:${group.month}`, month: group.month },
        ...group.documents.map(({ doc, date }) => ({ key: doc.id, doc, date })),
      ]),
    [documents],
  );
  return (
    <section
      className="rounded-lg border border-border bg-card p-4 shadow-card"
      data-testid="archive-timeline"
    >
      <h2 className="mb-2 text-sm font-semibold">
        {t("archive_detail.timeline")}
      </h2>
      {lines.length === 0 ? (
        <p className="text-sm text-muted-foreground">
          {t("archive_detail.timeline_empty")}
        </p>
      ) : (
        <WindowVirtualList
          items={lines}
          estimateSize={TIMELINE_ROW}
          getKey={(line) => line.key}
          label={t("archive_detail.timeline")}
          renderItem={(line) =>
            "month" in line ? (
              <h3 className="pb-1 pt-2 text-xs font-medium text-muted-foreground">
                {line.month}
              </h3>
            ) : (
              <button
                type="button"
                onClick={() => onOpen(line.doc.id)}
                className="ml-1 flex w-full items-center gap-2 rounded-md border-l border-border px-3 py-1 text-left text-sm hover:bg-secondary"
              >
                <span className="min-w-0 flex-1 truncate">
                  {line.doc.title || line.doc.filename}
                </span>
                <span className="text-xs text-muted-foreground">
                  <WordSpace />
                  {line.date ? formatDate(line.date, i18n.language) : "—"}
                </span>
              </button>
            )
          }
        />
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
