// A snippet marks the matched terms between U+E000 (start) and U+E001 (end).
// It is shown as plain and bold text pieces, never as HTML: a mark only
// opens or closes bold, so one without its partner cannot spill into markup.
const MARK_START = "\uE000";
const MARK_END = "\uE001";

export interface SnippetPiece {
  text: string;
  bold: boolean;
}

const MARKS = /([\uE000\uE001])/;

export function snippetPieces(snippet: string): SnippetPiece[] {
  const pieces: SnippetPiece[] = [];
  let bold = false;
  // The split keeps each mark between the texts around it.
  for (const part of snippet.split(MARKS)) {
    if (part === MARK_START || part === MARK_END) bold = part === MARK_START;
    else if (part !== "") pieces.push({ text: part, bold });
  }
  return pieces;
}
