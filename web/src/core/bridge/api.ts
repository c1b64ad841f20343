// The program's commands, grouped as the pages use them. Each operation sends
// one named command with camelCase argument keys; optional values the caller
// does not have are left out unless a command wants an explicit null.
import { invoke as liveInvoke, type Invoke } from "./commands";
import {
  extractFields,
  vectorDelete,
  vectorSearch,
  vectorStore,
} from "./sidecar";
import type {
  ActivityEntry,
  Archive,
  ArchiveSummary,
  BackupResult,
  BriefDocument,
  BriefLine,
  ChatConversation,
  ChatMessage,
  ConflictResolution,
  CreateArchivePayload,
  CreateProcessingJobPayload,
  CreateRelationPayload,
  CreateSavedViewPayload,
  CreateTemplatePayload,
  CustomDocType,
  Document,
  DocumentVersion,
  FiledValue,
  ExportRequest,
  ExportResult,
  ImportedDocument,
  Json,
  LanServerInfo,
  LockState,
  NewNotification,
  NewReminder,
  Notification,
  OllamaMessage,
  OcrResult,
  ParseResult,
  ProcessingJob,
  JobCounts,
  JobCursor,
  RagHit,
  Relation,
  RelationSuggestions,
  Reminder,
  ReportDocument,
  ReportItem,
  RequiredDocOverride,
  RuntimeConfig,
  SavedView,
  SearchHit,
  Settings,
  Template,
  TrashedArchive,
  TrashedDocument,
  TrashStats,
  UpdateArchivePayload,
  UpdateProcessingJobPayload,
  UploadDocumentPayload,
  VerifyReport,
} from "./types";

// Drops the keys whose value is undefined, so the arguments read as sent.
export function compact(
  args: Record<string, unknown>,
): Record<string, unknown> {
  return Object.fromEntries(
    Object.entries(args).filter(([, value]) => value !== undefined),
  );
}

// The document a brief line stands for.
function briefDocumentOf(line: BriefLine): BriefDocument {
  return {
    id: line[0],
    filename: line[1],
    summary: line[2],
    documentType: line[3],
    archiveIds: line[4],
    uploadedAt: line[5],
    fileDate: line[6],
    expiryDate: line[7],
  };
}

export interface OcrUpdate {
  id: string;
  status: string;
  text?: string;
  fields?: string;
  tokenizedText?: string;
  pageOffsets?: string;
}

export interface ConflictDecision {
  archiveId: string;
  signature: string;
  fieldType: string;
  decision: string;
  chosenValue?: string;
  note?: string;
}

export interface NewActivity {
  archiveId?: string;
  documentId?: string;
  kind: string;
  detail?: Json;
}

