// Marks a cited excerpt in a PDF page's text layer. The text stays text: the
// match is split out of its text node and wrapped in a `mark` element, so
// nothing the document says is ever read as markup.

const escapeLiteral = (text: string) =>
  text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

const MIN_WORDS_TEXT = 6;
const MIN_SINGLE_TEXT = 3;
const SINGLE_TEXT_CHARS = 8;
const WORDS_USED = 4;

// The pattern an excerpt is looked for with: its first four words of two or
// more characters, any run of white space between them; without such words
// its first eight non-space characters. None when too little is left.
export function highlightPattern(excerpt: string): RegExp | null {
  const words = excerpt
    .replace(/\s+/g, " ")
    .trim()
    .split(" ")
    .filter((word) => [...word].length > 1);
  if (words.length === 0) {
    const compact = [...excerpt.replace(/\s+/g, "")]
      .slice(0, SINGLE_TEXT_CHARS)
      .join("");
    if ([...compact].length < MIN_SINGLE_TEXT) return null;
    return new RegExp(escapeLiteral(compact), "i");
  }
  const phrase = words.slice(0, WORDS_USED).join(" ");
  if ([...phrase].length < MIN_WORDS_TEXT) return null;
  return new RegExp(phrase.split(" ").map(escapeLiteral).join("\\s+"), "i");
}

export const HIGHLIGHT_CLASS = "kestrova-excerpt";

// Wraps the first match of `pattern` in each text piece (`span` of the text
// layer) in a mark. Answers how many pieces were marked.
export function markExcerpt(container: HTMLElement, pattern: RegExp): number {
  let marked = 0;
  const pieces = container.querySelectorAll("span");
  for (const piece of pieces) {
    if (piece.children.length > 0) continue;
    const node = piece.firstChild;
    if (!node || node.nodeType !== Node.TEXT_NODE) continue;
    const text = node.textContent ?? "";
    const match = pattern.exec(text);
    if (!match || match[0] === "") continue;
    const matched = (node as Text).splitText(match.index);
    matched.splitText(match[0].length);
    const mark = document.createElement("mark");
    mark.className = HIGHLIGHT_CLASS;
    piece.replaceChild(mark, matched);
    mark.appendChild(matched);
    marked += 1;
  }
  return marked;
}
