// One streamed chat answer. The request waits its turn in the AI request
// queue at high priority and holds the worker only while the model server
// works on it: the place is given back when the answer ends, fails or is
// stopped, or when the program reports the stream over, whichever comes
// first. A stop ends the answer at once and asks the program to drop the
// request; the text received so far is the answer.
import type { CommandGroups } from "../bridge/api";
import type { SubmitAiRequest } from "./aiQueue";
import type { EventHandler, Unlisten } from "../bridge/transport";
import { errorText } from "../bridge/errors";
import type { OllamaMessage } from "../bridge/types";

export const CHAT_EVENTS = {
  token: "ollama-token",
  done: "ollama-done",
  error: "ollama-error",
} as const;

export type ChatEnd =
  | { reason: "done" }
  | { reason: "stopped" }
  | { reason: "error"; message: string };

export interface ChatAnswer {
  // Settles once, with how the answer ended; never rejects.
  ended: Promise<ChatEnd>;
  stop(): void;
}

export interface ChatDeps {
  api: Pick<CommandGroups, "aiApi">;
  submit: SubmitAiRequest;
  listen<T>(event: string, handler: EventHandler<T>): Unlisten;
  // Resolves once events emitted from now on reach the handlers.
  eventsReady(): Promise<void>;
  log(...parts: unknown[]): void;
  // Runs `run` after `ms`; a real timer when left out.
  later?(run: () => void, ms: number): void;
}

// How long the last events may trail the command's own end. An event stream
// that fell too far behind loses events, the closing one among them: the
// answer then ends with the text that came.
export const CLOSING_EVENT_GRACE_MS = 3000;

const ignore = () => undefined;

export function createChatStreamer(deps: ChatDeps) {
  const later =
    deps.later ?? ((run: () => void, ms: number) => void setTimeout(run, ms));
  // A stopped answer's request may still be closing in the program, and its
  // last events carry no mark of which answer they belong to: the next answer
  // listens only once that request is over.
  let previousRequest: Promise<unknown> = Promise.resolve();

  return function streamChatAnswer(
    model: string,
    messages: OllamaMessage[],
    onToken: (content: string) => void,
  ): ChatAnswer {
    let over = false;
    let settle!: (end: ChatEnd) => void;
    const ended = new Promise<ChatEnd>((resolve) => (settle = resolve));
    const unlisten: Unlisten[] = [];

    const finish = (end: ChatEnd) => {
      if (over) return;
      over = true;
      for (const stop of unlisten) stop();
      settle(end);
    };

    const stop = () => {
      if (over) return;
      finish({ reason: "stopped" });
      deps.api.aiApi
        .abortChat()
        .catch((error) => deps.log("[AI] stop failed:", errorText(error)));
    };

    const run = async () => {
      if (over) return;
      unlisten.push(
        deps.listen<{ content?: unknown }>(CHAT_EVENTS.token, ({ payload }) => {
          if (!over && typeof payload?.content === "string")
            onToken(payload.content);
        }),
        deps.listen(CHAT_EVENTS.done, () => finish({ reason: "done" })),
        deps.listen<{ message?: unknown }>(CHAT_EVENTS.error, ({ payload }) =>
          finish({ reason: "error", message: errorText(payload?.message) }),
        ),
      );
      await deps.eventsReady();
      if (over) return;
      const request = deps.api.aiApi.chat(model, messages);
      previousRequest = request.catch(ignore);
      request.then(
        () => later(() => finish({ reason: "done" }), CLOSING_EVENT_GRACE_MS),
        (error) => finish({ reason: "error", message: errorText(error) }),
      );
      await Promise.race([ended, previousRequest]);
    };

    // The wait for an earlier request happens outside the queue, so document
    // work goes on meanwhile.
    const start = async () => {
      await Promise.race([previousRequest, ended]);
      if (!over) await deps.submit("chat", "high", run);
    };
    start().catch((error) =>
      finish({ reason: "error", message: errorText(error) }),
    );
    return { ended, stop };
  };
}

export type StreamChatAnswer = ReturnType<typeof createChatStreamer>;
