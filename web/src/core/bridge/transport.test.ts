import { afterEach, describe, expect, it, vi } from "vitest";
import { browserWindow } from "../testing/browserWindow";
import {
  bridgeTransport,
  isUnreachable,
  chooseTransport,
  windowTransport,
  type KestrovaEvent,
  type WindowChannel,
} from "./transport";

// The channel the window's page script defines, driven by the test.
function fakeChannel(answer: (cmd: string, args: unknown) => Promise<unknown>) {
  const listeners = new Map<string, Set<(e: KestrovaEvent) => void>>();
  const channel: WindowChannel = {
    invoke: (cmd, args) => answer(cmd, args),
    listen: (event, callback) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(callback);
      return () => set.delete(callback);
    },
  };
  const emit = (event: string, payload: unknown) =>
    listeners.get(event)?.forEach((cb) => cb({ event, payload }));
  return { channel, emit };
}

// An event stream that delivers what the test sends.
class FakeEventSource extends EventTarget {
  static last: FakeEventSource | undefined;
  constructor(
    readonly url: string,
    readonly headers: Record<string, string> = {},
  ) {
    super();
    FakeEventSource.last = this;
  }
  send(event: string, data: string) {
    this.dispatchEvent(new MessageEvent(event, { data }));
  }
  open() {
    this.dispatchEvent(new Event("open"));
  }
}

interface SentRequest {
  url: string;
  init: RequestInit;
}

function bridge(
  reply: (req: SentRequest) => Response | Promise<Response>,
  callbacks: { onReconnect?: () => void; onRefused?: () => void } = {},
) {
  const sent: SentRequest[] = [];
  const transport = bridgeTransport({
    ...callbacks,
    token: "tab-token",
    fetch: async (url, init) => {
      const req = { url: String(url), init: init ?? {} };
      sent.push(req);
      return reply(req);
    },
    openEvents: (url, headers) => new FakeEventSource(url, headers),
  });
  return { transport, sent };
}

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), {
    status,
    headers: { "Content-Type": "application/json" },
  });

describe("chooseTransport", () => {
  it("takes the window's channel when the shell injected one", async () => {
    const { channel } = fakeChannel(async (cmd) => `answer of ${cmd}`);
    const transport = chooseTransport({
      __KESTROVA__: channel,
    } as unknown as Window);
    expect(transport.kind).toBe("window");
    expect(await transport.invoke("get_storage_root", {})).toBe(
      "answer of get_storage_root",
    );
  });

  it.each([
    { name: "no window", win: undefined },
    { name: "a browser window", win: browserWindow("http://127.0.0.1:1/") },
  ])("uses the bridge with $name", ({ win }) => {
    expect(chooseTransport(win).kind).toBe("bridge");
  });

  describe("in a browser", () => {
    afterEach(() => vi.unstubAllGlobals());

    // A program on its way out opens the stream once more; reloading then
    // would start the page against nothing.
    it("reloads the page on a reopened stream only once the program answers", async () => {
      const replies = [
        () => Promise.reject(new TypeError("Failed to fetch")),
        () => json(503, "Kestrova is shutting down"),
        () => json(200, [false, false]),
      ];
      const asked: string[] = [];
      const streams: ReadableStreamDefaultController<Uint8Array>[] = [];
      vi.stubGlobal("fetch", async (url: string) => {
        if (url === "/events")
          return new Response(
            new ReadableStream<Uint8Array>({
              start(controller) {
                streams.push(controller);
                controller.enqueue(new TextEncoder().encode("retry: 0\n\n"));
              },
            }),
          );
        asked.push(url);
        return replies[asked.length - 1]();
      });
      const win = browserWindow("http://127.0.0.1:1/?token=t");
      const transport = chooseTransport(win);
      await transport.eventsReady();
      for (let i = 1; i <= replies.length; i += 1) {
        streams.at(-1)!.close();
        await vi.waitFor(() => expect(asked).toHaveLength(i));
      }
      await vi.waitFor(() => expect(win.location.reload).toHaveBeenCalled());
      // The two refusals were answered before the last reply: neither reloaded.
      expect(win.location.reload).toHaveBeenCalledTimes(1);
      expect(asked).toEqual(Array(3).fill("/ipc/get_lock_state"));
    });
  });
});

describe("window transport", () => {
  it("passes name and arguments and settles with the program's answer", async () => {
    const seen: unknown[] = [];
    const { channel } = fakeChannel(async (cmd, args) => {
      seen.push([cmd, args]);
      return { ok: true };
    });
    expect(
      await windowTransport(channel).invoke("get_archive", { id: "a1" }),
    ).toEqual({ ok: true });
    expect(seen).toEqual([["get_archive", { id: "a1" }]]);
  });

  it.each([
    { name: "a text", thrown: "duplicate:d1", want: "duplicate:d1" },
    { name: "an Error", thrown: new Error("broken pipe"), want: "broken pipe" },
    { name: "an object", thrown: { code: 5 }, want: '{"code":5}' },
  ])("rejects with the text of $name", async ({ thrown, want }) => {
    const { channel } = fakeChannel(() => Promise.reject(thrown));
    await expect(windowTransport(channel).invoke("x", {})).rejects.toBe(want);
  });

  it("delivers events until unsubscribed", () => {
    const { channel, emit } = fakeChannel(async () => null);
    const transport = windowTransport(channel);
    const got: unknown[] = [];
    const stop = transport.listen("ollama-token", (e) => got.push(e.payload));
    emit("ollama-token", { token: "a" });
    emit("ollama-done", null);
    stop();
    emit("ollama-token", { token: "b" });
    expect(got).toEqual([{ token: "a" }]);
  });
});

