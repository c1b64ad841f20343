import { afterEach, describe, expect, it, vi } from "vitest";
import type { ChatEnd } from "../../core/ai/chatAnswer";
import type { ChatSourceCandidate } from "../../core/ai/retrieval";
import type { OllamaMessage } from "../../core/bridge/types";
import { testArchive } from "../../core/testing/testRecords";
import {
  answerQuestion,
  shownFromStored,
  storeExchange,
  UNREACHABLE_REPLY,
  type ChatStore,
  type ExchangeDeps,
  type ShownMessage,
} from "./chatExchange";

const candidate = (
  documentId: string,
  archiveId = "a1",
): ChatSourceCandidate => ({
  sourceId: `${documentId}:1`,
  documentId,
  archiveId,
  filename: `${documentId}.pdf`,
  archiveName: "Marie Dupont",
  excerpt: `excerpt ${documentId}`,
  score: 1,
  page: 2,
});

const marie = testArchive("a1", { name: "Marie Dupont" });

// A model that streams `tokens` and then ends as `end` says.
function harness(
  tokens: string[],
  end: ChatEnd,
  retrieved: ChatSourceCandidate[] | Error,
) {
  const sent: { model: string; messages: OllamaMessage[] }[] = [];
  const raws: string[] = [];
  const deps: ExchangeDeps = {
    retrieve: () =>
      retrieved instanceof Error
        ? Promise.reject(retrieved)
        : Promise.resolve(retrieved),
    stream: (model, messages, onToken) => {
      sent.push({ model, messages });
      const ended = Promise.resolve().then(() => {
        for (const token of tokens) onToken(token);
        return end;
      });
      return { ended, stop: () => undefined };
    },
    archives: () => [marie],
    now: () => "2026-03-10T10:00:00Z",
    newId: () => "m-new",
    log: () => undefined,
  };
  const steps = {
    onSources: vi.fn(),
    onRaw: (raw: string) => raws.push(raw),
    onStream: vi.fn(),
  };
  return { deps, steps, sent, raws };
}

const question = {
  text: "When does the permit expire?",
  shown: [] as ShownMessage[],
  scopeArchiveId: null,
  model: "qwen3:8b",
};

describe("answering a question", () => {
  it("shows the answer without its CITED line, with the cited source and a task", async () => {
    const h = harness(
      ["<think>hmm</think>", "It expires ", "2031-01-15.\n", "CITED: [2]"],
      { reason: "done" },
      [candidate("d1"), candidate("d2")],
    );
    const message = await answerQuestion(question, h.deps, h.steps);
    expect(h.steps.onSources).toHaveBeenCalledWith([
      expect.objectContaining({ sourceId: "d1:1", relevanceScore: 1, page: 2 }),
      expect.objectContaining({ sourceId: "d2:1" }),
    ]);
    expect(h.raws.at(-1)).toBe(
      "<think>hmm</think>It expires 2031-01-15.\nCITED: [2]",
    );
    expect(message).toEqual({
      id: "m-new",
      role: "assistant",
      content: "It expires 2031-01-15.",
      createdAt: "2026-03-10T10:00:00Z",
      sourceDocs: [
        expect.objectContaining({ documentId: "d2", excerpt: "excerpt d2" }),
      ],
      actions: [
        {
          kind: "create_task",
          archiveId: "a1",
          archiveName: "Marie Dupont",
          dueDate: "2031-01-15",
          title: "When does the permit expire?",
        },
      ],
    });
    expect(h.sent[0].messages[0].content).toContain(
      "[2] source_id=d2:1 | d2.pdf | Marie Dupont",
    );
  });

  it("answers without sources when retrieval fails", async () => {
    const h = harness(
      ["No idea.\nCITED: []"],
      { reason: "done" },
      new Error("sidecar down"),
    );
    const message = await answerQuestion(question, h.deps, h.steps);
    expect(h.steps.onSources).toHaveBeenCalledWith([]);
    expect(h.sent[0].messages[0].content).toMatch(
      /No relevant documents were found/,
    );
    expect(message.sourceDocs).toBeUndefined();
    expect(message.content).toBe("No idea.");
  });

  it.each([
    { name: "nothing came", tokens: [], want: UNREACHABLE_REPLY, cites: 0 },
    {
      name: "text came",
      tokens: ["Half an ans"],
      want: "Half an ans",
      cites: 0,
    },
    {
      name: "text with a CITED line came",
      tokens: ["Done.\nCITED: [1]"],
      want: "Done.",
      cites: 1,
    },
  ])("on a failure after $name keeps it", async ({ tokens, want, cites }) => {
    const h = harness(tokens, { reason: "error", message: "HTTP 500" }, [
      candidate("d1"),
    ]);
    const message = await answerQuestion(question, h.deps, h.steps);
    expect(message.content).toBe(want);
    expect(message.sourceDocs?.length ?? 0).toBe(cites);
    // Text that came is marked as cut short by the failure; the reply that
    // stands in for no text at all says itself what went wrong.
    expect(message.cutShort).toBe(tokens.length > 0 ? "HTTP 500" : undefined);
  });

  it("a stopped answer keeps its text, not marked as cut short", async () => {
    const h = harness(["Partial"], { reason: "stopped" }, []);
    const message = await answerQuestion(question, h.deps, h.steps);
    expect(message.content).toBe("Partial");
    expect(message).not.toHaveProperty("cutShort");
  });

  it("proposes no action when the cited sources come from two archives", async () => {
    const h = harness(
      ["Due 2031-01-15, mail new@x.fr\nCITED: [1, 2]"],
      { reason: "done" },
      [candidate("d1", "a1"), candidate("d2", "a2")],
    );
    const message = await answerQuestion(question, h.deps, h.steps);
    expect(message.sourceDocs).toHaveLength(2);
    expect(message.actions).toBeUndefined();
  });
});

