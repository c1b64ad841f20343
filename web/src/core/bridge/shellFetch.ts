// HTTP to the local services through the shell ("plugin:http|fetch"), which
// reaches loopback addresses only and adds the sidecar's token itself. The
// answer is a standard Response whose body streams in as the shell's
// "http-fetch-head" / "http-fetch-chunk" / "http-fetch-end" events arrive, so
// long downloads report progress and can be aborted. When the bridge reports
// that events were lost on the way ("events-missed"), a running transfer
// fails rather than waiting for pieces that will never come.
import type { Transport } from "./transport";
import { errorText } from "./errors";

export interface ShellFetchInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
  signal?: AbortSignal;
  timeoutMs?: number;
}

export type ShellFetch = (
  url: string,
  init?: ShellFetchInit,
) => Promise<Response>;

interface HeadPayload {
  requestId: string;
  status: number;
  statusText: string;
  headers: [string, string][];
}

interface ChunkPayload {
  requestId: string;
  seq: number;
  data: string;
}

interface EndPayload {
  requestId: string;
  bodyBytes: number;
  error: string | null;
}

interface FetchResult {
  status: number;
  statusText: string;
  headers: [string, string][];
  bodyBytes: number;
}

// Statuses a Response may not carry a body with.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

export function decodeBase64(data: string): Uint8Array {
  const text = atob(data);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}

function toHeaders(pairs: [string, string][]): Headers {
  const headers = new Headers();
  for (const [name, value] of pairs) {
    try {
      headers.append(name, value);
    } catch {
      // A header the platform refuses to carry is left out, as a browser does.
    }
  }
  return headers;
}

function abortError(): DOMException {
  return new DOMException("The operation was aborted.", "AbortError");
}

// Transfer failures look like the web view's own fetch failures, so callers
// test for "failed to fetch" whichever way the request went.
function networkError(text: string): TypeError {
  return new TypeError(`Failed to fetch: ${text}`);
}

type ShellTransport = Pick<Transport, "invoke" | "listen" | "eventsReady">;

export function createShellFetch(
  transport: ShellTransport,
  newRequestId: () => string = () => crypto.randomUUID(),
): ShellFetch {
  return async (url, init = {}) => {
    if (init.signal?.aborted) throw abortError();
    const requestId = newRequestId();
    return new Promise<Response>((resolve, reject) => {
      const pending = new Map<number, Uint8Array>();
      let controller!: ReadableStreamDefaultController<Uint8Array>;
      // A reader that cancels the body (a caller that only wanted the status)
      // ends the transfer: the stream takes no more bytes after that.
      const body = new ReadableStream<Uint8Array>({
        start: (c) => void (controller = c),
        cancel: () => {
          if (finished) return;
          cleanUp();
          cancelTransfer();
        },
      });
      let nextSeq = 0;
      let received = 0;
      let answered = false;
      let finished = false;
      let expectedBytes: number | undefined;

      const stops = [
        transport.listen("http-fetch-head", (e) =>
          onHead(e.payload as HeadPayload),
        ),
        transport.listen("http-fetch-chunk", (e) =>
          onChunk(e.payload as ChunkPayload),
        ),
        transport.listen("http-fetch-end", (e) =>
          onEnd(e.payload as EndPayload),
        ),
        transport.listen("events-missed", () => {
          cancelTransfer();
          fail(networkError("events from Kestrova were lost on the way"));
        }),
      ];

      const cleanUp = () => {
        finished = true;
        for (const stop of stops) stop();
        init.signal?.removeEventListener("abort", onAbort);
      };

      const answer = (
        status: number,
        statusText: string,
        headers: [string, string][],
      ) => {
        if (answered) return;
        answered = true;
        const stream = NULL_BODY_STATUSES.has(status) ? null : body;
        try {
          resolve(
            new Response(stream, {
              status,
              statusText,
              headers: toHeaders(headers),
            }),
          );
        } catch (error) {
          fail(networkError(errorText(error)));
        }
      };

      const finish = () => {
        if (finished) return;
        cleanUp();
        controller.close();
      };

      const fail = (error: unknown) => {
        if (finished) return;
        cleanUp();
        if (answered) controller.error(error);
        else reject(error);
      };

      const maybeComplete = () => {
        if (
          expectedBytes !== undefined &&
          received >= expectedBytes &&
          answered
        )
          finish();
      };

      function onHead(head: HeadPayload) {
        if (head.requestId !== requestId) return;
        answer(head.status, head.statusText, head.headers);
      }

      function onChunk(chunk: ChunkPayload) {
        if (chunk.requestId !== requestId || finished) return;
        pending.set(chunk.seq, decodeBase64(chunk.data));
        for (
          let bytes = pending.get(nextSeq);
          bytes;
          bytes = pending.get(nextSeq)
        ) {
          pending.delete(nextSeq);
          nextSeq += 1;
          received += bytes.length;
          controller.enqueue(bytes);
        }
        maybeComplete();
      }

      function onEnd(end: EndPayload) {
        if (end.requestId !== requestId) return;
        if (end.error !== null) return fail(networkError(end.error));
        expectedBytes = end.bodyBytes;
        maybeComplete();
      }

      function cancelTransfer() {
        void transport
          .invoke("plugin:http|fetch_cancel", { requestId })
          .catch(() => undefined);
      }

      function onAbort() {
        cancelTransfer();
        fail(abortError());
      }

      init.signal?.addEventListener("abort", onAbort);

      const args: Record<string, unknown> = {
        requestId,
        method: init.method ?? "GET",
        url,
      };
      if (init.headers) args.headers = init.headers;
      if (init.body !== undefined) args.body = init.body;
      if (init.timeoutMs !== undefined) args.timeoutMs = init.timeoutMs;

      // Aborted while the event stream was opening: nothing goes out.
      const send = () =>
        finished
          ? null
          : transport.invoke("plugin:http|fetch", args).then(
              (result) => {
                // The events may trail the reply (the bridge sends them on
                // another connection); the reply's byte count says when the
                // body is whole.
                const whole = result as FetchResult;
                expectedBytes = whole.bodyBytes;
                if (!answered && whole.bodyBytes === 0)
                  answer(whole.status, whole.statusText, whole.headers);
                maybeComplete();
              },
              (error) => fail(networkError(errorText(error))),
            );
      void transport.eventsReady().then(send);
    });
  };
}
