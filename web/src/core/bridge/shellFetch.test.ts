import { describe, expect, it } from "vitest";
import type { CommandArgs, EventHandler } from "./transport";
import { createShellFetch } from "./shellFetch";

const b64 = (text: string) => Buffer.from(text, "utf8").toString("base64");

// A shell whose fetch operation is played by the test: `onFetch` gets the
// call's arguments and an `emit` for the events, and answers the reply.
function fakeShell(
  onFetch: (
    args: CommandArgs,
    emit: (event: string, payload: unknown) => void,
  ) => Promise<unknown>,
) {
  const handlers = new Map<string, Set<EventHandler>>();
  const invoked: { command: string; args: CommandArgs }[] = [];
  let ready: () => void = () => undefined;
  let eventsOpen = true;
  const emit = (event: string, payload: unknown) =>
    handlers.get(event)?.forEach((h) => h({ event, payload }));
  const transport = {
    invoke: async (command: string, args: CommandArgs) => {
      invoked.push({ command, args });
      if (command === "plugin:http|fetch") return onFetch(args, emit);
      return true;
    },
    listen: (event: string, handler: EventHandler) => {
      const set = handlers.get(event) ?? new Set();
      handlers.set(event, set);
      set.add(handler);
      return () => void set.delete(handler);
    },
    eventsReady: () =>
      eventsOpen
        ? Promise.resolve()
        : new Promise<void>((resolve) => (ready = resolve)),
  };
  const listening = () =>
    [...handlers.values()].reduce((n, s) => n + s.size, 0);
  const holdEvents = () => (eventsOpen = false);
  return {
    transport,
    invoked,
    emit,
    listening,
    holdEvents,
    openEvents: () => ready(),
  };
}

const head = (
  requestId: string,
  status = 200,
  headers: [string, string][] = [],
) => ({
  requestId,
  status,
  statusText: "OK",
  headers,
});

