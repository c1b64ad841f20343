import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it, vi } from "vitest";
import * as api from "./api";

// What the program's command table declares: per command, its arguments and
// whether each is required.
function declaredCommands(): Map<string, Map<string, boolean>> {
  const path = fileURLToPath(
    new URL("../../../../src/app/command_table.cpp", import.meta.url),
  );
  const source = readFileSync(path, "utf8");
  const rows = [...source.matchAll(/\{"(\w+)", Mode::k\w+,\s*(\w+)?/g)];
  const table = new Map<string, Map<string, boolean>>();
  rows.forEach((row, i) => {
    const [, name, helper] = row;
    let body = source.slice(row.index, rows[i + 1]?.index ?? source.length);
    if (helper && helper !== "") {
      const at = source.indexOf(`OrderedJson ${helper}(`);
      body = source.slice(at, source.indexOf("\n}\n", at));
    }
    const args = new Map<string, boolean>();
    for (const m of body.matchAll(
      /a\.(required|optional_or|optional)<.+?>\("(\w+)"/g,
    ))
      args.set(m[2], m[1] === "required");
    // Arguments that hold JSON as text are read through their own helpers.
    for (const m of body.matchAll(/(required|optional)_json_text\(a, "(\w+)"/g))
      args.set(m[2], m[1] === "required");
    table.set(name, args);
  });
  return table;
}

interface Sent {
  command: string;
  args: Record<string, unknown>;
}

function capture(): Sent[] {
  const sent: Sent[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    sent.push({
      command: decodeURIComponent(url.replace("/ipc/", "")),
      args: JSON.parse(String(init.body)),
    });
    return new Response("null", { status: 200 });
  });
  return sent;
}

afterEach(() => vi.unstubAllGlobals());

const calls: { name: string; run: () => Promise<unknown>; want: Sent }[] = [
  {
    name: "summaries without paging leave the command's defaults",
    run: () => api.archivesApi.summaries(),
    want: { command: "list_archive_summaries", args: {} },
  },
  {
    name: "purge an archive",
    run: () => api.archivesApi.purge("a1", "/docs"),
    want: {
      command: "purge_archive",
      args: { id: "a1", storageRoot: "/docs" },
    },
  },
  {
    name: "a completion without time-out leaves the command's default",
    run: () =>
      api.aiApi.complete("qwen3:8b", [{ role: "user", content: "Hi" }]),
    want: {
      command: "ollama_complete",
      args: { model: "qwen3:8b", messages: [{ role: "user", content: "Hi" }] },
    },
  },
  {
    name: "a completion with a time-out",
    run: () => api.aiApi.complete("m", [], 90),
    want: {
      command: "ollama_complete",
      args: { model: "m", messages: [], timeoutSecs: 90 },
    },
  },
  {
    name: "a streamed chat",
    run: () => api.aiApi.chat("m", [{ role: "system", content: "Be brief." }]),
    want: {
      command: "ollama_chat",
      args: {
        model: "m",
        messages: [{ role: "system", content: "Be brief." }],
      },
    },
  },
  {
    name: "stop the chat",
    run: () => api.aiApi.abortChat(),
    want: { command: "abort_ollama_chat", args: {} },
  },
  {
    name: "unlock without a key sends null",
    run: () => api.cryptoApi.unlock(),
    want: { command: "unlock_database", args: { key: null } },
  },
  {
    name: "setup encryption",
    run: () => api.cryptoApi.setupEncryption("KSTV-1", false),
    want: {
      command: "setup_encryption",
      args: { key: "KSTV-1", remember: false },
    },
  },
  {
    name: "a conversation without a model sends null",
    run: () => api.chatApi.createConversation("Hi", "everything", []),
    want: {
      command: "create_chat_conversation",
      args: {
        title: "Hi",
        scopeKind: "everything",
        scopeArchiveIds: [],
        model: null,
      },
    },
  },
  {
    name: "a message without sources sends null",
    run: () => api.chatApi.appendMessage("c1", "user", "hello"),
    want: {
      command: "append_chat_message",
      args: {
        conversationId: "c1",
        role: "user",
        content: "hello",
        sources: null,
      },
    },
  },
  {
    name: "activity detail travels as JSON text",
    run: () =>
      api.activityApi.log({
        archiveId: "a1",
        kind: "export",
        detail: { files: 2 },
      }),
    want: {
      command: "log_activity",
      args: { archiveId: "a1", kind: "export", detail: '{"files":2}' },
    },
  },
  {
    name: "activity without detail leaves it out",
    run: () => api.activityApi.log({ kind: "task_completed" }),
    want: { command: "log_activity", args: { kind: "task_completed" } },
  },
  {
    name: "a reminder with the caller's keys",
    run: () =>
      api.remindersApi.create({
        archiveId: "a1",
        reminderType: "expiry",
        title: "Passport",
        dueDate: "2025-01-01",
        suggested: true,
      }),
    want: {
      command: "create_reminder",
      args: {
        archiveId: "a1",
        reminderType: "expiry",
        title: "Passport",
        dueDate: "2025-01-01",
        suggested: true,
      },
    },
  },
  {
    name: "update a reminder without notes",
    run: () => api.remindersApi.update("r1", "T", "2025-01-01"),
    want: {
      command: "update_reminder",
      args: { id: "r1", title: "T", dueDate: "2025-01-01" },
    },
  },
  {
    name: "classification with the summary only",
    run: () =>
      api.documentsApi.updateClassification("d1", undefined, "A letter"),
    want: {
      command: "update_document_classification",
      args: { id: "d1", summary: "A letter" },
    },
  },
  {
    name: "OCR update",
    run: () =>
      api.documentsApi.updateOcrStatus({
        id: "d1",
        status: "done",
        text: "t",
        pageOffsets: "[0]",
      }),
    want: {
      command: "update_document_ocr",
      args: { id: "d1", status: "done", text: "t", pageOffsets: "[0]" },
    },
  },
  {
    name: "import into an archive",
    run: () =>
      api.documentsApi.ingest(
        { archiveId: "a1", sourcePath: "/tmp/x.pdf" },
        "/docs",
      ),
    want: {
      command: "ingest_file",
      args: {
        payload: { archiveId: "a1", sourcePath: "/tmp/x.pdf" },
        storageRoot: "/docs",
      },
    },
  },
  {
    name: "conflict decision",
    run: () =>
      api.conflictsApi.resolve({
        archiveId: "a1",
        signature: "s",
        fieldType: "email",
        decision: "use_this",
        chosenValue: "x@y",
      }),
    want: {
      command: "resolve_conflict",
      args: {
        archiveId: "a1",
        signature: "s",
        fieldType: "email",
        decision: "use_this",
        chosenValue: "x@y",
      },
    },
  },
  {
    name: "a notification with the caller's keys",
    run: () =>
      api.notificationsApi.create({
        kind: "system",
        title: "Hi",
        dedupeKey: "k",
      }),
    want: {
      command: "create_notification",
      args: { kind: "system", title: "Hi", dedupeKey: "k" },
    },
  },
  {
    name: "required-document override",
    run: () => api.overridesApi.set("a1", "passport", "na", "not needed"),
    want: {
      command: "set_required_doc_override",
      args: {
        archiveId: "a1",
        docKey: "passport",
        status: "na",
        reason: "not needed",
      },
    },
  },
  {
    name: "all activity of a kind",
    run: () => api.activityApi.listAll("export", 20, 40),
    want: {
      command: "list_all_activity",
      args: { kind: "export", limit: 20, offset: 40 },
    },
  },
  {
    name: "snooze",
    run: () => api.remindersApi.snooze("r1", "2024-08-01"),
    want: {
      command: "snooze_reminder",
      args: { id: "r1", snoozedUntil: "2024-08-01" },
    },
  },
  {
    name: "custom document type",
    run: () => api.docTypesApi.upsert("visa", '{"en":"Visa"}'),
    want: {
      command: "upsert_custom_doc_type",
      args: { key: "visa", labels: '{"en":"Visa"}' },
    },
  },
  {
    name: "inbox intake",
    run: () => api.inboxApi.ingest("/tmp/a.pdf", "/docs"),
    want: {
      command: "ingest_inbox_file",
      args: { sourcePath: "/tmp/a.pdf", storageRoot: "/docs" },
    },
  },
  {
    name: "jobs with a limit",
    run: () => api.jobsApi.list(undefined, 200),
    want: { command: "list_processing_jobs", args: { limit: 200 } },
  },
];

describe("command groups", () => {
  it.each(calls)("$name", async ({ run, want }) => {
    const sent = capture();
    await run();
    expect(sent).toEqual([want]);
  });
});

describe("command groups against the program's command table", () => {
  const table = declaredCommands();

  it("reads the table", () => {
    expect(table.get("update_reminder")).toEqual(
      new Map([
        ["id", true],
        ["title", true],
        ["dueDate", true],
        ["notes", false],
      ]),
    );
  });

  it.each(calls.filter((c) => table.has(c.want.command)))(
    "$want.command sends only declared arguments and every required one",
    async ({ run }) => {
      const sent = capture();
      await run();
      const declared = table.get(sent[0].command)!;
      const keys = Object.keys(sent[0].args);
      expect(keys.filter((k) => !declared.has(k))).toEqual([]);
      const required = [...declared].filter(([, req]) => req).map(([k]) => k);
      expect(required.filter((k) => !keys.includes(k))).toEqual([]);
    },
  );
});

// Commands of later intake, chat, backup and sharing work, which the
// program's table does not hold yet.
const ARRIVING_LATER = new Set([
  "ingest_inbox_file",
  "list_inbox_documents",
  "assign_inbox_document",
  "create_processing_job",
  "list_processing_jobs",
  "get_processing_job",
  "update_processing_job",
  "list_chat_conversations",
  "create_chat_conversation",
  "rename_chat_conversation",
  "update_chat_conversation_scope",
  "delete_chat_conversation",
  "list_chat_messages",
  "append_chat_message",
  "check_ollama",
  "ollama_complete",
  "ollama_chat",
  "get_rag_context",
  "process_file_ocr",
  "process_file_parse",
  "create_backup",
  "verify_backup",
  "restore_backup",
  "get_last_backup_at",
  "get_recovery_key",
  "encryption_status",
  "start_lan_server",
  "stop_lan_server",
  "export_archive",
]);

describe("command names", () => {
  it("every command the groups send is in the program's table or arriving later", () => {
    const table = declaredCommands();
    const source = readFileSync(
      fileURLToPath(new URL("./api.ts", import.meta.url)),
      "utf8",
    );
    const used = [...source.matchAll(/call<[^(]*>\("(\w+)"/g)].map((m) => m[1]);
    expect(used).toContain("unlock_database"); // the pattern reads the file
    expect(
      used.filter((name) => !table.has(name) && !ARRIVING_LATER.has(name)),
    ).toEqual([]);
  });
});

describe("compact", () => {
  it("drops undefined but keeps null, false and 0", () => {
    expect(
      api.compact({ a: undefined, b: null, c: false, d: 0, e: "" }),
    ).toEqual({
      b: null,
      c: false,
      d: 0,
      e: "",
    });
  });
});
