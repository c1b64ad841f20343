import { QueryClient } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  busyInterval,
  createQueryClient,
  rowsOfPages,
  sharedQueries,
} from "./queries";
import type { ProcessingJob } from "../bridge/types";
import { builtInTemplates } from "../library/templates";

interface Sent {
  command: string;
  args: Record<string, unknown>;
}

// Answers every command with `answer` and records what was sent.
function captureCommands(
  answer: (command: string) => unknown = () => [],
): Sent[] {
  const sent: Sent[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const command = decodeURIComponent(url.replace("/ipc/", ""));
    sent.push({ command, args: JSON.parse(String(init.body)) });
    return new Response(JSON.stringify(answer(command)), { status: 200 });
  });
  return sent;
}

// Answers each read with the page of `rows` its limit and offset ask for.
function answerPagesOf(rows: readonly unknown[]): Sent[] {
  const sent = captureCommands(() => {
    const { limit, offset } = sent[sent.length - 1].args as {
      limit: number;
      offset: number;
    };
    return rows.slice(offset, offset + limit);
  });
  return sent;
}

afterEach(() => vi.unstubAllGlobals());

const sources = [
  {
    name: "activity of an archive",
    query: sharedQueries.activity("a1"),
    want: ["list_activity", { archiveId: "a1", limit: 50 }],
  },
  {
    name: "more activity of an archive",
    query: sharedQueries.activity("a1", 100),
    want: ["list_activity", { archiveId: "a1", limit: 100 }],
  },
  {
    name: "conflict resolutions",
    query: sharedQueries.conflictResolutions("a1"),
    want: ["list_conflict_resolutions", { archiveId: "a1" }],
  },
  {
    name: "all activity",
    query: sharedQueries.allActivity(),
    want: ["list_all_activity", { limit: 50 }],
  },
  {
    name: "activity of a kind",
    query: sharedQueries.allActivity("export", 10),
    want: ["list_all_activity", { kind: "export", limit: 10 }],
  },
  {
    name: "reminders",
    query: sharedQueries.reminders(),
    want: ["list_reminders", {}],
  },
  {
    name: "an archive's reminders",
    query: sharedQueries.archiveReminders("a1"),
    want: ["list_reminders", { archiveId: "a1" }],
  },
  {
    name: "suggested reminders",
    query: sharedQueries.suggestedReminderCount(),
    want: ["count_suggested_reminders", {}],
  },
  {
    name: "due tasks",
    query: sharedQueries.tasksDueCount(),
    want: ["count_due_tasks", {}],
  },
  {
    name: "jobs",
    query: sharedQueries.processingJobs(),
    want: ["list_processing_jobs", { limit: 200 }],
  },
  {
    name: "inbox",
    query: sharedQueries.inboxDocs(),
    want: ["list_inbox_documents", {}],
  },
  {
    name: "inbox count",
    query: sharedQueries.inboxCount(),
    want: ["count_inbox_documents", {}],
  },
  {
    name: "notifications",
    query: sharedQueries.notifications(),
    want: ["list_notifications", { limit: 50 }],
  },
  {
    name: "unread count",
    query: sharedQueries.unreadCount(),
    want: ["notification_unread_count", {}],
  },
  {
    name: "archives",
    query: sharedQueries.archives(),
    want: ["list_archives", {}],
  },
  {
    name: "relations",
    query: sharedQueries.relations(),
    want: ["list_relations", {}],
  },
  {
    name: "relation suggestions",
    query: sharedQueries.relationSuggestions(),
    want: ["list_relation_suggestions", {}],
  },
  {
    name: "one archive",
    query: sharedQueries.archive("a1"),
    want: ["get_archive", { id: "a1" }],
  },
  {
    name: "documents",
    query: sharedQueries.documents("a1"),
    want: ["list_documents", { archiveId: "a1" }],
  },
  {
    name: "an archive's first documents",
    query: sharedQueries.firstDocuments("a1", 40),
    want: ["list_documents", { archiveId: "a1", limit: 40 }],
  },
  {
    name: "an archive's document count",
    query: sharedQueries.documentCount("a1"),
    want: ["count_documents", { archiveId: "a1" }],
  },
  {
    name: "all documents",
    query: sharedQueries.allDocuments(),
    want: ["list_all_documents", {}],
  },
  {
    name: "report items",
    query: sharedQueries.reportItems(),
    want: ["list_report_documents", { lean: true }],
  },
  {
    name: "overrides",
    query: sharedQueries.requiredDocOverrides("a1"),
    want: ["list_required_doc_overrides", { archiveId: "a1" }],
  },
  {
    name: "all overrides",
    query: sharedQueries.allRequiredDocOverrides(),
    want: ["list_all_required_doc_overrides", {}],
  },
  {
    name: "saved views",
    query: sharedQueries.savedViews("search"),
    want: ["list_saved_views", { page: "search" }],
  },
];

