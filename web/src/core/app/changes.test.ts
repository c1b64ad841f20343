import { QueryClient, type QueryKey } from "@tanstack/react-query";
import { describe, expect, it } from "vitest";
import { sharedChanges, type ChangeOps, type SharedChanges } from "./changes";
import { queryKeys } from "./queries";

const CACHED: QueryKey[] = [
  ["activity", "a1"],
  ["reminders"],
  // An archive's Tasks tab: whatever changes reminders refreshes it too.
  queryKeys.archiveReminders("a1"),
  ["tasks-due-count"],
  ["processing-jobs"],
  ["inbox-docs"],
  ["notifications"],
  ["notifications", "unread-count"],
  ["archives"],
  ["archives", "a1"],
  ["archives", "a2"],
  ["archive-summaries"],
  ["documents", "a1"],
  ["documents", "a2"],
  ["documents", "all"],
  ["documents", "report-items"],
  ["templates"],
  ["required-doc-overrides", "a1"],
  ["required-doc-overrides", "all"],
  ["saved-views", "search"],
  ["saved-views", "timeline"],
  ["relations"],
  ["trash"],
];

function cachedClient(): QueryClient {
  const client = new QueryClient();
  for (const key of CACHED) client.setQueryData(key, []);
  return client;
}

function refreshed(client: QueryClient): string[] {
  return client
    .getQueryCache()
    .findAll()
    .filter((q) => q.state.isInvalidated)
    .map((q) => JSON.stringify(q.queryKey))
    .sort();
}

function fakeOps(storageRoot: string, failing?: string) {
  const log: string[] = [];
  const step =
    (name: string, answer: unknown = null) =>
    async (...args: unknown[]) => {
      log.push(`${name} ${JSON.stringify(args)}`);
      if (name === failing) throw "refused";
      return answer;
    };
  const ops: ChangeOps = {
    reminders: {
      list: step("list_reminders", []),
      create: step("create_reminder", "r-new"),
      update: step("update_reminder"),
      accept: step("accept_reminder"),
      reject: step("reject_reminder"),
      remove: step("delete_reminder"),
      complete: step("complete_reminder"),
      snooze: step("snooze_reminder"),
      dismiss: step("dismiss_reminder"),
      dueTaskCount: step("count_due_tasks", 0),
    } as ChangeOps["reminders"],
    notifications: {
      markRead: step("mark_notification_read"),
      markAllRead: step("mark_all_notifications_read"),
    } as ChangeOps["notifications"],
    archives: {
      setPinned: step("set_archive_pinned"),
      create: step("create_archive"),
      update: step("update_archive"),
      delete: step("trash_archive", ["d1", "d2"]),
    } as ChangeOps["archives"],
    documents: {
      ingest: step("ingest_file"),
      delete: step("trash_document"),
    } as ChangeOps["documents"],
    templates: {
      create: step("create_template"),
      delete: step("delete_template"),
    } as ChangeOps["templates"],
    overrides: {
      set: step("set_required_doc_override"),
      clear: step("clear_required_doc_override"),
    } as ChangeOps["overrides"],
    savedViews: {
      create: step("create_saved_view"),
      delete: step("delete_saved_view"),
    } as ChangeOps["savedViews"],
    logActivity: (entry) =>
      void log.push(`log_activity ${JSON.stringify(entry)}`),
    vectorDelete: step("/vector/delete") as ChangeOps["vectorDelete"],
    storageRoot: () => storageRoot,
    sidecarPort: () => 8765,
  };
  return { ops, log };
}

const REMINDER_KEYS = [
  '["reminders"]',
  '["reminders","archive","a1"]',
  '["tasks-due-count"]',
];

// What moving an archive to the trash refreshes, with a storage root or without.
const AFTER_ARCHIVE_TRASHED = [
  '["archive-summaries"]',
  '["archives","a1"]',
  '["archives","a2"]',
  '["archives"]',
  '["documents","a1"]',
  '["documents","a2"]',
  '["documents","all"]',
  '["documents","report-items"]',
  '["relations"]',
  '["reminders"]',
  '["reminders","archive","a1"]',
  '["trash"]',
];

