import { FileText, FolderClosed } from "lucide-react";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import { Badge } from "../../components/ui/Badge";
import { cn } from "../../components/ui/cn";
import { WordSpace } from "../../components/ui/WordSpace";
import type { MergedHit } from "../../core/ai/retrieval";
import { piecesThatFit, snippetPieces } from "./snippetPieces";

const SOURCE_ORDER = ["filename", "field", "tag", "ocr", "semantic"] as const;

// The snippet's lines (its clamp) and the widest they can be: the page's
// 80rem less the row's padding and icon, in sizes of the snippet's 0.75rem
// font.
const SNIPPET_LINES = 2;
const SNIPPET_LINE_EMS = 103;

function Snippet({ text }: { text: string }) {
  const pieces = piecesThatFit(
    snippetPieces(text),
    SNIPPET_LINES,
    SNIPPET_LINE_EMS,
  );
  return (
    <p className="mt-1 line-clamp-2 text-xs text-muted-foreground">
      {pieces.map((piece, i) =>
        piece.bold ? (
          <strong key={i} className="font-semibold text-foreground">
            {piece.text}
          </strong>
        ) : (
          <span key={i}>{piece.text}</span>
        ),
      )}
    </p>
  );
}

function SourceBadges({ sources }: { sources: readonly string[] }) {
  const { t } = useTranslation();
  return (
    <span className="contents">
      {SOURCE_ORDER.filter((source) => sources.includes(source)).map(
        (source) => (
          <Badge
            key={source}
            variant={source === "semantic" ? "info" : "neutral"}
            data-source={source}
          >
            {t(`search.match_${source}`)}
          </Badge>
        ),
      )}
    </span>
  );
}

// One hit: a button that opens the archive or previews the document.
// `formatDate` comes from the list, which makes one formatter for all its rows.
// The list renders again as it learns where it sits; its rows need not.
export const HitRow = memo(function HitRow({
  hit,
  selected,
  onOpen,
  formatDate,
}: {
  hit: MergedHit;
  selected: boolean;
  onOpen: (hit: MergedHit) => void;
  formatDate: (text: string) => string;
}) {
  const isDocument = hit.type !== "archive";
  const Icon = isDocument ? FileText : FolderClosed;
  return (
    <button
      type="button"
      onClick={() => onOpen(hit)}
      aria-current={selected || undefined}
      data-testid="search-hit"
      className={cn(
        "flex h-full w-full items-start gap-3 overflow-hidden rounded-md px-3 py-2 text-left transition-colors",
        "hover:bg-secondary focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
        selected && "bg-primary/10 ring-1 ring-primary/40 hover:bg-primary/15",
      )}
    >
      <Icon className="mt-0.5 h-4 w-4 shrink-0 text-muted-foreground" />
      <span className="min-w-0 flex-1">
        {/* One line of set height: the name first, whole when it fits; what
            does not fit after it wraps out of sight. */}
        <span className="flex h-5 flex-wrap items-center gap-x-2 overflow-hidden">
          <span className="max-w-full shrink-0 truncate text-sm font-medium">
            {isDocument
              ? (hit.documentFilename ?? hit.archiveName)
              : hit.archiveName}
          </span>
          {isDocument && hit.fileType && (
            <span className="text-[11px] font-medium uppercase text-muted-foreground">
              <WordSpace />
              {hit.fileType}
            </span>
          )}
          {isDocument && hit.documentDate && (
            <span className="text-xs text-muted-foreground">
              <WordSpace />
              {formatDate(hit.documentDate)}
            </span>
          )}
          {isDocument && hit.expiryDate && (
            <Badge variant="warning">
              {"exp "}
              {formatDate(hit.expiryDate)}
            </Badge>
          )}
          <SourceBadges sources={hit.matchSources} />
        </span>
        {hit.snippet && <Snippet text={hit.snippet} />}
      </span>
    </button>
  );
});
