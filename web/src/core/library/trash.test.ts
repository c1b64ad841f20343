import { QueryClient, type QueryKey } from "@tanstack/react-query";
import { describe, expect, it } from "vitest";
import type { TrashStats } from "../bridge/types";
import { queryKeys } from "../app/queries";
import { trashActions, trashEach, type TrashOps } from "./trash";

const CACHED: QueryKey[] = [
  ["trash", "documents"],
  ["trash", "archives"],
  ["trash", "stats"],
  ["archives"],
  ["archive-summaries"],
  ["documents", "all"],
  ["documents", "a1"],
  ["reminders"],
  queryKeys.archiveReminders("a1"),
  ["relations"],
  ["inbox-docs"],
  ["templates"],
  ["tasks-due-count"],
];
const UNTOUCHED = ['["tasks-due-count"]', '["templates"]'];

function setUp({
  failing,
  reindexFails = false,
  left = { documentCount: 0, archiveCount: 0, totalBytes: 0 },
}: {
  failing?: string;
  reindexFails?: boolean;
  left?: TrashStats;
} = {}) {
  const log: string[] = [];
  const client = new QueryClient();
  for (const key of CACHED) client.setQueryData(key, []);
  const step =
    <T = null>(name: string, answer: T = null as T) =>
    async (...args: unknown[]): Promise<T> => {
      log.push(`${name} ${JSON.stringify(args)}`);
      if (name === failing) throw "refused";
      return answer;
    };
  const ops: TrashOps = {
    documents: {
      restore: step("restore_document"),
      purge: step("purge_document"),
    },
    archives: {
      restore: step("restore_archive", ["d1", "d2"]),
      purge: step("purge_archive"),
    },
    trash: {
      empty: step("empty_trash", 3),
      stats: step("get_trash_stats", left),
    },
    reindex: async (id, port) => {
      log.push(`reindex ${id} ${port}`);
      if (reindexFails) throw new Error("sidecar down");
    },
    logActivity: (entry) => log.push(`activity ${JSON.stringify(entry)}`),
    storageRoot: () => "/lib",
    sidecarPort: () => 8765,
  };
  const refreshed = () =>
    client
      .getQueryCache()
      .findAll()
      .filter((q) => q.state.isInvalidated)
      .map((q) => JSON.stringify(q.queryKey));
  return { log, actions: trashActions(client, ops), refreshed };
}

describe("trash actions", () => {
  it.each([
    {
      name: "restoring a document re-indexes it",
      run: (a: ReturnType<typeof trashActions>) => a.restoreDocument("d1"),
      log: [
        'restore_document ["d1"]',
        "reindex d1 8765",
        'activity {"kind":"file_restored","documentId":"d1"}',
      ],
    },
    {
      name: "purging a document names the storage root",
      run: (a: ReturnType<typeof trashActions>) => a.purgeDocument("d1"),
      log: [
        'purge_document ["d1","/lib"]',
        'activity {"kind":"file_purged","documentId":"d1"}',
      ],
    },
    {
      name: "restoring an archive re-indexes every document it brought back",
      run: (a: ReturnType<typeof trashActions>) => a.restoreArchive("a1"),
      log: [
        'restore_archive ["a1"]',
        "reindex d1 8765",
        "reindex d2 8765",
        'activity {"kind":"archive_restored","archiveId":"a1"}',
      ],
    },
    {
      name: "purging an archive",
      run: (a: ReturnType<typeof trashActions>) => a.purgeArchive("a1"),
      log: [
        'purge_archive ["a1","/lib"]',
        'activity {"kind":"archive_purged","archiveId":"a1"}',
      ],
    },
    {
      name: "emptying the trash leaves no activity",
      run: (a: ReturnType<typeof trashActions>) => a.emptyTrash(),
      log: ['empty_trash ["/lib"]', "get_trash_stats []"],
    },
  ])("$name, then refreshes every list", async ({ run, log }) => {
    const s = setUp();
    await run(s.actions);
    expect(s.log).toEqual(log);
    const refreshed = s.refreshed();
    expect(refreshed).toHaveLength(CACHED.length - UNTOUCHED.length);
    for (const key of UNTOUCHED) expect(refreshed).not.toContain(key);
  });

  it.each([
    { name: "an emptied trash", left: [0, 0], want: 0 },
    { name: "a document that stayed", left: [1, 0], want: 1 },
    { name: "documents and an archive that stayed", left: [2, 1], want: 3 },
  ])("emptying answers what is left: $name", async ({ left, want }) => {
    const [documentCount, archiveCount] = left;
    const s = setUp({ left: { documentCount, archiveCount, totalBytes: 9 } });
    await expect(s.actions.emptyTrash()).resolves.toBe(want);
  });

  it("a failed re-index still restores, logs and refreshes", async () => {
    const s = setUp({ reindexFails: true });
    await s.actions.restoreArchive("a1");
    expect(s.log.at(-1)).toContain("archive_restored");
    expect(s.refreshed()).toContain('["trash","documents"]');
  });

  it("a refused command re-indexes nothing, logs nothing and refreshes nothing", async () => {
    const s = setUp({ failing: "restore_document" });
    await expect(s.actions.restoreDocument("d1")).rejects.toBe("refused");
    expect(s.log).toEqual(['restore_document ["d1"]']);
    expect(s.refreshed()).toEqual([]);
  });
});

describe("moving a selection to the trash", () => {
  it("goes on past a failure and counts only what went, in order", async () => {
    const tried: string[] = [];
    const moved = await trashEach(["a", "b", "c"], async (id) => {
      tried.push(id);
      if (id === "b") throw new Error("This document is open elsewhere");
    });
    expect(tried).toEqual(["a", "b", "c"]);
    expect(moved).toBe(2);
  });
});
