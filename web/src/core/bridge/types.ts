// The records the program answers, with the keys it writes. Absent values are
// null; times are RFC 3339 texts in UTC; JSON columns arrive parsed.

export type Json =
  null | boolean | number | string | Json[] | { [key: string]: Json };

export type ArchiveType =
  "person" | "company" | "case" | "custom" | (string & {});

export interface Archive {
  id: string;
  name: string;
  type: ArchiveType;
  avatar: string | null;
  fields: Record<string, string>;
  tags: string[];
  templateId: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface ArchiveSummary {
  id: string;
  name: string;
  type: ArchiveType;
  templateId: string | null;
  pinnedAt: string | null;
  updatedAt: string;
  tags: string[];
  fileCount: number;
  nextExpiry: string | null;
  overdueCount: number;
  expiringCount: number;
  docTypes: string[];
}

export interface CreateArchivePayload {
  name: string;
  type: ArchiveType;
  avatar?: string;
  fields?: Record<string, string>;
  tags?: string[];
  templateId?: string;
}

export interface UpdateArchivePayload {
  name?: string;
  avatar?: string;
  fields?: Record<string, string>;
  tags?: string[];
}

export type OcrStatus =
  "pending" | "processing" | "done" | "failed" | "skipped" | (string & {});

export interface Document {
  id: string;
  filename: string;
  relativePath: string;
  fileType: string;
  mimeType: string | null;
  sizeBytes: number;
  fileHash: string;
  ocrText: string | null;
  ocrStatus: OcrStatus;
  ocrLanguages: string | null;
  summary: string | null;
  documentType: string | null;
  autoTags: string[];
  extractedFields: Json;
  version: number;
  previousVersionId: string | null;
  archiveIds: string[];
  uploadedAt: string;
  fileDate: string | null;
  expiryDate: string | null;
  title: string | null;
  description: string | null;
}

// What an upload or an ingest answers: the document, and whether its bytes
// mended that existing document's damaged stored file instead of adding one.
export type ImportedDocument = Document & { mended: boolean };

export interface UploadDocumentPayload {
  archiveId: string;
  sourcePath: string;
  filename?: string;
  fileDate?: string;
}

// A value of a filed document's extracted fields, with an archive holding it.
export interface FiledValue {
  archiveId: string;
  value: string;
}

export interface ReportDocument {
  id: string;
  filename: string;
  fileType: string;
  documentType: string | null;
  archiveIds: string[];
  uploadedAt: string;
  fileDate: string | null;
  expiryDate: string | null;
  title: string | null;
}

// A brief line as the program sends it: the members of a BriefDocument in
// this order, without their keys.
export type BriefLine = [
  id: string,
  filename: string,
  summary: string | null,
  documentType: string | null,
  archiveIds: string[],
  uploadedAt: string,
  fileDate: string | null,
  expiryDate: string | null,
];

// A report line as the lean report sends it: what the expiry and
// missing-document lists read of a document.
export type ReportItem = Pick<
  ReportDocument,
  "id" | "filename" | "documentType" | "archiveIds" | "expiryDate" | "title"
>;

// A current document as the brief line a timeline shows.
export interface BriefDocument {
  id: string;
  filename: string;
  summary: string | null;
  documentType: string | null;
  archiveIds: string[];
  uploadedAt: string;
  fileDate: string | null;
  expiryDate: string | null;
}

export interface DocumentVersion {
  id: string;
  version: number;
  filename: string;
  uploadedAt: string;
  sizeBytes: number;
  relativePath: string;
}

export interface TrashedDocument {
  id: string;
  filename: string;
  title: string | null;
  sizeBytes: number;
  trashedAt: string;
  archiveNames: string[];
}

export interface TrashedArchive {
  id: string;
  name: string;
  archiveType: string;
  trashedAt: string;
  fileCount: number;
}

export interface TrashStats {
  documentCount: number;
  archiveCount: number;
  totalBytes: number;
}

export interface Reminder {
  id: string;
  archiveId: string;
  documentId: string | null;
  type: string;
  title: string;
  dueDate: string;
  advanceDays: number;
  repeat: string | null;
  notes: string | null;
  isAutoCreated: boolean;
  isDismissed: boolean;
  isSuggested: boolean;
  status: string;
  snoozedUntil: string | null;
  dismissReason: string | null;
  completedAt: string | null;
  createdAt: string;
  archiveName: string | null;
  documentName: string | null;
}

export interface NewReminder {
  archiveId: string;
  documentId?: string;
  reminderType: string;
  title: string;
  dueDate: string;
  notes?: string;
  suggested?: boolean;
}

export interface Notification {
  id: string;
  kind: string;
  title: string;
  body: string | null;
  archiveId: string | null;
  documentId: string | null;
  taskId: string | null;
  jobId: string | null;
  dedupeKey: string | null;
  createdAt: string;
  readAt: string | null;
}

export interface NewNotification {
  kind: string;
  title: string;
  body?: string;
  archiveId?: string;
  documentId?: string;
  taskId?: string;
  jobId?: string;
  dedupeKey?: string;
}

export interface ActivityEntry {
  id: string;
  archiveId: string | null;
  documentId: string | null;
  kind: string;
  detail: Json;
  userId: string | null;
  createdAt: string;
  archiveName: string | null;
}

export interface ConflictResolution {
  id: string;
  archiveId: string;
  signature: string;
  fieldType: string;
  decision: string;
  chosenValue: string | null;
  note: string | null;
  createdAt: string;
}

export interface Template {
  id: string;
  name: string;
  type: ArchiveType;
  fields: Json;
  requiredDocuments: Json;
  isBuiltIn: boolean;
}

export interface CreateTemplatePayload {
  name: string;
  type: ArchiveType;
  fields: Json;
  requiredDocuments: Json;
}

export interface SavedView {
  id: string;
  name: string;
  page: string;
  config: string;
  createdAt: string;
}

export interface CreateSavedViewPayload {
  name: string;
  page: string;
  config: string;
}

export interface CustomDocType {
  key: string;
  labels: string; // JSON text: language code -> display name
  createdAt: string;
}

export interface RequiredDocOverride {
  archiveId: string;
  docKey: string;
  status: string;
  reason: string | null;
  createdAt: string;
}

export interface Relation {
  id: string;
  fromArchiveId: string;
  toArchiveId: string;
  relationType: string;
  label: string | null;
}

export type FactType = "name" | "email" | "idNumber" | "employer";

export interface SharedFact {
  type: FactType;
  value: string;
}

// Two archives whose documents share identity facts, the rarest fact first.
export interface RelationSuggestion {
  fromArchiveId: string;
  toArchiveId: string;
  shared: SharedFact[];
  strength: number;
}

// The strongest suggestions, as many as the graph draws, of `total` in all.
export interface RelationSuggestions {
  strongest: RelationSuggestion[];
  total: number;
}

export interface CreateRelationPayload {
  fromArchiveId: string;
  toArchiveId: string;
  relationType: string;
  label?: string;
}

export interface SearchHit {
  type: string;
  archiveId: string;
  archiveName: string;
  archiveType: string;
  documentId: string | null;
  documentFilename: string | null;
  fileType: string | null;
  documentDate: string | null;
  expiryDate: string | null;
  snippet: string;
  score: number;
  matchSources: string[];
}

export type JobType =
  | "ocr"
  | "classification"
  | "field_extraction"
  | "embedding"
  | "reindex"
  | "cleanup";

export type JobStatus =
  "queued" | "running" | "succeeded" | "failed" | "cancelled";

// How many jobs stand in each status, and in all: the library's own counts,
// however many jobs there are.
export type JobCounts = Record<JobStatus | "all", number>;

// Where a page of the job list ended: its last job.
export type JobCursor = Pick<ProcessingJob, "updatedAt" | "id">;

export interface ProcessingJob {
  id: string;
  documentId: string | null;
  archiveId: string | null;
  jobType: JobType;
  status: JobStatus;
  stage: string | null;
  progress: number;
  attempts: number;
  maxAttempts: number;
  error: string | null;
  payload: Json;
  result: Json;
  lockedAt: string | null;
  startedAt: string | null;
  finishedAt: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface CreateProcessingJobPayload {
  documentId?: string;
  archiveId?: string;
  jobType: JobType;
  stage?: string;
  payload?: Json;
  maxAttempts?: number;
}

export interface UpdateProcessingJobPayload {
  status: JobStatus;
  stage?: string;
  progress?: number;
  error?: string;
  result?: Json;
}

export interface ChatConversation {
  id: string;
  title: string;
  scopeKind: string;
  scopeArchiveIds: string[];
  model: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface ChatMessage {
  id: string;
  conversationId: string;
  role: "user" | "assistant";
  content: string;
  sources: Json;
  createdAt: string;
}

export interface RagHit {
  documentId: string;
  archiveId: string;
  filename: string;
  archiveName: string;
  excerpt: string;
  score: number;
}

// One message to the language model.
export interface OllamaMessage {
  role: "system" | "user" | "assistant";
  content: string;
}

export interface OcrResult {
  text: string;
  confidence: number;
  languages_detected: string[];
  pages: number;
  page_offsets: number[];
}

export interface ParseResult {
  text: string;
  metadata: Json;
}

export interface RuntimeConfig {
  sidecarPort: number;
  ollamaUrl: string;
  bundledOllamaUrl: string;
}

export interface BackupResult {
  backupDir: string;
  fileCount: number;
  totalBytes: number;
  createdAt: string;
  encrypted: boolean;
  // Stored files whose bytes no longer matched the library's checksum when copied.
  damaged: string[];
  // The same files, in the same order, as the user knows them.
  damagedFiles: NamedStoredFile[];
  // Files the library lists that its storage folder lacked: not in the backup,
  // which is then no backup of them.
  missing: string[];
  // The same files, in the same order, as the user knows them.
  missingFiles: NamedStoredFile[];
}

export interface NamedStoredFile {
  path: string;
  archiveName: string | null; // null: a file of the Inbox
  fileName: string;
}

export interface VerifyReport {
  ok: boolean;
  checked: number;
  mismatches: string[];
  missing: string[];
  // Copied whole, but already damaged in the library when the backup was made.
  damaged: string[];
  // Listed by the library but absent from its storage folder when the backup
  // was made, so not in it: restored as documents without a file.
  missingFromLibrary: string[];
  // What the backup's copy of the library is; only "library" and "encrypted"
  // (checked by its key after the restore) can be restored.
  database: "library" | "encrypted" | "notALibrary" | "unlisted" | "unchecked";
  databaseProblem: string | null; // why it is not a library
}

export interface LanServerInfo {
  port: number;
  ip: string;
  url: string;
}

// How many documents an export packed, and the file names it could not read.
export interface ExportResult {
  written: number;
  skipped: string[];
}

export interface ExportRequest {
  archiveId: string;
  documentIds: string[];
  outputPath: string;
  storageRoot: string;
}

// Settings are stored as texts under their keys.
export type Settings = Record<string, string>;

// [locked, unlock without asking]
export type LockState = [boolean, boolean];
