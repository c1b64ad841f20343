// A text the sidecar read only in part (past its budget, or up to where the
// file was damaged) ends with a marker line, so that whoever reads it learns
// it is not whole. The stored text is the document's, in the document's own
// language, and the page's language may change after it is stored: the marker
// is the editor's sign for words left out, read alike in any language, and
// the viewer shows a sentence in the page's language in its place.
import type { Json } from "../bridge/types";

export const CUT_MARKER = "[…]";
const MARKER_LINE = `\n\n${CUT_MARKER}`;

// The parse reply's text, with the marker line when its metadata says the
// text was cut; a blank text stays blank.
export function markedWhenCut(text: string, metadata: Json): string {
  const cut =
    typeof metadata === "object" &&
    metadata !== null &&
    !Array.isArray(metadata) &&
    metadata.truncated === true;
  return cut && text.trim() ? text + MARKER_LINE : text;
}

// A stored text without its marker line, and whether it had one.
export function withoutCutMarker(text: string): { text: string; cut: boolean } {
  return text.endsWith(MARKER_LINE)
    ? { text: text.slice(0, -MARKER_LINE.length), cut: true }
    : { text, cut: false };
}
