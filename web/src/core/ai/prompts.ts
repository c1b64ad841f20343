// What the language model is told about a document, and how its replies are
// read back: the document types it may choose from, the classification,
// summary and field-discovery prompts, and the clean-up of a reply before it
// is parsed as JSON. The texts are the model's instructions, word for word.
import type { OllamaMessage } from "../bridge/types";

export const builtInDocTypes = [
  "enrollment_letter",
  "employment_letter",
  "reference_letter",
  "government_letter",
  "contract",
  "invoice",
  "receipt",
  "passport",
  "permit",
  "medical_record",
  "insurance",
  "bank_statement",
  "tax_document",
  "other",
] as const;

const builtIns: ReadonlySet<string> = new Set(builtInDocTypes);

export function isBuiltInDocType(key: string): boolean {
  return builtIns.has(key);
}

// The user's own types as the prompts need them: the key and the JSON text
// of its display names by language.
export interface CustomDocTypeLabels {
  key: string;
  labels: string;
}

export const CLASSIFICATION_EXCERPT_CHARS = 2000;
export const DISCOVERY_EXCERPT_CHARS = 3000;
export const MAX_TAGS = 3;
export const MAX_DISCOVERED_FIELDS = 6;

const SUMMARY_ONE_SENTENCE_STATUS =
  "In one sentence, state: applicant name, application type, application number if present, and current status.";
const SUMMARY_ONE_SENTENCE_PAYMENT =
  "In one sentence, state: payer, payee, amount, date, and purpose.";

export const summaryInstructions: Readonly<Record<string, string>> = {
  enrollment_letter:
    "In one sentence, state: who is enrolled, at which institution, for what period, and enrollment status (full-time/part-time).",
  government_letter: SUMMARY_ONE_SENTENCE_STATUS,
  permit: SUMMARY_ONE_SENTENCE_STATUS,
  contract:
    "In one sentence, state: parties involved, contract purpose, key dates, and value if present.",
  invoice: SUMMARY_ONE_SENTENCE_PAYMENT,
  receipt: SUMMARY_ONE_SENTENCE_PAYMENT,
};

export const DEFAULT_SUMMARY_INSTRUCTION =
  "Provide a concise summary in 1-3 sentences in the same language as the document.";

export const fieldDiscoveryHints: Readonly<Record<string, string>> = {
  enrollment_letter:
    "institution_name, program_name, course_level, weekly_hours, enrollment_status, start_date, end_date, tuition",
  employment_letter:
    "job_title, employer_name, noc_code, hourly_wage, employment_type, start_date, hours_per_week",
  reference_letter:
    "referrer_name, referrer_title, relationship, duration_known",
  government_letter:
    "issuing_agency, application_number, decision, deadline, applicant_name",
  contract:
    "parties, contract_value, currency, start_date, end_date, contract_type",
  invoice:
    "invoice_number, due_date, total_amount, currency, vendor_name, line_items_count",
  receipt:
    "merchant_name, total_amount, currency, payment_method, transaction_id",
  passport: "passport_number, country, nationality, place_of_birth, issue_date",
  permit: "permit_number, permit_type, issuing_country, conditions",
  medical_record:
    "patient_name, diagnosis, doctor_name, clinic_name, visit_date",
  insurance:
    "policy_number, insurer_name, coverage_type, coverage_amount, beneficiary",
  bank_statement:
    "account_number, bank_name, statement_period, opening_balance, closing_balance",
  tax_document:
    "tax_year, taxpayer_name, total_income, tax_owed, refund_amount",
};

const own = (table: Readonly<Record<string, string>>, key: string) =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;

