import { useQuery, useQueryClient } from "@tanstack/react-query";
import {
  Background,
  Controls,
  Handle,
  MiniMap,
  Position,
  ReactFlow,
  type Edge,
  type Node,
  type NodeProps,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { Network } from "lucide-react";
import {
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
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
import { suggestRelations } from "../../core/library/relations";
import { pushToast } from "../../core/stores/toastStore";
import {
  acceptedLabel,
  ARCHIVE_COLOURS,
  archiveColour,
  graphEdges,
  RELATION_COLOUR,
  relationTypesPresent,
  SUGGESTION_COLOUR,
  type GraphEdgeSpec,
} from "./graphView";
import { graphLayout } from "./graphLayout";

type ArchiveNode = Node<{ label: string; archiveType: string }, "archive">;

const capitalised = (text: string) =>
  text.charAt(0).toUpperCase() + text.slice(1);

function ArchiveNodeView({ data }: NodeProps<ArchiveNode>) {
  const colour = archiveColour(data.archiveType);
  return (
    <div
      className="min-w-[9rem] max-w-[14rem] rounded-lg border-2 bg-card px-3 py-2 text-card-foreground shadow-card"
      style={{ borderColor: colour }}
    >
      <Handle
        type="target"
        position={Position.Top}
        isConnectable={false}
        style={HIDDEN_HANDLE}
      />
      <span
        className="inline-block rounded-sm px-1.5 py-0.5 text-[10px] font-semibold leading-none text-white"
        style={{ backgroundColor: colour }}
      >
        {capitalised(data.archiveType)}
      </span>
      <p className="mt-1 truncate text-sm font-medium">{data.label}</p>
      <Handle
        type="source"
        position={Position.Bottom}
        isConnectable={false}
        style={HIDDEN_HANDLE}
      />
    </div>
  );
}
const NODE_TYPES = { archive: ArchiveNodeView };
// Past this many nodes only those in view are rendered.
const MANY_NODES = 200;
// Edges meet the node at its top and bottom; nothing is connected by hand.
const HIDDEN_HANDLE = { opacity: 0 };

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
// for the relations their documents suggest; a dashed edge clicked becomes a
// relation.
export default function GraphPage() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const navigate = useNavigate();
  const dark = useDarkPage();
  const documents = useQuery(sharedQueries.allDocumentsWithoutText());
  const archives = useQuery(sharedQueries.archives());
  const relations = useQuery({
    queryKey: queryKeys.relations(),
    queryFn: () => relationsApi.list(),
  });
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [showIsolated, setShowIsolated] = useState(false);
  const creating = useRef(false);

  const suggestions = useMemo(
    () => suggestRelations(documents.data ?? [], relations.data ?? []),
    [documents.data, relations.data],
  );
  const archiveList = archives.data ?? [];
  const typeName = (type: string) =>
    t(`relations.type.${type}`, { defaultValue: type });
  const edgeSpecs = graphEdges(
    relations.data ?? [],
    suggestions,
    chosen,
    typeName,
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
  const drawn = new Set(nodes.map((n) => n.id));
  const edges: Edge[] = edgeSpecs
    .filter((e) => drawn.has(e.source) && drawn.has(e.target))
    .map(toFlowEdge);
  const specs = new Map(edgeSpecs.map((e) => [e.id, e]));
  const types = relationTypesPresent(relations.data ?? []);
  // Fit view shows the archives that have relations, never the crowd without.
  // Never closer than life size: a lone pair would fill the canvas. The
  // margin is a tenth of the view on each side, so the drawing takes 1/1.25
  // of it; a bare number would be read as pixels.
  const fitViewOptions = {
    padding: "10%" as const,
    maxZoom: 1,
    nodes: layout.focus.map((id) => ({ id })),
  };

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
  // Enter on a focused node opens its archive, as a click does.
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Enter") return;
    const id = (event.target as HTMLElement).closest<HTMLElement>(
      ".react-flow__node",
    )?.dataset.id;
    if (id) navigate(archivePath(id));
  };

  const queries = [documents, archives, relations];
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
  if (!loaded) return <Skeleton className="h-[calc(100vh-8rem)] w-full" />;
  if ((relations.data ?? []).length === 0 && suggestions.length === 0)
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
      className="flex h-[calc(100vh-8rem)] flex-col gap-3"
      data-testid="graph-page"
      data-loaded="true"
    >
      <h1 className="text-2xl font-semibold tracking-tight">
        {t("nav.graph")}
      </h1>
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
          {t("graph.suggestions_hint", { count: suggestions.length })}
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
      <div
        className="min-h-0 flex-1 overflow-hidden rounded-lg border border-border"
        onKeyDown={onKeyDown}
      >
        <ReactFlow
          nodes={nodes}
          edges={edges}
          nodeTypes={NODE_TYPES}
          onNodeClick={(_, node) => navigate(archivePath(node.id))}
          onEdgeClick={(_, edge) => {
            const spec = specs.get(edge.id);
            if (spec) void accept(spec);
          }}
          nodesConnectable={false}
          fitView
          fitViewOptions={fitViewOptions}
          onlyRenderVisibleElements={nodes.length > MANY_NODES}
          minZoom={0.2}
          maxZoom={2}
          forceColorMode={dark ? "dark" : "light"}
        >
          <Background gap={20} color="#e2e8f0" />
          <Controls fitViewOptions={fitViewOptions} />
          <MiniMap
            nodeColor={(node) =>
              archiveColour((node as ArchiveNode).data.archiveType)
            }
            maskColor="rgba(0,0,0,0.06)"
            nodeBorderRadius={8}
          />
        </ReactFlow>
      </div>
    </div>
  );
}

function toFlowEdge(spec: GraphEdgeSpec): Edge {
  const suggested = spec.suggestion !== undefined;
  const colour = suggested ? SUGGESTION_COLOUR : RELATION_COLOUR;
  return {
    id: spec.id,
    source: spec.source,
    target: spec.target,
    label: spec.label,
    animated: !suggested,
    style: {
      stroke: colour,
      strokeWidth: 2,
      ...(suggested ? { strokeDasharray: "5 4", cursor: "pointer" } : {}),
    },
    labelStyle: { fill: colour, fontWeight: 500 },
  };
}
