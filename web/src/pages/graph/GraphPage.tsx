import { useQuery, useQueryClient } from "@tanstack/react-query";
import { ReactFlowProvider } from "@xyflow/react";
import { Network } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { QueryFailure } from "../../components/QueryFailure";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { Skeleton } from "../../components/ui/Skeleton";
import { FilterChip } from "../../components/ui/FilterChip";
import { queryKeys, sharedQueries } from "../../core/app/queries";
import { archivePath } from "../../core/app/routes";
import { relationsApi } from "../../core/bridge/api";
import { pushToast } from "../../core/stores/toastStore";
import { cn } from "../../components/ui/cn";
import { GraphCanvas, type ArchiveNode } from "./GraphCanvas";
import {
  acceptedLabel,
  ARCHIVE_COLOURS,
  graphEdges,
  relationTypesPresent,
  SUGGESTION_COLOUR,
  type GraphEdgeSpec,
} from "./graphView";
import { graphLayout } from "./graphLayout";

// One empty list for every read not yet answered, so what is memoised on
// them is not computed again at each drawing.
const NONE: never[] = [];
// The window's height, but never so little that the drawing shrinks to a strip
// at 200% zoom: the page scrolls instead.
const PAGE_HEIGHT = "h-[max(calc(100vh-8rem),30rem)]";

const capitalised = (text: string) =>
  text.charAt(0).toUpperCase() + text.slice(1);

// Whether the page is drawn dark, followed as the theme changes.
function useDarkPage(): boolean {
  const root = document.documentElement;
  const [dark, setDark] = useState(root.classList.contains("dark"));
  useEffect(() => {
    const watcher = new MutationObserver(() =>
      setDark(root.classList.contains("dark")),
    );
    watcher.observe(root, { attributes: true, attributeFilter: ["class"] });
    return () => watcher.disconnect();
  }, [root]);
  return dark;
}