describe("bridge transport", () => {
  it("posts the JSON arguments to /ipc/ with the encoded name", async () => {
    const { transport, sent } = bridge(() => json(200, ["qwen3:8b"]));
    expect(
      await transport.invoke("plugin:dialog|open", {
        options: { multiple: true },
      }),
    ).toEqual(["qwen3:8b"]);
    expect(sent[0].url).toBe("/ipc/plugin%3Adialog%7Copen");
    expect(sent[0].init.method).toBe("POST");
    expect(JSON.parse(String(sent[0].init.body))).toEqual({
      options: { multiple: true },
    });
  });

  it("answers null for an empty result", async () => {
    const { transport } = bridge(() => json(200, null));
    expect(
      await transport.invoke("set_storage_root", { path: "/x" }),
    ).toBeNull();
  });

  it.each([
    {
      name: "a command error",
      reply: () => json(400, "Query returned no rows"),
      want: "Query returned no rows",
    },
    {
      name: "an unknown command",
      reply: () => json(404, "command nope not found"),
      want: "command nope not found",
    },
    {
      name: "a missing token",
      reply: () => json(401, "missing or wrong token"),
      want: "missing or wrong token",
    },
    {
      name: "shutting down",
      reply: () => json(503, "Kestrova is shutting down"),
      want: "Kestrova is shutting down",
    },
    {
      name: "a plain-text refusal",
      reply: () => new Response("forbidden origin\n", { status: 403 }),
      want: "forbidden origin",
    },
    {
      name: "an empty failure",
      reply: () => new Response("", { status: 502 }),
      want: "Kestrova answered HTTP 502",
    },
    {
      name: "an unreachable program",
      reply: () => Promise.reject(new TypeError("Failed to fetch")),
      want: "Kestrova is not reachable: Failed to fetch",
    },
    {
      name: "a garbled success",
      reply: () => new Response("<html>", { status: 200 }),
      want: "invalid reply from Kestrova: <html>",
    },
  ])("rejects with the text of $name", async ({ reply, want }) => {
    const { transport } = bridge(reply);
    await expect(transport.invoke("get_archive", { id: "a" })).rejects.toBe(
      want,
    );
  });

  it("opens one event stream, delivers parsed payloads and unsubscribes", async () => {
    const { transport } = bridge(() => json(200, null));
    const got: KestrovaEvent[] = [];
    const stopA = transport.listen("lan-upload-received", (e) => got.push(e));
    const source = FakeEventSource.last!;
    const stopB = transport.listen("ollama-done", (e) => got.push(e));
    expect(FakeEventSource.last).toBe(source);
    expect(source.url).toBe("/events");

    source.send("lan-upload-received", '{"archiveId":"a1"}');
    source.send("ollama-done", "null");
    source.send("ollama-done", "not json");
    stopA();
    source.send("lan-upload-received", '{"archiveId":"a2"}');
    stopB();
    expect(got).toEqual([
      { event: "lan-upload-received", payload: { archiveId: "a1" } },
      { event: "ollama-done", payload: null },
    ]);
  });

  it("is ready for events once the stream has opened", async () => {
    const { transport } = bridge(() => json(200, null));
    let ready = false;
    const waiting = transport.eventsReady().then(() => (ready = true));
    await Promise.resolve();
    expect(ready).toBe(false);
    FakeEventSource.last!.open();
    await waiting;
    expect(ready).toBe(true);
  });

  it("reports a stream that opens again after it was cut, not its first opening", async () => {
    let reconnects = 0;
    const { transport } = bridge(() => json(200, null), {
      onReconnect: () => (reconnects += 1),
    });
    const waiting = transport.eventsReady();
    FakeEventSource.last!.open();
    await waiting;
    expect(reconnects).toBe(0);
    FakeEventSource.last!.open();
    expect(reconnects).toBe(1);
  });

  it("proves the tab's token with commands, events and files, never in an address", async () => {
    const { transport, sent } = bridge(() => json(200, null));
    await transport.invoke("get_settings", {});
    transport.listen("ollama-done", () => undefined);
    await transport.fetchFile("/files/%2Fsrv%2Fa.pdf?v=2");
    const proof = { Authorization: "Bearer tab-token" };
    expect(sent.map((r) => [r.url, r.init.headers])).toEqual([
      ["/ipc/get_settings", { ...proof, "Content-Type": "application/json" }],
      ["/files/%2Fsrv%2Fa.pdf?v=2", proof],
    ]);
    expect(FakeEventSource.last!.url).toBe("/events");
    expect(FakeEventSource.last!.headers).toEqual(proof);
  });

  it("sends a tab without a token to the program's refusal once a command is refused", async () => {
    const onRefused = vi.fn();
    const replies = [json(200, null), json(401, "missing or wrong token")];
    const { transport } = bridge(() => replies.shift()!, { onRefused });
    await transport.invoke("get_settings", {});
    expect(onRefused).not.toHaveBeenCalled();
    await expect(transport.invoke("get_settings", {})).rejects.toBe(
      "missing or wrong token",
    );
    expect(onRefused).toHaveBeenCalledTimes(1);
  });

  it("tells a command that never reached the program by its text", async () => {
    const { transport } = bridge(() =>
      Promise.reject(new TypeError("Failed to fetch")),
    );
    const failure = await transport.invoke("x", {}).catch((e: unknown) => e);
    expect(isUnreachable(failure)).toBe(true);
    expect(isUnreachable("no such table: documents")).toBe(false);
  });
});