const cases: {
  name: string;
  run: (c: SharedChanges) => Promise<unknown>;
  refreshes: string[];
  steps: string[];
  storageRoot?: string;
}[] = [
  {
    name: "create a reminder",
    run: (c) =>
      c.createReminder({
        archiveId: "a1",
        reminderType: "custom",
        title: "T",
        dueDate: "2024-07-01",
      }),
    refreshes: REMINDER_KEYS,
    steps: [
      'create_reminder [{"archiveId":"a1","reminderType":"custom","title":"T","dueDate":"2024-07-01"}]',
    ],
  },
  {
    name: "accept a reminder",
    run: (c) => c.acceptReminder("r1"),
    refreshes: REMINDER_KEYS,
    steps: ['accept_reminder ["r1"]'],
  },
  {
    name: "reject a reminder",
    run: (c) => c.rejectReminder("r1"),
    refreshes: REMINDER_KEYS,
    steps: [
      'reject_reminder ["r1"]',
      'log_activity {"kind":"suggestion_rejected"}',
    ],
  },
  {
    name: "complete a reminder",
    run: (c) => c.completeReminder("r1"),
    refreshes: REMINDER_KEYS,
    steps: [
      'complete_reminder ["r1"]',
      'log_activity {"kind":"task_completed"}',
    ],
  },
  {
    name: "dismiss a reminder",
    run: (c) => c.dismissReminder("r1", "handled"),
    refreshes: REMINDER_KEYS,
    steps: [
      'dismiss_reminder ["r1","handled"]',
      'log_activity {"kind":"task_dismissed"}',
    ],
  },
  {
    name: "snooze a reminder",
    run: (c) => c.snoozeReminder("r1", "2024-07-02"),
    refreshes: REMINDER_KEYS,
    steps: ['snooze_reminder ["r1","2024-07-02"]'],
  },
  {
    name: "mark all notifications read",
    run: (c) => c.markAllNotificationsRead(),
    refreshes: ['["notifications","unread-count"]', '["notifications"]'],
    steps: ["mark_all_notifications_read []"],
  },
  {
    name: "pin an archive",
    run: (c) => c.setArchivePinned("a1", true),
    refreshes: ['["archive-summaries"]'],
    steps: ['set_archive_pinned ["a1",true]'],
  },
  {
    name: "create an archive",
    run: (c) => c.createArchive({ name: "Acme", type: "company" }),
    refreshes: [
      '["archive-summaries"]',
      '["archives","a1"]',
      '["archives","a2"]',
      '["archives"]',
    ],
    steps: ['create_archive [{"name":"Acme","type":"company"}]'],
  },
  {
    name: "move an archive to the trash with a storage root",
    run: (c) => c.trashArchive("a1"),
    storageRoot: "/docs",
    refreshes: AFTER_ARCHIVE_TRASHED,
    steps: [
      'trash_archive ["a1"]',
      '/vector/delete [8765,"d1","/docs/.vectors"]',
      '/vector/delete [8765,"d2","/docs/.vectors"]',
      'log_activity {"kind":"archive_trashed","archiveId":"a1"}',
    ],
  },
  {
    name: "move an archive to the trash without a storage root",
    run: (c) => c.trashArchive("a1"),
    storageRoot: "",
    refreshes: AFTER_ARCHIVE_TRASHED,
    steps: [
      'trash_archive ["a1"]',
      'log_activity {"kind":"archive_trashed","archiveId":"a1"}',
    ],
  },
  {
    name: "import a file into an archive",
    run: (c) => c.importFile({ archiveId: "a2", sourcePath: "/tmp/x.pdf" }),
    storageRoot: "/docs",
    refreshes: ['["documents","a2"]'],
    steps: [
      'ingest_file [{"archiveId":"a2","sourcePath":"/tmp/x.pdf"},"/docs"]',
    ],
  },
  {
    name: "move a document to the trash",
    run: (c) => c.trashDocument("d1", "a1"),
    storageRoot: "/docs",
    refreshes: [
      '["archive-summaries"]',
      '["documents","a1"]',
      '["documents","a2"]',
      '["documents","all"]',
      '["documents","report-items"]',
      '["inbox-docs"]',
      '["trash"]',
    ],
    steps: [
      '/vector/delete [8765,"d1","/docs/.vectors"]',
      'trash_document ["d1"]',
    ],
  },
  {
    name: "create a template",
    run: (c) =>
      c.createTemplate({
        name: "T",
        type: "person",
        fields: [],
        requiredDocuments: [],
      }),
    refreshes: ['["templates"]'],
    steps: [
      'create_template [{"name":"T","type":"person","fields":[],"requiredDocuments":[]}]',
    ],
  },
  {
    name: "clear a required-document override",
    run: (c) => c.clearRequiredDocOverride("a1", "passport"),
    refreshes: [
      '["required-doc-overrides","a1"]',
      '["required-doc-overrides","all"]',
    ],
    steps: ['clear_required_doc_override ["a1","passport"]'],
  },
  {
    name: "delete a saved view",
    run: (c) => c.deleteSavedView("v1", "timeline"),
    refreshes: ['["saved-views","timeline"]'],
    steps: ['delete_saved_view ["v1"]'],
  },
];

describe("shared changes", () => {
  it.each(cases)("$name", async ({ run, refreshes, steps, storageRoot }) => {
    const client = cachedClient();
    const { ops, log } = fakeOps(storageRoot ?? "");
    await run(sharedChanges(client, ops));
    expect(log).toEqual(steps);
    expect(refreshed(client)).toEqual([...refreshes].sort());
  });

  it("refreshes nothing and logs no activity when the command fails", async () => {
    const client = cachedClient();
    const { ops, log } = fakeOps("/docs", "complete_reminder");
    await expect(
      sharedChanges(client, ops).completeReminder("r1"),
    ).rejects.toBe("refused");
    expect(log).toEqual(['complete_reminder ["r1"]']);
    expect(refreshed(client)).toEqual([]);
  });

  it("answers the trashed document ids of an archive", async () => {
    const { ops } = fakeOps("");
    expect(await sharedChanges(cachedClient(), ops).trashArchive("a1")).toEqual(
      ["d1", "d2"],
    );
  });
});