// Every live archive as a node, every relation as an edge, and dashed edges
// for the strongest relations their documents suggest, as the core ranks
// them; a dashed edge clicked becomes a relation.
export default function GraphPage() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const navigate = useNavigate();
  const dark = useDarkPage();
  const archives = useQuery(sharedQueries.archives());
  const relations = useQuery(sharedQueries.relations());
  const suggested = useQuery(sharedQueries.relationSuggestions());
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [showIsolated, setShowIsolated] = useState(false);
  const creating = useRef(false);

  const suggestions = suggested.data?.strongest ?? NONE;
  const allSuggested = suggested.data?.total ?? 0;
  const archiveList = archives.data ?? NONE;
  const relationList = relations.data ?? NONE;
  const typeName = (type: string) =>
    t(`relations.type.${type}`, { defaultValue: type });
  // Kept from one drawing to the next while nothing they follow changes: a
  // new list of edges has the canvas redraw every edge.
  const edgeSpecs = useMemo(
    () => graphEdges(relationList, suggestions, chosen, typeName),
    // typeName follows the language, as t does.
    [relationList, suggestions, chosen, t],
  );
  const edgeKey = edgeSpecs.map((e) => `${e.source}>${e.target}`).join(",");
  const layout = useMemo(
    () =>
      graphLayout(
        archiveList.map((a) => a.id),
        edgeSpecs,
        showIsolated,
      ),
    // The layout follows the archives and the ends of the edges drawn.
    [archiveList, edgeKey, showIsolated],
  );
  const nodes: ArchiveNode[] = useMemo(
    () =>
      archiveList.flatMap((a) => {
        const position = layout.positions.get(a.id);
        return position
          ? [
              {
                id: a.id,
                type: "archive" as const,
                position,
                data: { label: a.name, archiveType: a.type },
                ariaLabel: a.name,
              },
            ]
          : [];
      }),
    [archiveList, layout],
  );
  const types = relationTypesPresent(relationList);
  // Fit view shows the archives that have relations, never the crowd without.
  // Never closer than life size: a lone pair would fill the canvas. The
  // margin is a tenth of the view on each side, so the drawing takes 1/1.25
  // of it; a bare number would be read as pixels.
  const fitViewOptions = useMemo(
    () => ({
      padding: "10%" as const,
      maxZoom: 1,
      nodes: layout.focus.map((id) => ({ id })),
    }),
    [layout],
  );

  const accept = async (spec: GraphEdgeSpec) => {
    const s = spec.suggestion;
    if (!s || creating.current) return;
    creating.current = true;
    try {
      await relationsApi.create({
        fromArchiveId: s.fromArchiveId,
        toArchiveId: s.toArchiveId,
        relationType: "other",
        label: acceptedLabel(s),
      });
      pushToast({
        message: t("graph.suggestion_accepted", {
          defaultValue: "Relation added",
        }),
      });
      await client.invalidateQueries({ queryKey: queryKeys.relations() });
    } catch (error) {
      console.error("[graph] could not add the relation", error);
    } finally {
      creating.current = false;
    }
  };

  const queries = [archives, relations, suggested];
  const failed = queries.find((q) => q.isError);
  const loaded = queries.every((q) => q.isSuccess);
  const toggle = (type: string) =>
    setChosen((prev) => {
      const next = new Set(prev);
      if (next.has(type)) next.delete(type);
      else next.add(type);
      return next;
    });

  if (failed)
    return (
      <QueryFailure
        error={failed.error}
        onRetry={() => {
          for (const q of queries) if (q.isError) void q.refetch();
        }}
      />
    );
  if (!loaded) return <Skeleton className={cn(PAGE_HEIGHT, "w-full")} />;
  if (relationList.length === 0 && suggestions.length === 0)
    return (
      <EmptyState
        icon={Network}
        title={t("graph.noRelations", { defaultValue: "No relations yet" })}
        description={t("graph.noRelationsHint")}
        level={1}
      />
    );
  return (
    <div
      className={cn(PAGE_HEIGHT, "flex flex-col gap-3")}
      data-testid="graph-page"
      data-loaded="true"
    >
      <h1 className="text-2xl font-semibold tracking-tight">
        {t("nav.graph")}
      </h1>
      {/* Only suggestions, no relation yet: nothing to filter by. */}
      {types.length > 0 && (
        <div className="flex flex-wrap items-center gap-2 text-sm">
          <span className="text-muted-foreground">
            {t("graph.filterBy", { defaultValue: "Filter by type:" })}
          </span>
          {types.map((type) => (
            <FilterChip
              key={type}
              on={chosen.has(type)}
              onClick={() => toggle(type)}
            >
              {typeName(type)}
            </FilterChip>
          ))}
          {chosen.size > 0 && (
            <Button
              variant="ghost"
              size="xs"
              onClick={() => setChosen(new Set())}
            >
              {t("graph.clearFilter", { defaultValue: "Clear" })}
            </Button>
          )}
        </div>
      )}
      {suggestions.length > 0 && (
        <p className="flex items-center gap-2 text-sm text-muted-foreground">
          <svg width="28" height="6" aria-hidden>
            <line
              x1="0"
              y1="3"
              x2="28"
              y2="3"
              stroke={SUGGESTION_COLOUR}
              strokeWidth="2"
              strokeDasharray="5 4"
            />
          </svg>
          {allSuggested > suggestions.length
            ? t("graph.strongest_suggestions_hint", {
                shown: suggestions.length,
                count: allSuggested,
              })
            : t("graph.suggestions_hint", { count: suggestions.length })}
        </p>
      )}
      <div className="flex flex-wrap items-center gap-4">
        <ul className="flex flex-wrap gap-4 text-xs text-muted-foreground">
          {Object.entries(ARCHIVE_COLOURS).map(([type, colour]) => (
            <li key={type} className="flex items-center gap-1.5">
              <span
                className="h-2.5 w-2.5 rounded-full"
                style={{ backgroundColor: colour }}
              />
              {t(`archive.type.${type}`, { defaultValue: capitalised(type) })}
            </li>
          ))}
        </ul>
        {layout.isolated > 0 && (
          <Button
            variant="secondary"
            size="xs"
            onClick={() => setShowIsolated(!showIsolated)}
          >
            {showIsolated
              ? t("graph.hide_isolated")
              : t("graph.show_isolated", { count: layout.isolated })}
          </Button>
        )}
      </div>
      <ReactFlowProvider>
        <GraphCanvas
          nodes={nodes}
          edges={edgeSpecs}
          fitViewOptions={fitViewOptions}
          dark={dark}
          onOpen={(id) => navigate(archivePath(id))}
          onEdge={(spec) => void accept(spec)}
        />
      </ReactFlowProvider>
    </div>
  );
}
