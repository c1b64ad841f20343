import { describe, expect, it } from "vitest";
import { testArchive } from "../../core/testing/testRecords";
import { findDates, findEmails } from "./answerFinds";
import {
  archiveForActions,
  firstChars,
  proposeActions,
  taskTitle,
} from "./chatActions";
import type { ChatSource } from "./chatSources";

const TODAY = "2026-03-10";

const archive = (id: string, fields: Record<string, string> = {}) =>
  testArchive(id, { name: `Archive ${id}`, fields });

const cited = (archiveId: string): ChatSource => ({
  sourceId: `d-${archiveId}`,
  documentId: `d-${archiveId}`,
  archiveId,
  filename: "x.pdf",
  archiveName: archiveId,
  relevanceScore: 1,
  excerpt: "",
});

describe("finding dates", () => {
  it.each([
    { text: "Due 2031-01-15 or 2031-1-5.", want: ["2031-01-15", "2031-01-05"] },
    { text: "截止日期为 2031 年 3 月 8 日。", want: ["2031-03-08"] },
    { text: "2031年12月1日", want: ["2031-12-01"] },
    {
      text: "by March 3rd, 2031 and Sept. 9 2030",
      want: ["2031-03-03", "2030-09-09"],
    },
    {
      text: "le 3 mars 2031, le 1er… 15 août 2031",
      want: ["2031-03-03", "2031-08-15"],
    },
    { text: "le 2 décembre 2030 et 2 Decembre 2030", want: ["2030-12-02"] },
    { text: "2031-01-15 then 15 January 2031", want: ["2031-01-15"] },
    { text: "Word 12 2031, Smarch 3 2031", want: [] },
    { text: "1999-05-01, 2101-01-01, 2031-13-01, 2031-02-32", want: [] },
    { text: "2031-02-31 has no month check", want: ["2031-02-31"] },
  ])("$text", ({ text, want }) => {
    expect(findDates(text)).toEqual(want);
  });
});

describe("finding e-mail addresses", () => {
  it("lower-cases and drops repeats", () => {
    expect(
      findEmails(
        "Write to Marie.Dupont@Example.fr or marie.dupont@example.fr.",
      ),
    ).toEqual(["marie.dupont@example.fr"]);
  });
});

describe("proposed actions", () => {
  const marie = archive("a1", { email: "marie@example.fr" });

  it("proposes a task on the earliest date to come, never a past one", () => {
    const actions = proposeActions(
      "  When does   the permit\nexpire? ",
      "On 3 mars 2031, or rather 2031-01-15; it was renewed 2025-06-01.",
      marie,
      TODAY,
    );
    expect(actions).toEqual([
      {
        kind: "create_task",
        archiveId: "a1",
        archiveName: "Archive a1",
        dueDate: "2031-01-15",
        title: "When does the permit expire?",
      },
    ]);
    expect(proposeActions("q", "It ended 2026-03-09.", marie, TODAY)).toEqual(
      [],
    );
    expect(
      proposeActions("q", "It ends 2026-03-10.", marie, TODAY)[0],
    ).toMatchObject({
      dueDate: "2026-03-10",
    });
  });

  it.each([
    { name: "two addresses", answer: "a@x.fr or b@x.fr", want: [] },
    {
      name: "the stored one, other case",
      answer: "MARIE@example.fr",
      want: [],
    },
    {
      name: "one new address",
      answer: "Now m.dupont@mail.fr",
      want: [
        {
          kind: "update_field",
          archiveId: "a1",
          archiveName: "Archive a1",
          fieldKey: "email",
          oldValue: "marie@example.fr",
          newValue: "m.dupont@mail.fr",
        },
      ],
    },
  ])("e-mail update: $name", ({ answer, want }) => {
    expect(proposeActions("q", answer, marie, TODAY)).toEqual(want);
  });

  it("proposes an address without old value when the archive has none", () => {
    const [action] = proposeActions("q", "new@x.fr", archive("a2"), TODAY);
    expect(action).not.toHaveProperty("oldValue");
  });

  it("proposes nothing without an archive", () => {
    expect(proposeActions("q", "2031-01-15 a@x.fr", undefined, TODAY)).toEqual(
      [],
    );
  });

  it("names a blank question's task after the archive", () => {
    expect(taskTitle("  \n ", "Marie")).toBe("Marie");
  });
});

describe("the archive of the actions", () => {
  const archives = [archive("a1"), archive("a2")];
  it.each([
    {
      name: "the scope archive",
      scope: "a2",
      sources: [cited("a1")],
      want: "a2",
    },
    {
      name: "a scope that is gone: the sources'",
      scope: "gone",
      sources: [cited("a1")],
      want: "a1",
    },
    {
      name: "sources of one archive",
      scope: null,
      sources: [cited("a1"), cited("a1")],
      want: "a1",
    },
    {
      name: "sources of two archives",
      scope: null,
      sources: [cited("a1"), cited("a2")],
      want: undefined,
    },
    { name: "no sources", scope: null, sources: [], want: undefined },
    {
      name: "an archive not in the list",
      scope: null,
      sources: [cited("a9")],
      want: undefined,
    },
  ])("$name", ({ scope, sources, want }) => {
    expect(archiveForActions(scope, sources, archives)?.id).toBe(want);
  });
});

describe("titles cut by code point", () => {
  it("keeps an emoji at character 40 whole", () => {
    const question = `${"a".repeat(39)}😀 and more`;
    const cut = firstChars(question, 40);
    expect(cut).toBe(`${"a".repeat(39)}😀`);
    expect(cut.length).toBe(41);
    expect(() => JSON.parse(JSON.stringify(cut))).not.toThrow();
    expect(
      /[\uD800-\uDBFF]$/.test(firstChars(`${"b".repeat(59)}🎉x`, 60)),
    ).toBe(false);
    expect(taskTitle(`${"b".repeat(59)}🎉x`, "M")).toBe(`${"b".repeat(59)}🎉`);
  });
});