describe("the task an answer proposes", () => {
  const savedZone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = savedZone;
  });

  // Each moment falls on another UTC date than the local one: a date that is
  // today for the user is still worth a task, yesterday's is not.
  it.each([
    ["America/Adak", "2026-12-16T00:23:00Z", "2026-12-15", "2026-12-15"],
    ["America/Adak", "2026-12-16T00:23:00Z", "2026-12-14", undefined],
    ["Pacific/Kiritimati", "2026-12-15T19:00:00Z", "2026-12-15", undefined],
    ["Pacific/Kiritimati", "2026-12-15T19:00:00Z", "2026-12-16", "2026-12-16"],
  ])(
    "in %s at %s, a date of %s gives a task due %s",
    async (zone, now, date, due) => {
      process.env.TZ = zone;
      const h = harness(
        [`Renew it by ${date}.\nCITED: [1]`],
        { reason: "done" },
        [candidate("d1")],
      );
      h.deps.now = () => now;
      const message = await answerQuestion(question, h.deps, h.steps);
      const task = message.actions?.find((a) => a.kind === "create_task");
      expect(task?.dueDate).toBe(due);
    },
  );
});

function fakeStore() {
  const calls: unknown[][] = [];
  const store: ChatStore = {
    createConversation: async (...args) => {
      calls.push(["create", ...args]);
      return {
        id: "c1",
        title: args[0],
        scopeKind: args[1],
        scopeArchiveIds: args[2],
        model: args[3] ?? null,
        createdAt: "",
        updatedAt: "",
      };
    },
    appendMessage: async (...args) => {
      calls.push(["append", ...args]);
      return {
        id: "m",
        conversationId: args[0],
        role: args[1] as "user",
        content: args[2],
        sources: args[3] ?? null,
        createdAt: "",
      };
    },
  };
  return { store, calls };
}

const answer: ShownMessage = {
  id: "m2",
  role: "assistant",
  content: "It expires.",
  createdAt: "",
  sourceDocs: [
    {
      sourceId: "d1:1",
      documentId: "d1",
      archiveId: "a1",
      filename: "d1.pdf",
      archiveName: "Marie",
      relevanceScore: 1,
      excerpt: "x",
    },
  ],
};

describe("storing an exchange", () => {
  it("creates the conversation titled by the question's first 40 characters", async () => {
    const { store, calls } = fakeStore();
    const text = `${"q".repeat(39)}😀 rest of the question`;
    const id = await storeExchange(store, {
      ephemeral: false,
      conversationId: null,
      question: text,
      answer,
      scopeArchiveId: "a1",
      model: "qwen3:8b",
    });
    expect(id).toBe("c1");
    expect(calls).toEqual([
      ["create", `${"q".repeat(39)}😀`, "archives", ["a1"], "qwen3:8b"],
      ["append", "c1", "user", text],
      ["append", "c1", "assistant", "It expires.", answer.sourceDocs],
    ]);
  });

  it("appends to the active conversation; an answer without sources sends none", async () => {
    const { store, calls } = fakeStore();
    await storeExchange(store, {
      ephemeral: false,
      conversationId: "c9",
      question: "q",
      answer: { ...answer, sourceDocs: undefined },
      scopeArchiveId: null,
      model: "m",
    });
    expect(calls).toEqual([
      ["append", "c9", "user", "q"],
      ["append", "c9", "assistant", "It expires.", undefined],
    ]);
  });

  it("keeps an answer's cut with it, and shows it again from the store", async () => {
    const { store, calls } = fakeStore();
    const cut = { ...answer, cutShort: "model runner stopped" };
    await storeExchange(store, {
      ephemeral: false,
      conversationId: "c9",
      question: "q",
      answer: cut,
      scopeArchiveId: null,
      model: "m",
    });
    const [, , role, content, sources] = calls[1];
    const stored = {
      id: "m2",
      conversationId: "c9",
      role: role as "assistant",
      content: content as string,
      sources: JSON.parse(JSON.stringify(sources)),
      createdAt: "",
    };
    expect(shownFromStored(stored)).toEqual(cut);
    expect(shownFromStored({ ...stored, sources: null })).toEqual({
      ...answer,
      sourceDocs: undefined,
    });
  });

  it("stores nothing in an ephemeral chat", async () => {
    const { store, calls } = fakeStore();
    const id = await storeExchange(store, {
      ephemeral: true,
      conversationId: null,
      question: "q",
      answer,
      scopeArchiveId: null,
      model: "m",
    });
    expect(id).toBeNull();
    expect(calls).toEqual([]);
  });
});
