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

// Widths in sixths of the font size, each the least a character of its kind
// takes (a wide one drawn as the box of a missing glyph, too): a snippet of
// text without spaces between words (Chinese, Japanese) can run to thousands
// of characters, and the browser shapes all of them before it clamps the
// paragraph to its lines. White space may collapse, so it counts as none.
const WIDE =
  /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}\u3000-\u303f\uff01-\uff60]/u;
const WITHOUT_WIDTH = /[\s\p{Z}\p{M}\p{C}]/u;
const WIDE_SIXTHS = 3;
const NARROW_SIXTHS = 1;

function sixthsOf(char: string): number {
  if (WITHOUT_WIDTH.test(char)) return 0;
  return WIDE.test(char) ? WIDE_SIXTHS : NARROW_SIXTHS;
}

// The leading pieces of `pieces` that `lines` lines of `lineEms` font sizes
// can show; what lies past them is cut, as the clamp would hide it anyway.
export function piecesThatFit(
  pieces: readonly SnippetPiece[],
  lines: number,
  lineEms: number,
): SnippetPiece[] {
  let room = lines * lineEms * 6;
  const shown: SnippetPiece[] = [];
  for (const piece of pieces) {
    let end = 0;
    for (const char of piece.text) {
      room -= sixthsOf(char);
      if (room < 0) break;
      end += char.length;
    }
    if (end === piece.text.length) shown.push(piece);
    else {
      if (end > 0)
        shown.push({ text: piece.text.slice(0, end), bold: piece.bold });
      break;
    }
  }
  return shown;
}
