// A snippet marks the matched terms between U+E000 (start) and U+E001 (end).
// It is shown as plain and bold text pieces, never as HTML: a mark only
// opens or closes bold, so one without its partner cannot spill into markup.
const MARK_START = "\uE000";
const MARK_END = "\uE001";

export interface SnippetPiece {
  text: string;
  bold: boolean;
}

export function snippetPieces(snippet: string): SnippetPiece[] {
  const pieces: SnippetPiece[] = [];
  let bold = false;
  let current = "";
  const flush = () => {
    if (current !== "") pieces.push({ text: current, bold });
    current = "";
  };
  for (const char of snippet) {
    if (char === MARK_START || char === MARK_END) {
      flush();
      bold = char === MARK_START;
    } else current += char;
  }
  flush();
  return pieces;
}
