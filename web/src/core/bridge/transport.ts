// How the page reaches the program: the window's injected channel or, in a
// browser under `kestrova --serve`, the bridge (`POST /ipc/<name>`, events on
// `GET /events`, stored files on `GET /files/<path>`), each request carrying
// the tab's access token.

import { bridgeAuthorization, takeBridgeToken } from "./bridgeToken";
import { errorText } from "./errors";
import { openEventStream, type EventStream } from "./eventStream";

export type CommandArgs = Record<string, unknown>;

// What an event handler receives, from either transport.
export interface KestrovaEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: KestrovaEvent<T>) => void;
export type Unlisten = () => void;

// The object the window's page script defines.
export interface WindowChannel {
  invoke(command: string, args?: CommandArgs): Promise<unknown>;
  listen(event: string, callback: (event: KestrovaEvent) => void): () => void;
}

declare global {
  interface Window {
    __KESTROVA__?: WindowChannel;
  }
}

export interface Transport {
  readonly kind: "window" | "bridge";
  invoke(command: string, args: CommandArgs): Promise<unknown>;
  listen(event: string, handler: EventHandler): Unlisten;
  // Resolves once events emitted from now on reach the handlers registered.
  eventsReady(): Promise<void>;
  // Asks for a stored file at the address `fileAddressFor` made.
  fetchFile(address: string): Promise<Response>;
}

export function windowTransport(channel: WindowChannel): Transport {
  return {
    kind: "window",
    invoke: async (command, args) => {
      try {
        return await channel.invoke(command, args);
      } catch (error) {
        throw errorText(error);
      }
    },
    listen: (event, handler) => channel.listen(event, handler),
    eventsReady: () => Promise.resolve(),
    fetchFile: (address) => globalThis.fetch(address),
  };
}

// The bridge answers a JSON value; a failure carries its text as a JSON string,
// except the few plain-text refusals of the server itself (host, origin).
async function bridgeReply(response: Response): Promise<unknown> {
  const raw = await response.text();
  let body: unknown = raw;
  try {
    body = raw === "" ? null : JSON.parse(raw);
  } catch {
    if (response.ok) throw `invalid reply from Kestrova: ${raw.slice(0, 200)}`;
  }
  if (response.ok) return body;
  const text =
    typeof body === "string"
      ? body.trim()
      : body === null
        ? ""
        : errorText(body);
  throw text || `Kestrova answered HTTP ${response.status}`;
}

// The start of every failure of a command that never reached the program
// (it stopped, or the connection is gone).
export const UNREACHABLE_PREFIX = "Kestrova is not reachable";

export function isUnreachable(error: unknown): boolean {
  return typeof error === "string" && error.startsWith(UNREACHABLE_PREFIX);
}

// The program's answer, on its way out, to a command it may not have run.
export const SHUTTING_DOWN = "Kestrova is shutting down";

// A command that failed because the program stopped: unanswered, or refused
// as it shut down. Whether it ran is unknown, and the next one fails too.
export function isProgramGone(error: unknown): boolean {
  return isUnreachable(error) || error === SHUTTING_DOWN;
}

export interface BridgeOptions {
  fetch: typeof fetch;
  // The tab's access token; none when the page was not opened from the
  // printed address.
  token: string | null;
  // Builds the event stream on first use, sending `headers`.
  openEvents: (url: string, headers: Record<string, string>) => EventStream;
  // The stream opened again after it was cut: the program stopped and came
  // back (perhaps locked, or with another library), so what the page holds
  // may be stale.
  onReconnect?: () => void;
  // The program refused the tab's token (none, or one of an earlier run).
  onRefused?: () => void;
}

export function bridgeTransport(options: BridgeOptions): Transport {
  let source: EventStream | undefined;
  let opened: Promise<void> | undefined;
  const authorization = bridgeAuthorization(options.token);

  const events = (): EventStream => {
    if (!source) {
      const stream = options.openEvents("/events", authorization);
      source = stream;
      let openings = 0;
      opened = new Promise((resolve) =>
        stream.addEventListener("open", () => {
          openings += 1;
          if (openings === 1) resolve();
          else options.onReconnect?.();
        }),
      );
    }
    return source;
  };

  return {
    kind: "bridge",
    invoke: async (command, args) => {
      let response: Response;
      try {
        response = await options.fetch(`/ipc/${encodeURIComponent(command)}`, {
          method: "POST",
          headers: { ...authorization, "Content-Type": "application/json" },
          body: JSON.stringify(args),
        });
      } catch (error) {
        throw `${UNREACHABLE_PREFIX}: ${errorText(error)}`;
      }
      if (response.status === 401) options.onRefused?.();
      return bridgeReply(response);
    },
    listen: (event, handler) => {
      const stream = events();
      const entry = (message: Event) => {
        const data = (message as MessageEvent<string>).data;
        let payload: unknown = null;
        try {
          payload = JSON.parse(data);
        } catch {
          console.error(`[shell] event ${event} carried no JSON`);
          return;
        }
        handler({ event, payload });
      };
      stream.addEventListener(event, entry);
      return () => stream.removeEventListener(event, entry);
    },
    eventsReady: () => {
      events();
      return opened!;
    },
    fetchFile: (address) => options.fetch(address, { headers: authorization }),
  };
}

// Where a tab without a good token goes: the program's own refusal, which
// says to open the address it printed.
const REFUSAL_ADDRESS = "/?token=";

// The window's channel when the shell injected one, else the browser bridge.
export function chooseTransport(win: Window | undefined): Transport {
  if (win?.__KESTROVA__) return windowTransport(win.__KESTROVA__);
  const transport = bridgeTransport({
    fetch: (input, init) => globalThis.fetch(input, init),
    token: win ? takeBridgeToken(win) : null,
    openEvents: (url, headers) =>
      openEventStream(url, {
        fetch: (input, init) => globalThis.fetch(input, init),
        headers,
      }),
    // A program on its way out still opens the stream for a moment, and a
    // page reloaded then would start without it: only a program that answers
    // is back. A fresh start of the page goes through the lock screen when
    // needed.
    onReconnect: () => {
      transport.invoke("get_lock_state", {}).then(
        () => win?.location.reload(),
        () => undefined,
      );
    },
    onRefused: () => win?.location.replace(REFUSAL_ADDRESS),
  });
  return transport;
}