describe("shell fetch", () => {
  it("streams the body from the events and sends the request as given", async () => {
    const shell = fakeShell(async (args, emit) => {
      const id = args.requestId as string;
      emit(
        "http-fetch-head",
        head(id, 201, [["Content-Type", "application/json"]]),
      );
      emit("http-fetch-chunk", { requestId: id, seq: 1, data: b64('"b":2}') });
      emit("http-fetch-chunk", { requestId: id, seq: 0, data: b64('{"a":1,') });
      emit("http-fetch-end", { requestId: id, bodyBytes: 13, error: null });
      return { status: 201, statusText: "OK", headers: [], bodyBytes: 13 };
    });
    const fetch = createShellFetch(shell.transport, () => "req-1");
    const response = await fetch("http://127.0.0.1:8765/extract", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: "{}",
      timeoutMs: 3000,
    });
    expect(response.status).toBe(201);
    expect(response.headers.get("content-type")).toBe("application/json");
    expect(await response.json()).toEqual({ a: 1, b: 2 });
    expect(shell.invoked).toEqual([
      {
        command: "plugin:http|fetch",
        args: {
          requestId: "req-1",
          method: "POST",
          url: "http://127.0.0.1:8765/extract",
          headers: { "Content-Type": "application/json" },
          body: "{}",
          timeoutMs: 3000,
        },
      },
    ]);
    expect(shell.listening()).toBe(0);
  });

  it("completes from the reply's byte count when the end event trails it", async () => {
    let emitLater: () => void = () => undefined;
    const shell = fakeShell(async (args, emit) => {
      const id = args.requestId as string;
      emit("http-fetch-head", head(id));
      emitLater = () =>
        emit("http-fetch-chunk", { requestId: id, seq: 0, data: b64("hello") });
      return { status: 200, statusText: "OK", headers: [], bodyBytes: 5 };
    });
    const response = await createShellFetch(
      shell.transport,
      () => "r",
    )("http://localhost:1/");
    const text = response.text();
    emitLater();
    expect(await text).toBe("hello");
  });

  it("ignores the events of other requests", async () => {
    const shell = fakeShell(async (args, emit) => {
      const id = args.requestId as string;
      emit("http-fetch-head", head("other", 500));
      emit("http-fetch-head", head(id));
      emit("http-fetch-chunk", {
        requestId: "other",
        seq: 0,
        data: b64("nope"),
      });
      emit("http-fetch-chunk", { requestId: id, seq: 0, data: b64("mine") });
      emit("http-fetch-end", {
        requestId: "other",
        bodyBytes: 0,
        error: "request cancelled",
      });
      emit("http-fetch-end", { requestId: id, bodyBytes: 4, error: null });
      return { status: 200, statusText: "OK", headers: [], bodyBytes: 4 };
    });
    const response = await createShellFetch(
      shell.transport,
      () => "mine-id",
    )("http://localhost:1/");
    expect(response.status).toBe(200);
    expect(await response.text()).toBe("mine");
  });

  it.each([
    {
      name: "a refused address",
      refusal: "fetch refused: host 10.0.0.1 is not the loopback host",
    },
    {
      name: "a closed port",
      refusal: "error sending request: Couldn't connect to server",
    },
  ])("fails like the web view's fetch for $name", async ({ refusal }) => {
    const shell = fakeShell(() => Promise.reject(refusal));
    const failure = createShellFetch(shell.transport)("http://10.0.0.1/");
    await expect(failure).rejects.toBeInstanceOf(TypeError);
    await expect(failure).rejects.toThrow(`Failed to fetch: ${refusal}`);
    expect(shell.listening()).toBe(0);
  });

  it("breaks the body when the transfer fails midway", async () => {
    const shell = fakeShell(async (args, emit) => {
      const id = args.requestId as string;
      emit("http-fetch-head", head(id));
      emit("http-fetch-chunk", { requestId: id, seq: 0, data: b64("par") });
      emit("http-fetch-end", {
        requestId: id,
        bodyBytes: 3,
        error: "the response body is too large",
      });
      throw "the response body is too large";
    });
    const response = await createShellFetch(shell.transport)(
      "http://localhost:1/big",
    );
    await expect(response.text()).rejects.toThrow(
      "the response body is too large",
    );
  });

  it("fails the body, and cancels the transfer, when the bridge lost events on the way", async () => {
    let lose: () => void = () => undefined;
    const shell = fakeShell(async (args, emit) => {
      const id = args.requestId as string;
      emit("http-fetch-head", head(id));
      emit("http-fetch-chunk", { requestId: id, seq: 0, data: b64("par") });
      lose = () => emit("events-missed", { count: 2 });
      return { ...head(id), bodyBytes: 9 };
    });
    const response = await createShellFetch(shell.transport)(
      "http://localhost:1/pull",
    );
    const text = response.text();
    lose();
    await expect(text).rejects.toThrow(/Failed to fetch: .*lost/);
    expect(shell.invoked.map((call) => call.command)).toContain(
      "plugin:http|fetch_cancel",
    );
    expect(shell.listening()).toBe(0);
  });

  it("answers a body-less reply that sent no events from the reply itself", async () => {
    const shell = fakeShell(async () => ({
      status: 200,
      statusText: "OK",
      headers: [["X-Test", "1"]],
      bodyBytes: 0,
    }));
    const response = await createShellFetch(shell.transport)(
      "http://localhost:1/",
      { method: "HEAD" },
    );
    expect(response.headers.get("x-test")).toBe("1");
    expect(await response.text()).toBe("");
  });

  it("gives a 204 reply no body", async () => {
    const shell = fakeShell(async (args, emit) => {
      emit("http-fetch-head", head(args.requestId as string, 204));
      emit("http-fetch-end", {
        requestId: args.requestId,
        bodyBytes: 0,
        error: null,
      });
      return {
        status: 204,
        statusText: "No Content",
        headers: [],
        bodyBytes: 0,
      };
    });
    const response = await createShellFetch(shell.transport)(
      "http://localhost:1/vector/delete",
    );
    expect(response.status).toBe(204);
    expect(response.body).toBeNull();
  });

  it("cancels the shell's request when aborted and fails with AbortError", async () => {
    const abort = new AbortController();
    const shell = fakeShell(async (args, emit) => {
      emit("http-fetch-head", head(args.requestId as string));
      emit("http-fetch-chunk", {
        requestId: args.requestId,
        seq: 0,
        data: b64("{"),
      });
      return new Promise(() => undefined); // the pull goes on until cancelled
    });
    const response = await createShellFetch(shell.transport, () => "pull-1")(
      "http://127.0.0.1:11434/api/pull",
      { method: "POST", body: "{}", signal: abort.signal },
    );
    const reading = response.text();
    abort.abort();
    await expect(reading).rejects.toMatchObject({ name: "AbortError" });
    expect(shell.invoked.map((c) => c.command)).toEqual([
      "plugin:http|fetch",
      "plugin:http|fetch_cancel",
    ]);
    expect(shell.invoked[1].args).toEqual({ requestId: "pull-1" });
    expect(shell.listening()).toBe(0);
  });

  it("sends nothing when already aborted", async () => {
    const shell = fakeShell(async () => null);
    const abort = new AbortController();
    abort.abort();
    await expect(
      createShellFetch(shell.transport)("http://localhost:1/", {
        signal: abort.signal,
      }),
    ).rejects.toMatchObject({ name: "AbortError" });
    expect(shell.invoked).toEqual([]);
  });

  it("stops the transfer when the reader cancels the body", async () => {
    let emitRest: () => void = () => undefined;
    const shell = fakeShell(async (args, emit) => {
      const id = args.requestId as string;
      emit("http-fetch-head", head(id));
      emitRest = () => {
        emit("http-fetch-chunk", { requestId: id, seq: 0, data: b64("ok") });
        emit("http-fetch-end", { requestId: id, bodyBytes: 2, error: null });
      };
      return new Promise(() => undefined); // answered once the body is sent
    });
    const response = await createShellFetch(
      shell.transport,
      () => "h-1",
    )("http://127.0.0.1:8765/health");
    await response.body?.cancel();
    // The rest of the body still arrives; nothing may be written to the
    // cancelled stream.
    expect(() => emitRest()).not.toThrow();
    expect(shell.invoked.map((c) => c.command)).toEqual([
      "plugin:http|fetch",
      "plugin:http|fetch_cancel",
    ]);
    expect(shell.invoked[1].args).toEqual({ requestId: "h-1" });
    expect(shell.listening()).toBe(0);
  });

  it("sends nothing when aborted while waiting for the event stream", async () => {
    const shell = fakeShell(async () => null);
    shell.holdEvents();
    const abort = new AbortController();
    const pending = createShellFetch(shell.transport)("http://localhost:1/", {
      signal: abort.signal,
    });
    abort.abort();
    await expect(pending).rejects.toMatchObject({ name: "AbortError" });
    shell.openEvents();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(shell.invoked.map((c) => c.command)).not.toContain(
      "plugin:http|fetch",
    );
    expect(shell.listening()).toBe(0);
  });

  it("waits for the event stream before sending", async () => {
    const shell = fakeShell(async (args, emit) => {
      emit("http-fetch-head", head(args.requestId as string));
      emit("http-fetch-end", {
        requestId: args.requestId,
        bodyBytes: 0,
        error: null,
      });
      return { status: 200, statusText: "OK", headers: [], bodyBytes: 0 };
    });
    shell.holdEvents();
    const pending = createShellFetch(shell.transport)(
      "http://localhost:1/health",
    );
    await Promise.resolve();
    expect(shell.invoked).toEqual([]);
    shell.openEvents();
    expect((await pending).ok).toBe(true);
  });
});