describe("shared queries", () => {
  it.each(sources)(
    "$name asks the program once with its arguments",
    async ({ query, want }) => {
      const sent = captureCommands();
      await new QueryClient().fetchQuery(query as never);
      expect(sent.map((s) => [s.command, s.args])).toEqual([want]);
    },
  );

  it.each([
    { name: "activity", query: sharedQueries.activity(undefined) },
    { name: "archive", query: sharedQueries.archive("") },
    { name: "documents", query: sharedQueries.documents(undefined) },
    {
      name: "archive's reminders",
      query: sharedQueries.archiveReminders(undefined),
    },
    { name: "overrides", query: sharedQueries.requiredDocOverrides(undefined) },
    {
      name: "resolutions",
      query: sharedQueries.conflictResolutions(undefined),
    },
  ])("the $name query waits for an id", ({ query }) => {
    expect(query.enabled).toBe(false);
  });

  it.each([
    { name: "due tasks", query: sharedQueries.tasksDueCount(), every: 30_000 },
    {
      name: "suggested reminders",
      query: sharedQueries.suggestedReminderCount(),
      every: 30_000,
    },
    { name: "jobs", query: sharedQueries.processingJobs(), every: 30_000 },
    { name: "inbox", query: sharedQueries.inboxDocs(), every: 30_000 },
    { name: "inbox count", query: sharedQueries.inboxCount(), every: 30_000 },
    {
      name: "notifications",
      query: sharedQueries.notifications(),
      every: 30_000,
    },
    { name: "unread count", query: sharedQueries.unreadCount(), every: 30_000 },
    {
      name: "health",
      query: sharedQueries.systemHealth("/d", 1, "http://x"),
      every: 60_000,
    },
    { name: "reminders", query: sharedQueries.reminders(), every: undefined },
    { name: "archives", query: sharedQueries.archives(), every: undefined },
  ])("$name refreshes every $every ms", ({ query, every }) => {
    expect(query.refetchInterval).toBe(every);
    expect(query.refetchOnWindowFocus).toBe(
      every === undefined ? undefined : true,
    );
  });

  it("reads summaries in a small first page, then pages of 500 until one comes back short", async () => {
    const rows = Array.from({ length: 1001 }, (_, i) => ({ id: `a${i}` }));
    const sent = answerPagesOf(rows);
    const client = new QueryClient();
    const query = sharedQueries.archiveSummaries();
    await client.fetchInfiniteQuery({ ...query, pages: 5 });
    expect(sent.map((s) => [s.command, s.args])).toEqual([
      ["list_archive_summaries", { limit: 60, offset: 0 }],
      ["list_archive_summaries", { limit: 500, offset: 60 }],
      ["list_archive_summaries", { limit: 500, offset: 560 }],
    ]);
    const data = client.getQueryData(query.queryKey)!;
    expect(rowsOfPages(data.pages).map((a) => a.id)).toEqual(
      rows.map((r) => r.id),
    );
  });

  it("reads brief lines in a small first page, then large ones until one comes back short", async () => {
    const rows = Array.from({ length: 5150 }, (_, i) => [
      `d${i}`,
      `d${i}.pdf`,
      `summary ${i}`,
      "invoice",
      ["a", "b"],
      "2026-01-01T00:00:00Z",
      "2025-12-31",
      null,
    ]);
    const sent = answerPagesOf(rows);
    const client = new QueryClient();
    const query = sharedQueries.briefDocuments();
    await client.fetchInfiniteQuery({ ...query, pages: 5 });
    expect(sent).toEqual([
      {
        command: "list_all_documents",
        args: { brief: true, limit: 100, offset: 0 },
      },
      {
        command: "list_all_documents",
        args: { brief: true, limit: 5000, offset: 100 },
      },
      {
        command: "list_all_documents",
        args: { brief: true, limit: 5000, offset: 5100 },
      },
    ]);
    const docs = client.getQueryData(query.queryKey)!.pages.flat();
    expect(docs.map((d) => d.id)).toEqual(rows.map((r) => r[0]));
    expect(docs[5149]).toEqual({
      id: "d5149",
      filename: "d5149.pdf",
      summary: "summary 5149",
      documentType: "invoice",
      archiveIds: ["a", "b"],
      uploadedAt: "2026-01-01T00:00:00Z",
      fileDate: "2025-12-31",
      expiryDate: null,
    });
  });

  it("stops after a full page followed by an empty one", async () => {
    const sent = answerPagesOf(
      Array.from({ length: 560 }, (_, i) => ({ id: `a${i}` })),
    );
    const client = new QueryClient();
    const query = sharedQueries.archiveSummaries();
    await client.fetchInfiniteQuery({ ...query, pages: 5 });
    const data = client.getQueryData(query.queryKey)!;
    expect([sent.length, rowsOfPages(data.pages).length]).toEqual([3, 560]);
  });

  it("keeps each row of the pages once, where it was first read", () => {
    // "b" was pushed to the second page by a row added between reads.
    const pages = [
      [{ id: "new" }, { id: "a" }, { id: "b" }],
      [{ id: "b" }, { id: "c" }],
    ];
    expect(rowsOfPages(pages).map((r) => r.id)).toEqual(["new", "a", "b", "c"]);
    expect(rowsOfPages(undefined)).toEqual([]);
  });

  it("puts the built-in templates before the stored ones", async () => {
    captureCommands(() => [{ id: "stored" }]);
    const data = await new QueryClient().fetchQuery(sharedQueries.templates());
    expect(data.map((t) => t.id)).toEqual([
      ...builtInTemplates.map((t) => t.id),
      "stored",
    ]);
  });

  it("retries a failed query once", async () => {
    let calls = 0;
    vi.stubGlobal("fetch", async () => {
      calls += 1;
      return new Response(JSON.stringify("database is locked"), {
        status: 400,
      });
    });
    const client = createQueryClient();
    const query = sharedQueries.reminders();
    await expect(client.fetchQuery({ ...query, retryDelay: 0 })).rejects.toBe(
      "database is locked",
    );
    expect(calls).toBe(2);
    expect(client.getDefaultOptions().queries?.staleTime).toBe(30_000);
  });
});

describe("busyInterval", () => {
  const busy = busyInterval<ProcessingJob[]>((jobs) =>
    jobs.some((j) => j.status === "queued" || j.status === "running"),
  );
  it.each([
    { name: "no data yet", data: undefined, want: 30_000 },
    { name: "idle", data: [{ status: "succeeded" }], want: 30_000 },
    {
      name: "a job running",
      data: [{ status: "succeeded" }, { status: "running" }],
      want: 3_000,
    },
  ])("$name", ({ data, want }) => {
    expect(busy({ state: { data: data as ProcessingJob[] | undefined } })).toBe(
      want,
    );
  });
});
