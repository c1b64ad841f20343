import { describe, expect, it } from "vitest";
import en from "./en.json";
import fr from "./fr.json";
import zh from "./zh-CN.json";
import type { Table } from "./translations";

const tables: Record<string, Table> = { en, fr, "zh-CN": zh };

// The placeholders the page fills in; a name outside this list is a typo the
// page would never fill.
const KNOWN_PLACEHOLDERS = new Set(
  "count total archive date days name size error query ram model pct done version visible vram msg median budget attempts max n field active page pos filename template mismatch missing word path filter labels names shown problem status computer".split(
    " ",
  ),
);

function flatten(table: Table, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(table)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === "string") out.set(path, value);
    else for (const [k, v] of flatten(value, path)) out.set(k, v);
  }
  return out;
}

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{\{\s*([^}\s]+)\s*\}\}/g)].map((m) => m[1]).sort();
}

const flat = Object.fromEntries(
  Object.entries(tables).map(([code, t]) => [code, flatten(t)]),
);
const englishKeys = [...flat.en.keys()];

// Where the "_one" form covers the number 1 alone, it may spell the number out
// ("Purged 1 expired item"); French uses it for 0 too, so it must not.
const ONE_MEANS_ONLY_ONE: Record<string, boolean> = {
  en: true,
  fr: false,
  "zh-CN": true,
};

describe("translation tables", () => {
  it.each(["fr", "zh-CN"])("%s holds exactly the English keys", (code) => {
    const keys = [...flat[code].keys()];
    expect(keys.filter((k) => !flat.en.has(k))).toEqual([]);
    expect(englishKeys.filter((k) => !flat[code].has(k))).toEqual([]);
  });

  it.each(Object.keys(tables))(
    "%s pairs every _one text with an _other text",
    (code) => {
      const keys = [...flat[code].keys()];
      const ones = keys
        .filter((k) => k.endsWith("_one"))
        .map((k) => k.slice(0, -4));
      const others = keys
        .filter((k) => k.endsWith("_other"))
        .map((k) => k.slice(0, -6));
      expect(ones.sort()).toEqual(others.sort());
    },
  );

  it.each(Object.keys(tables))(
    "%s uses only known placeholders, without markup",
    (code) => {
      for (const [key, text] of flat[code]) {
        for (const name of placeholders(text))
          expect(KNOWN_PLACEHOLDERS, `${code} ${key}`).toContain(name);
        expect(text, `${code} ${key}`).not.toMatch(/<\/?[a-z][^>]*>/i);
        expect(text.trim(), `${code} ${key}`).not.toBe("");
      }
    },
  );

  // "file(s)" reads "1 file(s)": a count takes the table's plural forms.
  it.each(Object.keys(tables))(
    "%s words a counted noun through plural forms, never with (s)",
    (code) => {
      for (const [key, text] of flat[code])
        expect(text, `${code} ${key}`).not.toMatch(/\w\((s|e|es|x)\)/);
    },
  );

  it.each(["fr", "zh-CN"])(
    "%s fills the same placeholders as English",
    (code) => {
      for (const key of englishKeys) {
        const theirs = flat[code].get(key);
        if (theirs === undefined) continue; // reported by the key check
        const english = placeholders(flat.en.get(key)!);
        const other = placeholders(theirs);
        if (!key.endsWith("_one")) {
          expect(other, `${code} ${key}`).toEqual(english);
          continue;
        }
        // A "_one" text is compared with its "_other" partner, which carries the count.
        const partner = placeholders(flat.en.get(`${key.slice(0, -4)}_other`)!);
        const withoutCount = (names: string[]) =>
          names.filter((n) => n !== "count");
        expect(withoutCount(other), `${code} ${key}`).toEqual(
          withoutCount(partner),
        );
        if (!ONE_MEANS_ONLY_ONE[code] && partner.includes("count"))
          expect(other, `${code} ${key} must show the count`).toContain(
            "count",
          );
      }
    },
  );
});