// The command groups over any way of sending commands; the page uses the
// live ones below, tests a fake program.
export function createCommandGroups(invoke: Invoke) {
  const call = <T>(command: string, args: Record<string, unknown> = {}) =>
    invoke<T>(command, compact(args));

  const archivesApi = {
    create: (payload: CreateArchivePayload) =>
      call<Archive>("create_archive", { payload }),
    get: (id: string) => call<Archive>("get_archive", { id }),
    list: () => call<Archive[]>("list_archives"),
    summaries: (limit?: number, offset?: number) =>
      call<ArchiveSummary[]>("list_archive_summaries", { limit, offset }),
    setPinned: (id: string, pinned: boolean) =>
      call<null>("set_archive_pinned", { id, pinned }),
    update: (id: string, payload: UpdateArchivePayload) =>
      call<Archive>("update_archive", { id, payload }),
    // Answers the ids of the documents that went to the trash with the archive.
    delete: (id: string) => call<string[]>("trash_archive", { id }),
    restore: (id: string) => call<string[]>("restore_archive", { id }),
    purge: (id: string, storageRoot: string) =>
      call<null>("purge_archive", { id, storageRoot }),
    listTrashed: () => call<TrashedArchive[]>("list_trashed_archives"),
  };

  const trashApi = {
    stats: () => call<TrashStats>("get_trash_stats"),
    empty: (storageRoot: string) =>
      call<number>("empty_trash", { storageRoot }),
  };

  const backupApi = {
    create: (destParent: string) =>
      call<BackupResult>("create_backup", { destParent }),
    verify: (backupDir: string) =>
      call<VerifyReport>("verify_backup", { backupDir }),
    restore: (backupDir: string, newRoot: string) =>
      call<null>("restore_backup", { backupDir, newRoot }),
    lastBackupAt: () => call<string | null>("get_last_backup_at"),
    recoveryKey: () => call<string | null>("get_recovery_key"),
    encryptionStatus: () => call<boolean>("encryption_status"),
    // Copies the database aside before an update; answers the copy's path.
    preUpdateSnapshot: () => call<string>("pre_update_snapshot"),
  };

  const savedViewsApi = {
    list: (page?: string) => call<SavedView[]>("list_saved_views", { page }),
    create: (payload: CreateSavedViewPayload) =>
      call<SavedView>("create_saved_view", { payload }),
    delete: (id: string) => call<null>("delete_saved_view", { id }),
  };

  const chatApi = {
    listConversations: () =>
      call<ChatConversation[]>("list_chat_conversations"),
    createConversation: (
      title: string,
      scopeKind: string,
      scopeArchiveIds: string[],
      model?: string | null,
    ) =>
      call<ChatConversation>("create_chat_conversation", {
        title,
        scopeKind,
        scopeArchiveIds,
        model: model ?? null,
      }),
    rename: (id: string, title: string) =>
      call<null>("rename_chat_conversation", { id, title }),
    updateScope: (id: string, scopeKind: string, scopeArchiveIds: string[]) =>
      call<null>("update_chat_conversation_scope", {
        id,
        scopeKind,
        scopeArchiveIds,
      }),
    delete: (id: string) => call<null>("delete_chat_conversation", { id }),
    listMessages: (conversationId: string) =>
      call<ChatMessage[]>("list_chat_messages", { conversationId }),
    appendMessage: (
      conversationId: string,
      role: string,
      content: string,
      sources?: Json,
    ) =>
      call<ChatMessage>("append_chat_message", {
        conversationId,
        role,
        content,
        sources: sources ?? null,
      }),
  };

  const documentsApi = {
    ingest: (payload: UploadDocumentPayload, storageRoot: string) =>
      call<ImportedDocument>("ingest_file", { payload, storageRoot }),
    get: (id: string) => call<Document>("get_document", { id }),
    list: (archiveId: string, limit?: number, offset?: number) =>
      call<Document[]>("list_documents", { archiveId, limit, offset }),
    count: (archiveId: string) =>
      call<number>("count_documents", { archiveId }),
    listAll: (limit?: number, offset?: number) =>
      call<Document[]>("list_all_documents", { limit, offset }),
    // Every document without its extracted text (`ocrText` is null), for
    // pages that read only what the library knows about each one.
    listAllWithoutText: () =>
      call<Document[]>("list_all_documents", { withText: false }),
    // A page of the documents as brief lines: what a timeline shows, a
    // fraction of the whole record.
    listBrief: async (limit: number, offset: number) =>
      (
        await call<BriefLine[]>("list_all_documents", {
          brief: true,
          limit,
          offset,
        })
      ).map(briefDocumentOf),
    // Only the documents the expiry and missing-document lists are made
    // from: those with an expiry date and, per archive with a template, one
    // of each document type. Both lists come out as from every document.
    listReportItems: () =>
      call<ReportItem[]>("list_report_documents", { lean: true }),
    // The current documents among `ids`, without their extracted text
    // (`ocrText` is null), for pages that only name a few of them.
    listByIdsWithoutText: (ids: readonly string[]) =>
      call<Document[]>("list_all_documents", { ids, withText: false }),
    // The distinct values of the named extracted-field lists across the
    // filed documents, most recent document first, narrowed to those whose
    // normal form is that of one of `matching` (the library keeps an index of
    // them): what matching against the whole library needs, without reading
    // every document.
    listFiledValues: (lists: readonly string[], matching: readonly string[]) =>
      call<FiledValue[]>("list_all_documents", {
        fieldValues: lists,
        matching,
      }),
    // Every current document as a report line, for work over the whole library.
    listReportLines: () => call<ReportDocument[]>("list_report_documents"),
    // Current documents no type fits yet: none, an empty one or "other".
    countUnclassified: () =>
      call<number>("count_all_documents", { unclassified: true }),
    delete: (id: string) => call<null>("trash_document", { id }),
    restore: (id: string) => call<null>("restore_document", { id }),
    purge: (id: string, storageRoot: string) =>
      call<null>("purge_document", { id, storageRoot }),
    listTrashed: () => call<TrashedDocument[]>("list_trashed_documents"),
    updateOcrStatus: (update: OcrUpdate) =>
      call<null>("update_document_ocr", { ...update }),
    updateFields: (id: string, fieldsJson: string) =>
      call<null>("update_document_fields", { id, fieldsJson }),
    updateClassification: (
      id: string,
      documentType?: string,
      summary?: string,
    ) =>
      call<null>("update_document_classification", {
        id,
        documentType,
        summary,
      }),
    // `tagsJson` is the JSON text of the tag list.
    updateTags: (id: string, tagsJson: string) =>
      call<null>("update_document_tags", { id, tagsJson }),
    updateMeta: (id: string, title?: string, description?: string) =>
      call<null>("update_document_meta", { id, title, description }),
    processOcr: (filePath: string, sidecarPort: number, jobId?: string) =>
      call<OcrResult>("process_file_ocr", { filePath, sidecarPort, jobId }),
    parseFile: (filePath: string, fileType: string, sidecarPort: number) =>
      call<ParseResult>("process_file_parse", {
        filePath,
        fileType,
        sidecarPort,
      }),
    getPageOffsets: (id: string) =>
      call<string | null>("get_document_page_offsets", { id }),
    listVersions: (id: string) =>
      call<DocumentVersion[]>("list_document_versions", { id }),
    restoreVersion: (versionId: string, storageRoot: string) =>
      call<Document>("restore_document_version", { versionId, storageRoot }),
    extractFields,
  };

  const aiApi = {
    // The installed model names; success means the model server answered.
    checkOllama: () => call<string[]>("check_ollama"),
    getRagContext: (query: string, limit?: number, archiveId?: string) =>
      call<RagHit[]>("get_rag_context", { query, limit, archiveId }),
    // The model's whole answer as text; the command's own time-out applies
    // when `timeoutSecs` is left out.
    complete: (
      model: string,
      messages: OllamaMessage[],
      timeoutSecs?: number,
    ) => call<string>("ollama_complete", { model, messages, timeoutSecs }),
    // Resolves once the streamed answer is over; its text arrives as events.
    chat: (model: string, messages: OllamaMessage[]) =>
      call<null>("ollama_chat", { model, messages }),
    abortChat: () => call<null>("abort_ollama_chat"),
  };

  const vectorApi = {
    store: vectorStore,
    search: vectorSearch,
    delete: vectorDelete,
  };

  const lanApi = {
    start: (archiveId: string, storageRoot: string) =>
      call<LanServerInfo>("start_lan_server", { archiveId, storageRoot }),
    stop: () => call<null>("stop_lan_server"),
  };

  const exportApi = {
    exportArchive: (request: ExportRequest) =>
      call<ExportResult>("export_archive", { ...request }),
  };

  const relationsApi = {
    list: () => call<Relation[]>("list_relations"),
    suggestions: () => call<RelationSuggestions>("list_relation_suggestions"),
    create: (payload: CreateRelationPayload) =>
      call<Relation>("create_relation", { payload }),
    delete: (id: string) => call<null>("delete_relation", { id }),
  };

  const searchApi = {
    keyword: (query: string, limit?: number) =>
      call<SearchHit[]>("keyword_search", { query, limit }),
    hitsByIds: (ids: string[]) =>
      call<SearchHit[]>("search_hits_by_ids", { ids }),
    // Every keyword hit of the query, beyond any limit.
    total: (query: string) =>
      call<{ total: number }>("count_keyword_hits", { query }).then(
        (answer) => answer.total,
      ),
  };

  const systemApi = {
    getRoot: () => call<string>("get_storage_root"),
    setRoot: (path: string) => call<null>("set_storage_root", { path }),
    validate: (path: string) =>
      call<boolean>("validate_storage_root", { path }),
    fileExists: (path: string) => call<boolean>("file_exists", { path }),
    copyFileToClipboard: (path: string) =>
      call<null>("copy_file_to_clipboard", { path }),
    openFile: (path: string) => call<null>("open_file", { path }),
    openUrl: (url: string) => call<null>("open_url", { url }),
    // Empties the library; the files under `storageRoot` stay.
    resetApp: (storageRoot: string) => call<null>("reset_app", { storageRoot }),
  };

  const settingsApi = {
    getAll: () => call<Settings>("get_settings"),
    update: (key: string, value: string) =>
      call<null>("update_setting", { key, value }),
  };

  const runtimeApi = {
    getRuntimeConfig: () => call<RuntimeConfig>("get_runtime_config"),
    setOllamaBaseUrl: (url: string) =>
      call<null>("set_ollama_base_url", { url }),
    getComponentDiagnostics: () => call<Json>("get_component_diagnostics"),
  };

  const inboxApi = {
    ingest: (sourcePath: string, storageRoot: string) =>
      call<ImportedDocument>("ingest_inbox_file", { sourcePath, storageRoot }),
    list: (limit?: number, offset?: number) =>
      call<Document[]>("list_inbox_documents", { limit, offset }),
    count: () => call<number>("count_inbox_documents"),
    assign: (documentId: string, archiveId: string, storageRoot: string) =>
      call<Document>("assign_inbox_document", {
        documentId,
        archiveId,
        storageRoot,
      }),
  };

  const jobsApi = {
    create: (payload: CreateProcessingJobPayload) =>
      call<ProcessingJob>("create_processing_job", { payload }),
    // Newest change first; with `after`, the page that follows that job.
    list: (status?: string, limit?: number, after?: JobCursor) =>
      call<ProcessingJob[]>("list_processing_jobs", {
        status,
        limit,
        afterUpdatedAt: after?.updatedAt,
        afterId: after?.id,
      }),
    counts: () => call<JobCounts>("count_processing_jobs"),
    get: (id: string) => call<ProcessingJob>("get_processing_job", { id }),
    update: (id: string, payload: UpdateProcessingJobPayload) =>
      call<ProcessingJob>("update_processing_job", { id, payload }),
    // Renews the jobs this page holds; the program fails those no page renews.
    renew: (ids: string[]) =>
      call<{ interrupted: number }>("renew_processing_jobs", { ids }),
  };

  const templatesApi = {
    list: () => call<Template[]>("list_templates"),
    create: (payload: CreateTemplatePayload) =>
      call<Template>("create_template", { payload }),
    delete: (id: string) => call<null>("delete_template", { id }),
  };

  const remindersApi = {
    // Every reminder the pages show, or those of one archive alone.
    list: (archiveId?: string) =>
      call<Reminder[]>("list_reminders", { archiveId }),
    // Answers the new reminder's id.
    create: (reminder: NewReminder) =>
      call<string>("create_reminder", { ...reminder }),
    update: (id: string, title: string, dueDate: string, notes?: string) =>
      call<null>("update_reminder", { id, title, dueDate, notes }),
    accept: (id: string) => call<null>("accept_reminder", { id }),
    reject: (id: string) => call<null>("reject_reminder", { id }),
    remove: (id: string) => call<null>("delete_reminder", { id }),
    complete: (id: string) => call<null>("complete_reminder", { id }),
    snooze: (id: string, snoozedUntil: string) =>
      call<null>("snooze_reminder", { id, snoozedUntil }),
    dismiss: (id: string, reason: string) =>
      call<null>("dismiss_reminder", { id, reason }),
    dueTaskCount: () => call<number>("count_due_tasks"),
    suggestedCount: () => call<number>("count_suggested_reminders"),
  };

  const overridesApi = {
    set: (archiveId: string, docKey: string, status: string, reason?: string) =>
      call<null>("set_required_doc_override", {
        archiveId,
        docKey,
        status,
        reason,
      }),
    clear: (archiveId: string, docKey: string) =>
      call<null>("clear_required_doc_override", { archiveId, docKey }),
    list: (archiveId: string) =>
      call<RequiredDocOverride[]>("list_required_doc_overrides", { archiveId }),
    listAll: () =>
      call<RequiredDocOverride[]>("list_all_required_doc_overrides"),
  };

  const conflictsApi = {
    resolve: (d: ConflictDecision) => call<null>("resolve_conflict", { ...d }),
    list: (archiveId: string) =>
      call<ConflictResolution[]>("list_conflict_resolutions", { archiveId }),
  };

  const activityApi = {
    // The detail object travels as its JSON text.
    log: ({ archiveId, documentId, kind, detail }: NewActivity) =>
      call<null>("log_activity", {
        archiveId,
        documentId,
        kind,
        detail: detail === undefined ? undefined : JSON.stringify(detail),
      }),
    list: (archiveId: string, limit?: number, offset?: number) =>
      call<ActivityEntry[]>("list_activity", { archiveId, limit, offset }),
    listAll: (kind?: string, limit?: number, offset?: number) =>
      call<ActivityEntry[]>("list_all_activity", { kind, limit, offset }),
  };

  const notificationsApi = {
    list: (limit?: number) =>
      call<Notification[]>("list_notifications", { limit }),
    unreadCount: () => call<number>("notification_unread_count"),
    markRead: (id: string) => call<null>("mark_notification_read", { id }),
    markAllRead: () => call<null>("mark_all_notifications_read"),
    // Answers false when a notification with the same deduplication key exists.
    create: (notification: NewNotification) =>
      call<boolean>("create_notification", { ...notification }),
  };

  const cryptoApi = {
    generateKey: () => call<string>("generate_db_key"),
    getLockState: () => call<LockState>("get_lock_state"),
    getDbInitError: () => call<string | null>("get_db_init_error"),
    setupEncryption: (key: string, remember: boolean) =>
      call<{ keyRemembered: boolean }>("setup_encryption", { key, remember }),
    unlock: (key?: string | null) =>
      call<null>("unlock_database", { key: key ?? null }),
  };

  const docTypesApi = {
    list: () => call<CustomDocType[]>("list_custom_doc_types"),
    // `labels` is the JSON text of an object from language code to name.
    upsert: (key: string, labels: string) =>
      call<null>("upsert_custom_doc_type", { key, labels }),
    delete: (key: string) => call<null>("delete_custom_doc_type", { key }),
    countDocs: (key: string) => call<number>("count_docs_with_type", { key }),
  };

  return {
    archivesApi,
    trashApi,
    backupApi,
    savedViewsApi,
    chatApi,
    documentsApi,
    aiApi,
    vectorApi,
    lanApi,
    exportApi,
    relationsApi,
    searchApi,
    systemApi,
    settingsApi,
    runtimeApi,
    inboxApi,
    jobsApi,
    templatesApi,
    remindersApi,
    overridesApi,
    conflictsApi,
    activityApi,
    notificationsApi,
    cryptoApi,
    docTypesApi,
  };
}

export type CommandGroups = ReturnType<typeof createCommandGroups>;

// The groups the page itself uses.
export const commandGroups: CommandGroups = createCommandGroups(liveInvoke);

export const {
  archivesApi,
  trashApi,
  backupApi,
  savedViewsApi,
  chatApi,
  documentsApi,
  aiApi,
  vectorApi,
  lanApi,
  exportApi,
  relationsApi,
  searchApi,
  systemApi,
  settingsApi,
  runtimeApi,
  inboxApi,
  jobsApi,
  templatesApi,
  remindersApi,
  overridesApi,
  conflictsApi,
  activityApi,
  notificationsApi,
  cryptoApi,
  docTypesApi,
} = commandGroups;

// Activity entries are a record, never a step that can fail: sent without
// waiting, and a failure is dropped.
export function logActivity(entry: NewActivity): void {
  activityApi.log(entry).catch(() => undefined);
}
