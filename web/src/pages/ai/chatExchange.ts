// One question and its answer: the passages retrieved for it, the streamed
// answer, the sources it cites and the actions it proposes; then, unless the
// chat is ephemeral, the exchange stored in the chat store.
import type { ChatAnswer } from "../../core/ai/chatAnswer";
import type { ChatSourceCandidate } from "../../core/ai/retrieval";
import type { CommandGroups } from "../../core/bridge/api";
import { errorText } from "../../core/bridge/errors";
import type {
  Archive,
  ChatMessage,
  OllamaMessage,
} from "../../core/bridge/types";
import { localDateIn } from "../../core/library/expiry";
import {
  archiveForActions,
  CONVERSATION_TITLE_CHARS,
  firstChars,
  proposeActions,
  type ProposedAction,
} from "./chatActions";
import { chatMessages } from "./chatPrompt";
import {
  citedNumbers,
  citedSources,
  cleanAnswer,
  readStoredCutShort,
  readStoredSources,
  storedSources,
  toChatSource,
  type ChatSource,
} from "./chatSources";

export const UNREACHABLE_REPLY =
  "Sorry, I couldn't reach Ollama. Is it still running?";

export interface ShownMessage {
  id: string;
  role: "user" | "assistant";
  content: string;
  sourceDocs?: ChatSource[];
  actions?: ProposedAction[];
  // The failure that ended the answer before the model had finished it.
  cutShort?: string;
  createdAt: string;
}

export interface Scope {
  kind: "archives" | "everything";
  archiveIds: string[];
}

export const scopeOf = (archiveId: string | null): Scope =>
  archiveId
    ? { kind: "archives", archiveIds: [archiveId] }
    : { kind: "everything", archiveIds: [] };

export interface ExchangeDeps {
  retrieve(
    question: string,
    scopeArchiveId: string | null,
  ): Promise<ChatSourceCandidate[]>;
  stream(
    model: string,
    messages: OllamaMessage[],
    onToken: (content: string) => void,
  ): ChatAnswer;
  archives(): readonly Archive[];
  // The moment as RFC 3339 text; proposed tasks count from its local day.
  now(): string;
  newId(): string;
  log(...parts: unknown[]): void;
}

export interface ExchangeSteps {
  // Retrieval is over: the answer's numbered sources; streaming starts.
  onSources(sources: ChatSource[]): void;
  // The raw answer so far; the page shows it cleaned, once per frame.
  onRaw(raw: string): void;
  // The stream is on its way and can be stopped.
  onStream(answer: ChatAnswer): void;
}

export interface Question {
  text: string;
  shown: readonly ShownMessage[];
  scopeArchiveId: string | null;
  model: string;
}

// The answer as the assistant message to show. Never rejects: a failed
// retrieval answers without sources, a failed stream keeps what came.
export async function answerQuestion(
  question: Question,
  deps: ExchangeDeps,
  steps: ExchangeSteps,
): Promise<ShownMessage> {
  let candidates: ChatSourceCandidate[] = [];
  try {
    candidates = await deps.retrieve(question.text, question.scopeArchiveId);
  } catch (error) {
    deps.log("[AI] retrieval failed:", errorText(error));
  }
  const sources = candidates.map(toChatSource);
  steps.onSources(sources);

  let raw = "";
  const answer = deps.stream(
    question.model,
    chatMessages(sources, question.shown, question.text),
    (content) => {
      raw += content;
      steps.onRaw(raw);
    },
  );
  steps.onStream(answer);
  const end = await answer.ended;
  const failure = end.reason === "error" ? end.message : undefined;
  const cutShort = failure !== undefined && raw !== "" ? failure : undefined;
  if (failure !== undefined && raw === "") raw = UNREACHABLE_REPLY;

  const cited = citedSources(citedNumbers(raw), sources);
  const content = cleanAnswer(raw);
  const archive = archiveForActions(
    question.scopeArchiveId,
    cited,
    deps.archives(),
  );
  const now = deps.now();
  const today = localDateIn(0, new Date(now));
  const actions = proposeActions(question.text, content, archive, today);
  const message: ShownMessage = {
    id: deps.newId(),
    role: "assistant",
    content,
    createdAt: now,
  };
  if (cited.length > 0) message.sourceDocs = cited;
  if (actions.length > 0) message.actions = actions;
  if (cutShort !== undefined) message.cutShort = cutShort;
  return message;
}

// A message of the chat store as it is shown again.
export function shownFromStored(stored: ChatMessage): ShownMessage {
  const shown: ShownMessage = {
    id: stored.id,
    role: stored.role,
    content: stored.content,
    createdAt: stored.createdAt,
  };
  const sources = readStoredSources(stored.sources);
  if (sources.length > 0) shown.sourceDocs = sources;
  const cutShort = readStoredCutShort(stored.sources);
  if (cutShort !== undefined) shown.cutShort = cutShort;
  return shown;
}

export type ChatStore = Pick<
  CommandGroups["chatApi"],
  "createConversation" | "appendMessage"
>;

// Stores the question and its answer, first creating the conversation when
// there is none; answers the conversation's id. An ephemeral chat stores
// nothing and has none.
export async function storeExchange(
  store: ChatStore,
  exchange: {
    ephemeral: boolean;
    conversationId: string | null;
    question: string;
    answer: ShownMessage;
    scopeArchiveId: string | null;
    model: string;
  },
): Promise<string | null> {
  if (exchange.ephemeral) return null;
  let id = exchange.conversationId;
  if (!id) {
    const scope = scopeOf(exchange.scopeArchiveId);
    const created = await store.createConversation(
      firstChars(exchange.question, CONVERSATION_TITLE_CHARS),
      scope.kind,
      scope.archiveIds,
      exchange.model,
    );
    id = created.id;
  }
  await store.appendMessage(id, "user", exchange.question);
  await store.appendMessage(
    id,
    "assistant",
    exchange.answer.content,
    storedSources(exchange.answer.sourceDocs, exchange.answer.cutShort),
  );
  return id;
}
