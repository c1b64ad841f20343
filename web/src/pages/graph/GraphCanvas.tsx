import {
  Background,
  Controls,
  Handle,
  MiniMap,
  NodeToolbar,
  Position,
  ReactFlow,
  useViewportStore,
  type Edge,
  type FitViewOptions,
  type Node,
  type NodeProps,
  type ViewportStore,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import {
  createContext,
  useContext,
  useMemo,
  useState,
  type FocusEvent,
  type KeyboardEvent,
} from "react";
import { useNarrowWindow } from "../../components/layout/useNarrowWindow";
import { cn } from "../../components/ui/cn";
import {
  archiveColour,
  RELATION_COLOUR,
  SUGGESTION_COLOUR,
  type GraphEdgeSpec,
} from "./graphView";

export type ArchiveNode = Node<
  { label: string; archiveType: string },
  "archive"
>;

const capitalised = (text: string) =>
  text.charAt(0).toUpperCase() + text.slice(1);

// Below this zoom a name (14 px at life size) would be drawn under 10 px
// high: the node drops its type badge and draws its name larger, so that it
// still reads at about 11 px on the screen, over two lines at most. Below
// the last step a node is too small on the screen for a readable name: it
// shows its colour alone, the suggestions (up to a few hundred) lose their
// labels, and the node under the pointer or the keyboard's focus names
// itself at full size. The user's own relations, few, keep theirs.
const NAMES_ZOOM = 0.7;
// The zoom from which each enlarged name size (in the drawing's pixels) is used.
const ENLARGED_NAMES = [
  { fromZoom: 0.5, fontSize: 22 },
  { fromZoom: 0.4, fontSize: 28 },
];
const NO_NAMES_ZOOM = 0.4;
const namesHidden = (state: ViewportStore) =>
  state.transform[2] < NO_NAMES_ZOOM;
// The size a node's name is drawn at, in the drawing's pixels; null at life
// size and when no name is drawn. Steps, so that a zoom redraws the nodes only
// where it crosses one.
const enlargedName = (state: ViewportStore): number | null => {
  const zoom = state.transform[2];
  if (zoom >= NAMES_ZOOM) return null;
  return ENLARGED_NAMES.find((step) => zoom >= step.fromZoom)?.fontSize ?? null;
};
// The node under the pointer or holding the focus.
const PointedNode = createContext<string | null>(null);

function ArchiveNodeView({ id, data }: NodeProps<ArchiveNode>) {
  const colour = archiveColour(data.archiveType);
  const small = useViewportStore(namesHidden);
  const nameSize = useViewportStore(enlargedName);
  const pointed = useContext(PointedNode) === id;
  return (
    <div
      className="min-w-[9rem] max-w-[14rem] rounded-lg border-2 bg-card px-3 py-2 text-card-foreground shadow-card"
      style={{
        borderColor: colour,
        ...(small ? { backgroundColor: colour } : {}),
      }}
    >
      <Handle
        type="target"
        position={Position.Top}
        isConnectable={false}
        style={HIDDEN_HANDLE}
      />
      <span
        className={cn(
          "inline-block rounded-sm px-1.5 py-0.5 text-[10px] font-semibold leading-none text-white",
          small && "invisible",
          nameSize !== null && "hidden",
        )}
        style={{ backgroundColor: colour }}
      >
        {capitalised(data.archiveType)}
      </span>
      <p
        className={cn(
          "text-sm font-medium",
          nameSize === null
            ? "mt-1 truncate"
            : "line-clamp-2 break-words leading-tight [overflow-wrap:anywhere]",
          small && "invisible",
        )}
        style={nameSize === null ? undefined : { fontSize: nameSize }}
      >
        {data.label}
      </p>
      {small && pointed && (
        <NodeToolbar isVisible position={Position.Top} offset={6}>
          <span className="block max-w-[20rem] truncate rounded-md border border-border bg-popover px-2 py-1 text-sm font-medium text-popover-foreground shadow-popover">
            {data.label}
          </span>
        </NodeToolbar>
      )}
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
const MIN_ZOOM = 0.2;
// Fit view comes once the nodes are measured. Until then the drawing starts
// from the farthest zoom, where no name or suggestion's label is drawn only
// to be dropped again when the view is fitted to a large graph.
const FIRST_VIEWPORT = { x: 0, y: 0, zoom: MIN_ZOOM };
// Edges meet the node at its top and bottom; nothing is connected by hand.
const HIDDEN_HANDLE = { opacity: 0 };

function toFlowEdge(spec: GraphEdgeSpec, zoomedOut: boolean): Edge {
  const suggested = spec.suggestion !== undefined;
  const colour = suggested ? SUGGESTION_COLOUR : RELATION_COLOUR;
  return {
    id: spec.id,
    source: spec.source,
    target: spec.target,
    label: suggested && zoomedOut ? undefined : spec.label,
    ariaLabel: spec.label,
    animated: !suggested,
    style: {
      stroke: colour,
      strokeWidth: 2,
      ...(suggested ? { strokeDasharray: "5 4", cursor: "pointer" } : {}),
    },
    labelStyle: { fill: colour, fontWeight: 500 },
  };
}

const mapColour = (node: Node) =>
  archiveColour((node as ArchiveNode).data.archiveType);

const nodeIdOf = (target: EventTarget) =>
  (target as HTMLElement).closest<HTMLElement>(".react-flow__node")?.dataset
    .id ?? null;

interface GraphCanvasProps {
  nodes: ArchiveNode[];
  edges: GraphEdgeSpec[];
  fitViewOptions: FitViewOptions;
  dark: boolean;
  onOpen: (archiveId: string) => void;
  onEdge: (spec: GraphEdgeSpec) => void;
}

// The drawing itself, inside the page's flow provider: archives as nodes,
// relations and suggestions as edges, with the controls, and the map where
// the window is wide enough for it not to cover the drawing.
export function GraphCanvas({
  nodes,
  edges,
  fitViewOptions,
  dark,
  onOpen,
  onEdge,
}: GraphCanvasProps) {
  const small = useViewportStore(namesHidden);
  const narrow = useNarrowWindow();
  const [pointed, setPointed] = useState<string | null>(null);
  // The map draws every archive once more: it comes after the drawing has
  // been shown, not before.
  const [mapDue, setMapDue] = useState(false);
  const drawingShown = () =>
    requestAnimationFrame(() => setTimeout(() => setMapDue(true)));
  const specs = useMemo(() => new Map(edges.map((e) => [e.id, e])), [edges]);
  // The same edges while the pointer moves from node to node: new ones would
  // have every edge drawn again.
  const flowEdges = useMemo(() => {
    const drawn = new Set(nodes.map((n) => n.id));
    return edges
      .filter((e) => drawn.has(e.source) && drawn.has(e.target))
      .map((e) => toFlowEdge(e, small));
  }, [nodes, edges, small]);
  // Enter on a focused node opens its archive, as a click does.
  const onKeyDown = (event: KeyboardEvent) => {
    const id = event.key === "Enter" ? nodeIdOf(event.target) : null;
    if (id) onOpen(id);
  };
  return (
    <div
      className="min-h-0 flex-1 overflow-hidden rounded-lg border border-border"
      onKeyDown={onKeyDown}
      onFocus={(event: FocusEvent) => setPointed(nodeIdOf(event.target))}
      onBlur={() => setPointed(null)}
    >
      <PointedNode.Provider value={pointed}>
        <ReactFlow
          nodes={nodes}
          edges={flowEdges}
          nodeTypes={NODE_TYPES}
          onNodeClick={(_, node) => onOpen(node.id)}
          onNodeMouseEnter={(_, node) => setPointed(node.id)}
          onNodeMouseLeave={() => setPointed(null)}
          onEdgeClick={(_, edge) => {
            const spec = specs.get(edge.id);
            if (spec) onEdge(spec);
          }}
          nodesConnectable={false}
          // The layout places every node; a dragged one would not stay.
          nodesDraggable={false}
          fitView
          fitViewOptions={fitViewOptions}
          defaultViewport={FIRST_VIEWPORT}
          onlyRenderVisibleElements={nodes.length > MANY_NODES}
          onInit={drawingShown}
          minZoom={MIN_ZOOM}
          maxZoom={2}
          forceColorMode={dark ? "dark" : "light"}
        >
          <Background gap={20} color="#e2e8f0" />
          <Controls fitViewOptions={fitViewOptions} />
          {mapDue && !narrow && (
            <MiniMap
              nodeColor={mapColour}
              maskColor="rgba(0,0,0,0.06)"
              nodeBorderRadius={8}
            />
          )}
        </ReactFlow>
      </PointedNode.Provider>
    </div>
  );
}