const CLASSIFICATION_ROWS = (types: string) => [
  "You are a document classifier. Output ONLY valid JSON with exactly two fields:",
  `"document_type": one of [${types}]`,
  '"tags": an array of 1-3 short keyword tags in lowercase ASCII snake_case (e.g. "study_permit", "ircc", "decision_letter", "renewal", "lasalle_college"). Tags are auxiliary keywords - issuing authority, specific permit/visa type, document subtype, named institutions. Do NOT repeat the document_type as a tag.',
  "Definitions for document_type (use these precisely, in priority order):",
  "- permit: ANY document whose subject is an immigration permit or visa - Study Permit, Work Permit, Visitor Visa, Temporary Resident Visa/Document, PR card, LMIA, or equivalent in other countries. This applies to BOTH physical permit cards AND decision letters announcing the permit. Even if the document is on government letterhead (IRCC, USCIS, CBSA), if the subject is a permit/visa, classify as permit.",
  "- government_letter: official letters or notices from a government/tax/immigration authority that are NOT about a specific permit/visa - e.g. application status updates without a decision, requests for documents, refusal letters with no permit attached, tax notices, general government correspondence.",
  "- enrollment_letter: ONLY from educational institutions (schools, colleges, universities) confirming student enrollment status.",
  "- employment_letter: from an employer confirming employment status.",
  "- passport: a passport document (the passport itself, not a visa stamp inside).",
  "Quick rule: if the document mentions 'Study Permit', 'Work Permit', 'LMIA', 'Visitor Visa', 'Temporary Resident' as the SUBJECT, output permit.",
];

const CHINESE_TYPE_NAMES =
  "enrollment_letter=在读证明, employment_letter=在职证明, reference_letter=推荐信, government_letter=政府信函, permit=许可证/签证, bank_statement=银行对账单, tax_document=税务文件";

export const SUMMARY_SYSTEM_MESSAGE =
  'You are a document summarizer. Output ONLY valid JSON: {"summary": "..."}. Write the summary in the same language as the document. Maximum 150 words.';

export const DISCOVERY_SYSTEM_MESSAGE = [
  "You are a document field discoverer. Given OCR text and a document type, identify structured fields that are useful to track beyond standard name/email/phone/date/amount/id extraction.",
  "",
  'Output ONLY a JSON object: {"fields": [{"key": "...", "label": "...", "value": "..."}]}.',
  "Rules:",
  "- key: snake_case, lowercase ASCII",
  "- label: human-readable, written in the same language as the document",
  "- value: the actual value found in the text, verbatim or lightly normalized",
  "- omit fields where you cannot find a value in the text",
  "- maximum 6 fields",
  "- prefer document-specific fields over generic ones",
].join("\n");

// The text values of a labels object, in order; anything else gives none.
export function docTypeDisplayNames(labels: string): string[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(labels);
  } catch {
    return [];
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed))
    return [];
  return Object.values(parsed).filter(
    (name): name is string => typeof name === "string",
  );
}

// One line per custom type that has names: its key and its distinct names.
export function customTypeLines(
  customTypes: readonly CustomDocTypeLabels[],
): string {
  return customTypes
    .map((type) => {
      const names = [...new Set(docTypeDisplayNames(type.labels))].join(" / ");
      return names === ""
        ? ""
        : `- ${type.key}: user-defined type meaning "${names}"\n`;
    })
    .join("");
}

export function allowedDocTypes(
  customTypes: readonly CustomDocTypeLabels[],
): string[] {
  return [...builtInDocTypes, ...customTypes.map((type) => type.key)];
}

export function classificationMessages(
  text: string,
  customTypes: readonly CustomDocTypeLabels[],
): OllamaMessage[] {
  const system =
    CLASSIFICATION_ROWS(allowedDocTypes(customTypes).join(", ")).join("\n") +
    "\n" +
    customTypeLines(customTypes) +
    CHINESE_TYPE_NAMES;
  return [
    { role: "system", content: system },
    {
      role: "user",
      content: `Classify this document:\n\n${text.slice(0, CLASSIFICATION_EXCERPT_CHARS)}`,
    },
  ];
}

export function summaryInstruction(documentType: string): string {
  return own(summaryInstructions, documentType) ?? DEFAULT_SUMMARY_INSTRUCTION;
}

