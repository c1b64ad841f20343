// The language-model work on one document: its type, tags and summary, and
// the further fields worth keeping for its type. Every request waits its turn
// in the AI request queue at normal priority.
import { docTypesApi, type CommandGroups } from "../bridge/api";
import { errorText } from "../bridge/errors";
import {
  allowedDocTypes,
  classificationMessages,
  discoveryMessages,
  parseModelReply,
  readClassificationReply,
  readDiscoveredFields,
  readSummaryReply,
  summaryMessages,
  type CustomDocTypeLabels,
  type DiscoveredField,
} from "./prompts";
import type { SubmitAiRequest } from "./aiQueue";
import type { OllamaMessage } from "../bridge/types";

export const DISCOVERY_TIMEOUT_SECS = 90;

export interface ModelDeps {
  api: Pick<CommandGroups, "aiApi">;
  submit: SubmitAiRequest;
  customDocTypes(force?: boolean): Promise<CustomDocTypeLabels[]>;
  log(...parts: unknown[]): void;
}

// ---- The user's own document types ----

// Where the list of the user's types comes from: `load` answers the list held,
// reading it first when there is none or `force` is set; `forget` drops it so
// that the next load reads it again.
export interface CustomDocTypeSource {
  load(force: boolean): Promise<CustomDocTypeLabels[]>;
  forget(): void;
}

let cached: CustomDocTypeLabels[] = [];

const ownCache: CustomDocTypeSource = {
  load: async (force) => {
    if (cached.length > 0 && !force) return cached;
    try {
      cached = await docTypesApi.list();
    } catch {
      // The list read before, if any, still serves.
    }
    return cached;
  },
  forget: () => {
    cached = [];
  },
};

let source: CustomDocTypeSource = ownCache;

// The translations keep the types too, to show their names: they install
// their own source here so that one list serves both. null restores this one.
export function setCustomDocTypeSource(next: CustomDocTypeSource | null): void {
  source = next ?? ownCache;
}

// Forgets the list after the user changed a type; the next classification
// reads it again.
export function forgetCustomDocTypes(): void {
  source.forget();
}

export function loadCustomDocTypes(
  force = false,
): Promise<CustomDocTypeLabels[]> {
  return source.load(force);
}

// True when the model server answers with its model list.
export async function isOllamaAvailable(
  api: Pick<CommandGroups, "aiApi">,
): Promise<boolean> {
  try {
    await api.aiApi.checkOllama();
    return true;
  } catch {
    return false;
  }
}

function complete(
  deps: ModelDeps,
  label: string,
  model: string,
  messages: OllamaMessage[],
  timeoutSecs?: number,
): Promise<string> {
  return deps.submit(label, "normal", () =>
    deps.api.aiApi.complete(model, messages, timeoutSecs),
  );
}

export type SaveClassification = (
  documentId: string,
  documentType: string,
  summary: string | undefined,
  tags: string[],
) => Promise<void>;

// `runClassification` with its dependencies already bound, as pages take it.
export type ClassifyDocument = (
  documentId: string,
  text: string,
  model: string,
  save: SaveClassification,
) => Promise<void>;

// Classifies and summarises the document, then hands the result to `save`
// once and waits for it. An unusable classification saves nothing; an
// unusable summary saves the type and tags without one.
export async function runClassification(
  documentId: string,
  text: string,
  model: string,
  save: SaveClassification,
  deps: ModelDeps,
): Promise<void> {
  let documentType: string;
  let tags: string[];
  try {
    const customTypes = await deps.customDocTypes();
    const reply = await complete(
      deps,
      "classification",
      model,
      classificationMessages(text, customTypes),
    );
    ({ documentType, tags } = readClassificationReply(
      reply,
      allowedDocTypes(customTypes),
    ));
  } catch (error) {
    deps.log("[AI] classification failed:", errorText(error));
    return;
  }
  let summary: string | undefined;
  try {
    const reply = await complete(
      deps,
      "summary",
      model,
      summaryMessages(text, documentType),
    );
    summary = readSummaryReply(reply);
  } catch (error) {
    deps.log(
      "[AI] summarization failed; saving classification without summary:",
      errorText(error),
    );
  }
  await save(documentId, documentType, summary, tags);
}

// Up to six fields found for the document's type. A reply that is not JSON
// gives none; a failed or timed-out request fails.
export async function runFieldDiscovery(
  text: string,
  documentType: string,
  model: string,
  deps: ModelDeps,
): Promise<DiscoveredField[]> {
  const reply = await complete(
    deps,
    "field-discovery",
    model,
    discoveryMessages(text, documentType),
    DISCOVERY_TIMEOUT_SECS,
  );
  let parsed: unknown;
  try {
    parsed = parseModelReply(reply);
  } catch (error) {
    deps.log("[AI] discovery JSON parse failed:", errorText(error));
    return [];
  }
  return readDiscoveredFields(parsed);
}
