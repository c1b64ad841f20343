import { describe, expect, it, vi } from "vitest";
import { openEventStream, type EventStream } from "./eventStream";

// Each connection's answer: a status, and a body the test writes to.
function server(statuses: number[] = []) {
  const connections: {
    headers: Record<string, string>;
    body: ReadableStreamDefaultController<Uint8Array>;
  }[] = [];
  const fetch = vi.fn(async (_url: RequestInfo | URL, init?: RequestInit) => {
    let body!: ReadableStreamDefaultController<Uint8Array>;
    const stream = new ReadableStream<Uint8Array>({
      start: (controller) => void (body = controller),
    });
    connections.push({
      headers: init?.headers as Record<string, string>,
      body,
    });
    return new Response(stream, { status: statuses.shift() ?? 200 });
  });
  const write = (text: string) =>
    connections.at(-1)!.body.enqueue(new TextEncoder().encode(text));
  return { fetch, connections, write };
}

function record(stream: EventStream, ...types: string[]) {
  const seen: string[] = [];
  for (const type of types)
    stream.addEventListener(type, (event) =>
      seen.push(
        event instanceof MessageEvent
          ? `${type} ${event.data} #${event.lastEventId}`
          : type,
      ),
    );
  return seen;
}

describe("openEventStream", () => {
  it("delivers each event whole under its name, however the bytes arrive", async () => {
    const { fetch, write } = server();
    const stream = openEventStream("/events", {
      fetch,
      headers: { Authorization: "Bearer t" },
    });
    const seen = record(stream, "open", "ollama-token", "message");
    await vi.waitFor(() => expect(seen).toEqual(["open"]));
    write(": connected\n\nretry: 500\n\nid: 7\nevent: ollama-tok");
    write('en\ndata: {"token":"a"}\n\nid: 8\ndata: line one\ndata: line two\n');
    expect(fetch).toHaveBeenCalledWith("/events", {
      headers: { Authorization: "Bearer t" },
      cache: "no-store",
    });
    write("\nid: 9\nevent: ollama-token\n\n");
    await vi.waitFor(() =>
      expect(seen).toEqual([
        "open",
        'ollama-token {"token":"a"} #7',
        "message line one\nline two #8",
      ]),
    );
  });

  it("connects again after the stream ends, naming the last event it read", async () => {
    const { fetch, connections, write } = server();
    const stream = openEventStream("/events", { fetch, headers: {} });
    const seen = record(stream, "open", "done");
    await vi.waitFor(() => expect(connections).toHaveLength(1));
    write("retry: 0\n\nid: 41\nevent: done\ndata: null\n\n");
    connections[0].body.close();
    await vi.waitFor(() =>
      expect(seen).toEqual(["open", "done null #41", "open"]),
    );
    expect(connections[1].headers).toEqual({ "Last-Event-ID": "41" });
  });

  it("gives up once the program refuses the stream", async () => {
    vi.useFakeTimers();
    const { fetch, connections, write } = server([200, 401]);
    const stream = openEventStream("/events", { fetch, headers: {} });
    const seen = record(stream, "open");
    await vi.waitFor(() => expect(connections).toHaveLength(1));
    write("retry: 0\n\n");
    connections[0].body.close();
    await vi.waitFor(() => expect(connections).toHaveLength(2));
    await vi.runAllTimersAsync();
    expect(connections).toHaveLength(2);
    expect(seen).toEqual(["open"]);
    vi.useRealTimers();
  });
});
