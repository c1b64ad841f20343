// The bridge's event stream read through fetch, which carries the access
// token as a header; the browser's EventSource sends only cookies. It behaves
// as EventSource does for the page: "open" on every connection, one
// MessageEvent per event under the event's name, and a new connection once one
// ends or fails, `retry` ms later, naming the last event read. A refusal (the
// token is no longer good, too many streams) ends it for good.

export interface EventStream {
  addEventListener(type: string, listener: (event: Event) => void): void;
  removeEventListener(type: string, listener: (event: Event) => void): void;
}

export interface EventStreamOptions {
  fetch: typeof fetch;
  headers: Record<string, string>;
}

// EventSource's own wait until the server names another.
const DEFAULT_RETRY_MS = 3000;

interface Frame {
  event: string;
  data: string[];
  id: string | null;
  retry: number | null;
}

// One event's lines ("field: value"; comments start with ":"). The bridge
// ends its lines with a line feed alone.
function parseFrame(text: string): Frame {
  const frame: Frame = { event: "message", data: [], id: null, retry: null };
  for (const line of text.split("\n")) {
    if (line === "" || line.startsWith(":")) continue;
    const colon = line.indexOf(":");
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? "" : line.slice(colon + 1);
    if (value.startsWith(" ")) value = value.slice(1);
    if (field === "event") frame.event = value;
    else if (field === "data") frame.data.push(value);
    else if (field === "id") frame.id = value;
    else if (field === "retry" && /^\d+$/.test(value))
      frame.retry = Number(value);
  }
  return frame;
}

export function openEventStream(
  url: string,
  options: EventStreamOptions,
): EventStream {
  const target = new EventTarget();
  let lastEventId = "";
  let retryMs = DEFAULT_RETRY_MS;

  const deliver = (text: string) => {
    const frame = parseFrame(text);
    if (frame.id !== null) lastEventId = frame.id;
    if (frame.retry !== null) retryMs = frame.retry;
    if (frame.data.length === 0) return;
    target.dispatchEvent(
      new MessageEvent(frame.event, {
        data: frame.data.join("\n"),
        lastEventId,
      }),
    );
  };

  // Answers whether to connect again.
  const connect = async (): Promise<boolean> => {
    const headers = { ...options.headers };
    if (lastEventId !== "") headers["Last-Event-ID"] = lastEventId;
    let response: Response;
    try {
      response = await options.fetch(url, { headers, cache: "no-store" });
    } catch {
      return true;
    }
    if (!response.ok || !response.body) return false;
    target.dispatchEvent(new Event("open"));
    const text = response.body.pipeThrough(new TextDecoderStream()).getReader();
    let pending = "";
    try {
      for (let read = await text.read(); !read.done; read = await text.read()) {
        pending += read.value;
        for (
          let end = pending.indexOf("\n\n");
          end >= 0;
          end = pending.indexOf("\n\n")
        ) {
          deliver(pending.slice(0, end));
          pending = pending.slice(end + 2);
        }
      }
    } catch {
      // A cut connection ends the stream as its end does.
    }
    return true;
  };

  void (async () => {
    while (await connect())
      await new Promise((resolve) => setTimeout(resolve, retryMs));
  })();
  return target;
}