export function summaryMessages(
  text: string,
  documentType: string,
): OllamaMessage[] {
  const excerpt = text.slice(0, CLASSIFICATION_EXCERPT_CHARS);
  return [
    { role: "system", content: SUMMARY_SYSTEM_MESSAGE },
    {
      role: "user",
      content: `${summaryInstruction(documentType)}\n\nDocument:\n${excerpt}`,
    },
  ];
}

export function discoveryInstruction(documentType: string): string {
  const hint = own(fieldDiscoveryHints, documentType);
  return hint === undefined
    ? `For a ${documentType}, identify any document-specific structured information.`
    : `For a ${documentType}, useful fields often include: ${hint}.`;
}

export function discoveryMessages(
  text: string,
  documentType: string,
): OllamaMessage[] {
  const excerpt = text.slice(0, DISCOVERY_EXCERPT_CHARS);
  return [
    { role: "system", content: DISCOVERY_SYSTEM_MESSAGE },
    {
      role: "user",
      content: `${discoveryInstruction(documentType)}\n\nDocument text:\n${excerpt}`,
    },
  ];
}

// Drops reasoning blocks and a code fence around the JSON the model was asked
// for. Models put white space between a reasoning block and the fence and
// after the closing fence, so both fences are looked for past white space.
export function stripModelReply(text: string): string {
  return text
    .replace(/<think>[\s\S]*?<\/think>/gi, "")
    .replace(/^\s*```(?:json)?\s*/i, "")
    .replace(/\s*```\s*$/, "")
    .trim();
}

// The cleaned reply as JSON; throws when it is not JSON.
export function parseModelReply(text: string): unknown {
  return JSON.parse(stripModelReply(text));
}

const member = (value: unknown, key: string): unknown =>
  value !== null && typeof value === "object" && !Array.isArray(value)
    ? (value as Record<string, unknown>)[key]
    : undefined;

// Lower-case ASCII snake_case; anything else becomes "_".
const snakeCase = (text: string) =>
  text
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9_]/g, "_");

// Up to three distinct tags, none equal to the document's type.
export function normalizeTags(raw: unknown, documentType: string): string[] {
  if (!Array.isArray(raw)) return [];
  const tags: string[] = [];
  for (const entry of raw) {
    if (typeof entry !== "string") continue;
    const tag = snakeCase(entry).replace(/^_+|_+$/g, "");
    if (tag === "" || tag === documentType || tags.includes(tag)) continue;
    tags.push(tag);
    if (tags.length === MAX_TAGS) break;
  }
  return tags;
}

export interface Classification {
  documentType: string;
  tags: string[];
}

// A type outside the allowed ones is "other". Throws when the reply is not JSON.
export function readClassificationReply(
  reply: string,
  allowedTypes: readonly string[],
): Classification {
  const parsed = parseModelReply(reply);
  const type = member(parsed, "document_type");
  const documentType =
    typeof type === "string" && allowedTypes.includes(type) ? type : "other";
  return {
    documentType,
    tags: normalizeTags(member(parsed, "tags"), documentType),
  };
}

// The trimmed summary, or undefined when the reply holds no text summary.
// Throws when the reply is not JSON.
export function readSummaryReply(reply: string): string | undefined {
  const summary = member(parseModelReply(reply), "summary");
  return typeof summary === "string" ? summary.trim() : undefined;
}

export interface DiscoveredField {
  key: string;
  label: string;
  value: string;
}

// The usable fields of a parsed discovery reply, at most six.
export function readDiscoveredFields(parsed: unknown): DiscoveredField[] {
  const fields = member(parsed, "fields");
  if (!Array.isArray(fields)) return [];
  const kept: DiscoveredField[] = [];
  for (const entry of fields) {
    const key = member(entry, "key");
    const label = member(entry, "label");
    const value = member(entry, "value");
    if (
      typeof key !== "string" ||
      typeof label !== "string" ||
      typeof value !== "string"
    )
      continue;
    const field = {
      key: snakeCase(key),
      label: label.trim(),
      value: value.trim(),
    };
    if (field.key === "" || field.label === "" || field.value === "") continue;
    kept.push(field);
    if (kept.length === MAX_DISCOVERED_FIELDS) break;
  }
  return kept;
}
