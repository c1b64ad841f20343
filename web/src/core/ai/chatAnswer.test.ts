import { describe, expect, it } from "vitest";
import { createCommandGroups } from "../bridge/api";
import { createAiRequestQueue } from "./aiQueue";
import { createChatStreamer, type ChatEnd } from "./chatAnswer";
import type { EventHandler } from "../bridge/transport";
import { fakeProgram, type FakeAnswer } from "../testing/fakeInvoke";
import type { OllamaMessage } from "../bridge/types";

// The program's events, sent when the test says so.
function eventBus() {
  const handlers = new Map<string, Set<EventHandler>>();
  return {
    listen<T>(event: string, handler: EventHandler<T>) {
      const set = handlers.get(event) ?? new Set();
      set.add(handler as EventHandler);
      handlers.set(event, set);
      return () => void set.delete(handler as EventHandler);
    },
    emit(event: string, payload: unknown = {}) {
      for (const handler of [...(handlers.get(event) ?? [])])
        handler({ event, payload });
    },
    count: () => [...handlers.values()].reduce((n, s) => n + s.size, 0),
  };
}

// A chat request that ends only when the test says so.
function pendingRequests() {
  const ends: { resolve(): void; reject(text: string): void }[] = [];
  const answer: FakeAnswer = () =>
    new Promise((resolve, reject) =>
      ends.push({ resolve: () => resolve(null), reject }),
    );
  return { ends, answer };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function setUp(
  chat: FakeAnswer,
  later?: (run: () => void, ms: number) => void,
) {
  const program = fakeProgram({
    ollama_chat: chat,
    abort_ollama_chat: { value: null },
  });
  const bus = eventBus();
  const queue = createAiRequestQueue();
  const stream = createChatStreamer({
    api: createCommandGroups(program.invoke),
    submit: queue.submit,
    listen: bus.listen,
    eventsReady: async () => undefined,
    log: () => undefined,
    later,
  });
  const messages: OllamaMessage[] = [
    { role: "user", content: "When does it expire?" },
  ];
  // Classification work that waits behind the chat.
  const classification = () => {
    const state = { ran: false };
    void queue.submit("classification", "normal", async () => {
      state.ran = true;
    });
    return state;
  };
  return { program, bus, queue, stream, messages, classification };
}

describe("streamed chat answer", () => {
  it.each<{
    name: string;
    end: (bus: ReturnType<typeof eventBus>) => void;
    want: ChatEnd;
  }>([
    {
      name: "the done event",
      end: (bus) => bus.emit("ollama-done"),
      want: { reason: "done" },
    },
    {
      name: "the error event",
      end: (bus) =>
        bus.emit("ollama-error", {
          message: "Ollama responded with HTTP 404 Not Found",
        }),
      want: {
        reason: "error",
        message: "Ollama responded with HTTP 404 Not Found",
      },
    },
  ])("ends with $name and gives the queue back", async ({ end, want }) => {
    const requests = pendingRequests();
    const s = setUp(requests.answer);
    const tokens: string[] = [];
    const answer = s.stream("qwen3:8b", s.messages, (t) => tokens.push(t));
    const waiting = s.classification();
    await flush();
    s.bus.emit("ollama-token", { content: "In " });
    s.bus.emit("ollama-token", { content: "2031." });
    end(s.bus);
    expect(await answer.ended).toEqual(want);
    await flush();
    expect(waiting.ran).toBe(true);
    expect(tokens).toEqual(["In ", "2031."]);
    expect(s.bus.count()).toBe(0);
    expect(s.program.argsOf("ollama_chat")).toEqual([
      { model: "qwen3:8b", messages: s.messages },
    ]);
  });

  it("ends with the failure of a rejected request that sent no event", async () => {
    const s = setUp({ error: "missing argument: messages" });
    const waiting = s.classification();
    const answer = s.stream("m", s.messages, () => undefined);
    expect(await answer.ended).toEqual({
      reason: "error",
      message: "missing argument: messages",
    });
    await s.queue.idle();
    expect(waiting.ran).toBe(true);
  });

  it("stops a stalled answer at once and frees the queue for document work", async () => {
    const requests = pendingRequests();
    const s = setUp(requests.answer);
    const tokens: string[] = [];
    const answer = s.stream("m", s.messages, (t) => tokens.push(t));
    await flush();
    s.bus.emit("ollama-token", { content: "Part" });
    const waiting = s.classification();
    answer.stop();
    expect(await answer.ended).toEqual({ reason: "stopped" });
    expect(s.program.commands()).toEqual(["ollama_chat", "abort_ollama_chat"]);
    await flush();
    expect(waiting.ran).toBe(true);
    // A late token of the stopped request is not part of the answer.
    s.bus.emit("ollama-token", { content: "ial" });
    expect(tokens).toEqual(["Part"]);
    expect(requests.ends).toHaveLength(1);
  });

  it("never sends a request stopped while it waited for its turn", async () => {
    const s = setUp({ value: null });
    let release!: () => void;
    void s.queue.submit(
      "summary",
      "normal",
      () => new Promise<void>((r) => (release = r)),
    );
    const answer = s.stream("m", s.messages, () => undefined);
    answer.stop();
    release();
    await s.queue.idle();
    expect(await answer.ended).toEqual({ reason: "stopped" });
    expect(s.program.commands()).toEqual(["abort_ollama_chat"]);
  });

  it("gives the queue back when the program reports the stream over, before its last event", async () => {
    const requests = pendingRequests();
    const s = setUp(requests.answer);
    let ended = false;
    const answer = s.stream("m", s.messages, () => undefined);
    void answer.ended.then(() => (ended = true));
    await flush();
    const waiting = s.classification();
    requests.ends[0].resolve();
    await flush();
    expect(waiting.ran).toBe(true);
    expect(ended).toBe(false);
    s.bus.emit("ollama-done");
    expect(await answer.ended).toEqual({ reason: "done" });
  });

  it("lets the next answer listen only once a stopped request is over, without holding the queue", async () => {
    const requests = pendingRequests();
    const s = setUp(requests.answer);
    const first = s.stream("m", s.messages, () => undefined);
    await flush();
    first.stop();
    const tokens: string[] = [];
    const second = s.stream("m", s.messages, (t) => tokens.push(t));
    await flush();
    expect(s.program.argsOf("ollama_chat")).toHaveLength(1);
    // The stopped request closes with its own events, which are not the
    // second answer's.
    s.bus.emit("ollama-token", { content: "old" });
    s.bus.emit("ollama-done");
    const waiting = s.classification();
    await flush();
    expect(waiting.ran).toBe(true);
    requests.ends[0].resolve();
    await flush();
    expect(s.program.argsOf("ollama_chat")).toHaveLength(2);
    s.bus.emit("ollama-token", { content: "new" });
    s.bus.emit("ollama-done");
    expect(await second.ended).toEqual({ reason: "done" });
    expect(tokens).toEqual(["new"]);
  });

  it("ends with the text that came when the closing event is lost", async () => {
    const requests = pendingRequests();
    const timers: { run: () => void; ms: number }[] = [];
    const s = setUp(requests.answer, (run, ms) => timers.push({ run, ms }));
    const tokens: string[] = [];
    const answer = s.stream("qwen3:8b", s.messages, (t) => tokens.push(t));
    await flush();
    s.bus.emit("ollama-token", { content: "Partial" });
    requests.ends[0].resolve();
    await flush();
    expect(timers.map((t) => t.ms)).toEqual([3000]);
    let ended: ChatEnd | undefined;
    void answer.ended.then((end) => (ended = end));
    await flush();
    expect(ended).toBeUndefined();
    timers[0].run();
    expect(await answer.ended).toEqual({ reason: "done" });
    expect(tokens).toEqual(["Partial"]);
    expect(s.bus.count()).toBe(0);
  });
});
