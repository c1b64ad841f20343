// Dates and e-mail addresses an answer mentions, from which the chat
// proposes a task or a change of the archive's e-mail.

const MONTHS: Readonly<Record<string, number>> = {
  jan: 1,
  january: 1,
  janvier: 1,
  feb: 2,
  february: 2,
  fevrier: 2,
  février: 2,
  mar: 3,
  march: 3,
  mars: 3,
  apr: 4,
  april: 4,
  avril: 4,
  may: 5,
  mai: 5,
  jun: 6,
  june: 6,
  juin: 6,
  jul: 7,
  july: 7,
  juillet: 7,
  aug: 8,
  august: 8,
  aout: 8,
  août: 8,
  sep: 9,
  sept: 9,
  september: 9,
  septembre: 9,
  oct: 10,
  october: 10,
  octobre: 10,
  nov: 11,
  november: 11,
  novembre: 11,
  dec: 12,
  december: 12,
  decembre: 12,
  décembre: 12,
};

const LETTERS = "A-Za-zÀ-ÿ";
const SUFFIX = "(?:st|nd|rd|th)?";

// Each pattern names where its year, month and day are.
const DATE_PATTERNS: {
  pattern: RegExp;
  read: (m: RegExpExecArray) => [string, string, string];
}[] = [
  {
    pattern: /\b(\d{4})-(\d{1,2})-(\d{1,2})\b/g,
    read: (m) => [m[1], m[2], m[3]],
  },
  {
    pattern: /(\d{4})\s*年\s*(\d{1,2})\s*月\s*(\d{1,2})\s*日/g,
    read: (m) => [m[1], m[2], m[3]],
  },
  {
    pattern: new RegExp(
      `(?<![${LETTERS}])([${LETTERS}]{3,12})\\.?\\s*(\\d{1,2})${SUFFIX},?\\s+(\\d{4})(?!\\d)`,
      "g",
    ),
    read: (m) => [m[3], m[1], m[2]],
  },
  {
    pattern: new RegExp(
      `(?<!\\d)(\\d{1,2})${SUFFIX}\\s+([${LETTERS}]{3,12})\\.?,?\\s+(\\d{4})(?!\\d)`,
      "g",
    ),
    read: (m) => [m[3], m[2], m[1]],
  },
];

function monthNumber(text: string): number | undefined {
  if (/^\d+$/.test(text)) return Number(text);
  const key = text.toLowerCase();
  return Object.prototype.hasOwnProperty.call(MONTHS, key)
    ? MONTHS[key]
    : undefined;
}

function dateText(year: string, month: string, day: string): string | null {
  const y = Number(year);
  const m = monthNumber(month);
  const d = Number(day);
  if (
    m === undefined ||
    y < 2000 ||
    y > 2100 ||
    m < 1 ||
    m > 12 ||
    d < 1 ||
    d > 31
  )
    return null;
  return `${y}-${String(m).padStart(2, "0")}-${String(d).padStart(2, "0")}`;
}

// Every valid date the text mentions as "%Y-%m-%d", each once, in the order
// of the patterns and then of the text.
export function findDates(text: string): string[] {
  const found: string[] = [];
  for (const { pattern, read } of DATE_PATTERNS) {
    for (const match of text.matchAll(pattern)) {
      const date = dateText(...read(match as RegExpExecArray));
      if (date && !found.includes(date)) found.push(date);
    }
  }
  return found;
}

const EMAIL = /[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g;

// The addresses the text mentions, lower-cased, each once.
export function findEmails(text: string): string[] {
  return [...new Set([...text.matchAll(EMAIL)].map((m) => m[0].toLowerCase()))];
}
