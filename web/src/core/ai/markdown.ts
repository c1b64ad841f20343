// The small part of Markdown that models write in their answers: paragraphs,
// lists, fenced code, and bold, italic and code inside a line. The result is
// a tree of plain texts for the page to turn into elements; nothing in it is
// ever read as HTML.

export type Inline =
  | { kind: "text"; text: string }
  | { kind: "strong"; children: Inline[] }
  | { kind: "em"; children: Inline[] }
  | { kind: "code"; text: string };

// A paragraph's lines are kept apart, as the model broke them.
export type Block =
  | { kind: "paragraph"; lines: Inline[][] }
  | { kind: "list"; ordered: boolean; items: Inline[][] }
  | { kind: "code"; text: string };

const FENCE = /^\s*```/;
const HEADING = /^#{1,6}\s+(.*)$/;
const BULLET = /^\s*[-*+]\s+(.*)$/;
const NUMBERED = /^\s*\d+[.)]\s+(.*)$/;

// The closing `*` of an italic run opened before `from`: one not doubled and
// not after a space, or -1.
function closingStar(text: string, from: number): number {
  for (let at = text.indexOf("*", from); at !== -1;) {
    if (text[at + 1] === "*") at = text.indexOf("*", at + 2);
    else if (text[at - 1] === " ") at = text.indexOf("*", at + 1);
    else return at;
  }
  return -1;
}

// Bold (`**x**` or `__x__`), italic (`*x*`) and code (`` `x` ``) in one line;
// a mark without its closing half stays as written.
export function parseInline(text: string): Inline[] {
  const out: Inline[] = [];
  let plain = "";
  const flush = () => {
    if (plain) out.push({ kind: "text", text: plain });
    plain = "";
  };
  let at = 0;
  while (at < text.length) {
    if (text[at] === "`") {
      const end = text.indexOf("`", at + 1);
      if (end > at + 1) {
        flush();
        out.push({ kind: "code", text: text.slice(at + 1, end) });
        at = end + 1;
        continue;
      }
    }
    const pair = text.slice(at, at + 2);
    if (pair === "**" || pair === "__") {
      const end = text.indexOf(pair, at + 2);
      if (end > at + 2) {
        flush();
        out.push({
          kind: "strong",
          children: parseInline(text.slice(at + 2, end)),
        });
        at = end + 2;
        continue;
      }
    }
    if (text[at] === "*" && text[at + 1] !== " " && text[at + 1] !== "*") {
      const end = closingStar(text, at + 1);
      if (end !== -1) {
        flush();
        out.push({
          kind: "em",
          children: parseInline(text.slice(at + 1, end)),
        });
        at = end + 1;
        continue;
      }
    }
    plain += text[at];
    at += 1;
  }
  flush();
  return out;
}

// The blocks of `text`. A fence not yet closed (an answer still streaming)
// runs to the end.
export function parseMarkdown(text: string): Block[] {
  const blocks: Block[] = [];
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  let paragraph: Inline[][] = [];
  let list: { ordered: boolean; items: Inline[][] } | null = null;
  const close = () => {
    if (paragraph.length) blocks.push({ kind: "paragraph", lines: paragraph });
    if (list) blocks.push({ kind: "list", ...list });
    paragraph = [];
    list = null;
  };
  for (let at = 0; at < lines.length; at += 1) {
    const line = lines[at];
    if (FENCE.test(line)) {
      close();
      const body: string[] = [];
      for (at += 1; at < lines.length && !FENCE.test(lines[at]); at += 1)
        body.push(lines[at]);
      blocks.push({ kind: "code", text: body.join("\n") });
      continue;
    }
    if (line.trim() === "") {
      close();
      continue;
    }
    const bullet = BULLET.exec(line);
    const numbered = bullet ? null : NUMBERED.exec(line);
    const item = bullet ?? numbered;
    if (item) {
      const ordered = numbered !== null;
      if (paragraph.length || (list && list.ordered !== ordered)) close();
      list ??= { ordered, items: [] };
      list.items.push(parseInline(item[1]));
      continue;
    }
    if (list) close();
    const heading = HEADING.exec(line);
    paragraph.push(
      heading
        ? [{ kind: "strong", children: parseInline(heading[1]) }]
        : parseInline(line),
    );
  }
  close();
  return blocks;
}
