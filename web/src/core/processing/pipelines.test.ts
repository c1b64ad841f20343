import { beforeEach, describe, expect, it } from "vitest";
import { createCommandGroups } from "../bridge/api";
import { createAiRequestQueue } from "../ai/aiQueue";
import type { CommandArgs } from "../bridge/transport";
import {
  createPipelines,
  needsChatModel,
  type PipelineDeps,
} from "./pipelines";
import { testDoc } from "../testing/testDocument";
import { createProcessingQueue } from "./processingQueue";
import { withoutCutMarker } from "./cutText";
import { appStore } from "../stores/appStore";
import type { PageProgress } from "../stores/ocrProgressStore";
import { fakeJobs } from "../testing/fakeJobs";
import { fakeServices, json, type FakeRoute } from "../testing/fakeFetch";
import { fakeProgram, type FakeAnswer } from "../testing/fakeInvoke";
import type { Document, NewNotification, OllamaMessage } from "../bridge/types";

const PORT = 9100;

const doc = (fileType: string, extra: Partial<Document> = {}): Document =>
  testDoc({
    filename: `scan.${fileType}`,
    relativePath: `a1/scan.${fileType}`,
    fileType,
    mimeType: null,
    sizeBytes: 10,
    ocrText: null,
    ocrStatus: "pending",
    uploadedAt: "2024-01-01T00:00:00+00:00",
    ...extra,
  });

const MODEL_REPLIES: Record<string, string> = {
  "You are a document classifier":
    '```json\n{"document_type":"passport","tags":["Travel","passport"]}\n```',
  "You are a document summarizer": '{"summary":"A passport of Ana Li."}',
  "You are a document field discoverer":
    '{"fields":[{"key":"country","label":"Country","value":"Canada"}]}',
};

const completion: FakeAnswer = (args: CommandArgs) => {
  const system = (args.messages as OllamaMessage[])[0].content;
  const found = Object.entries(MODEL_REPLIES).find(([start]) =>
    system.startsWith(start),
  );
  if (!found) throw "unexpected prompt";
  return found[1];
};

const EXTRACTION = {
  names: [{ value: "Ana Li", confidence: 0.9, needs_review: false }],
  expiry_date: { value: "2031-05-01", confidence: 0.8, needs_review: true },
  tokenized_text: "ana li passport",
};

// The engine against a fake program and fake services. `trail` records every
// command and request in the order they were made.
function setUp(
  answers: Record<string, FakeAnswer> = {},
  routes: Record<string, FakeRoute> = {},
  storageRoot = "/lib",
) {
  const trail: string[] = [];
  const jobs = fakeJobs();
  const program = fakeProgram({
    ...jobs.answers,
    create_notification: { value: true },
    update_document_ocr: { value: null },
    update_document_classification: { value: null },
    update_document_tags: { value: null },
    update_document_fields: { value: null },
    process_file_ocr: {
      value: {
        text: "PASSPORT Ana Li",
        confidence: 0.9,
        languages_detected: ["eng"],
        pages: 2,
        page_offsets: [0, 8],
      },
    },
    process_file_parse: { value: { text: "Lease of Ana Li", metadata: {} } },
    check_ollama: { value: ["qwen3:8b"] },
    ollama_complete: completion,
    create_reminder: { value: "r1" },
    ...answers,
  });
  const invoke = ((command: string, args?: CommandArgs) => {
    trail.push(command);
    return program.invoke(command, args);
  }) as typeof program.invoke;
  const services = fakeServices(
    {
      "POST /extract": () => json(EXTRACTION),
      "POST /vector/store": () => json({ ok: true }),
      ...routes,
    },
    (label) => trail.push(label),
  );
  const ai = createAiRequestQueue();
  const pages: Record<string, PageProgress> = {};
  const ticks: (() => void)[] = [];
  const stopped: number[] = [];
  const logged: string[] = [];
  const deps: PipelineDeps = {
    api: createCommandGroups(invoke),
    fetch: services.fetch,
    submit: ai.submit,
    customDocTypes: async () => [],
    log: (...parts) => void logged.push(parts.map(String).join(" ")),
    storageRoot: () => storageRoot,
    activeModel: () => "qwen3:8b",
    pages: {
      set: (id, p) => void (pages[id] = p),
      clear: (id) => void delete pages[id],
    },
    every: (_ms, tick) => {
      ticks.push(tick);
      return () => void stopped.push(ticks.length);
    },
  };
  const pipelines = createPipelines(deps);
  const queue = createProcessingQueue({
    api: createCommandGroups(invoke),
    publishPositions: () => undefined,
    jobsChanged: () => undefined,
    now: () => 0,
    log: () => undefined,
  });
  const progress = () =>
    program
      .argsOf("update_processing_job")
      .map(
        (a) =>
          a.payload as { status: string; stage: string; progress?: number },
      )
      .map((p) => `${p.status} ${p.stage ?? ""} ${p.progress ?? ""}`.trim());
  const lastProgress = () =>
    program.argsOf("update_processing_job").at(-1)!.payload as {
      stage: string;
      progress: number;
    };
  const settled = async () => {
    await queue.idle();
    await ai.idle();
  };
  return {
    trail,
    jobs,
    program,
    services,
    pages,
    ticks,
    stopped,
    logged,
    pipelines,
    queue,
    progress,
    lastProgress,
    settled,
  };
}

type Harness = ReturnType<typeof setUp>;

const callbacks = () => {
  const seen: string[] = [];
  return {
    seen,
    onInvalidate: () => void seen.push("invalidate"),
    onAiUnavailable: (id: string) => void seen.push(`ai-unavailable ${id}`),
    onSidecarMissing: () => void seen.push("sidecar-missing"),
    onClassSuggestion: (id: string, s: { type: string; summary?: string }) =>
      void seen.push(`suggest ${id} ${s.type} ${s.summary}`),
    onClassSuggestionClear: (id: string) => void seen.push(`clear ${id}`),
    onRemindersChanged: () => void seen.push("reminders-changed"),
  };
};

function runArchive(
  s: Harness,
  d: Document,
  skipAi = false,
  chosenType?: string,
) {
  const cb = callbacks();
  s.queue.enqueue({
    documentId: d.id,
    archiveId: "a1",
    jobType: "ocr",
    stage: "extract_text",
    run: (jobId) =>
      s.pipelines.triggerOcr({
        doc: d,
        jobId,
        archiveId: "a1",
        archiveName: "Ana Li",
        storageRoot: "/lib",
        sidecarPort: PORT,
        skipAi,
        chosenType,
        ...cb,
      }),
  });
  return cb;
}

function runInbox(s: Harness, d: Document) {
  const cb = callbacks();
  s.queue.enqueue({
    documentId: d.id,
    jobType: "ocr",
    stage: "extract_text",
    payload: { source: "inbox" },
    run: (jobId) =>
      s.pipelines.runInboxPipeline({
        doc: d,
        sidecarPort: PORT,
        jobId,
        onInvalidate: cb.onInvalidate,
      }),
  });
  return cb;
}

// Both pipelines begin alike for a PDF: the job, OCR, key fields, classification.
const READ_AND_CLASSIFY_PDF = [
  "create_processing_job",
  "get_processing_job",
  "update_processing_job",
  "update_document_ocr",
  "update_processing_job",
  "process_file_ocr",
  "update_processing_job",
  "POST /extract",
  "update_document_ocr",
  "check_ollama",
  "update_processing_job",
  "ollama_complete",
  "ollama_complete",
  "update_document_classification",
  "update_document_tags",
  "update_processing_job",
];

beforeEach(() =>
  appStore.getState().setOllamaBaseUrl("http://127.0.0.1:11434"),
);

describe("needsChatModel", () => {
  it.each([
    { paths: ["/a/b.xlsx"], want: false },
    { paths: ["/a/b.xlsx", "C:\\scans\\B.PDF"], want: true },
    { paths: ["/a/photo.jpeg"], want: true },
    { paths: ["/a/pdf", "/a.pdf/notes"], want: false },
  ])("$paths", ({ paths, want }) => {
    expect(needsChatModel(paths)).toBe(want);
  });
});

describe("archive pipeline", () => {
  it("takes a PDF through every step in order", async () => {
    const s = setUp();
    const cb = runArchive(s, doc("pdf"));
    await s.settled();
    expect(s.trail).toEqual([
      ...READ_AND_CLASSIFY_PDF,
      "ollama_complete",
      "update_document_fields",
      "update_processing_job",
      "POST /vector/store",
      "create_reminder",
      "update_processing_job",
      "get_processing_job",
      "update_processing_job",
    ]);
    expect(s.progress()).toEqual([
      "running extract_text 0.02",
      "running extract_text 0.05",
      "running extract_fields 0.5",
      "running classify 0.6",
      "running discover 0.75",
      "running index 0.9",
      "running reminders 0.95",
      "succeeded complete 1",
    ]);
    expect(s.jobs.rows.get("job-1")).toMatchObject({
      status: "succeeded",
      stage: "complete",
    });
    expect(cb.seen).toEqual([
      "invalidate",
      "invalidate",
      "suggest d1 passport A passport of Ana Li.",
      "clear d1",
      "invalidate",
      "invalidate",
      "reminders-changed",
    ]);
  });

  // The program may store writes sent together in any order: here each
  // progress write is stored only after the next write arrives (or a moment
  // later). A progress stored after the final status would leave the job
  // running for good.
  it("stores the final status after every progress write", async () => {
    const stored: Promise<unknown>[] = [];
    let storeHeld = () => undefined as void;
    const s: Harness = setUp({
      update_processing_job: (args) => {
        const apply = s.jobs.answers.update_processing_job as (
          a: CommandArgs,
        ) => unknown;
        const { status } = args.payload as { status: string };
        storeHeld();
        if (status !== "running") return apply(args);
        const held = new Promise<void>((release) => {
          storeHeld = release;
          setTimeout(release, 0);
        }).then(() => apply(args));
        stored.push(held);
        return held;
      },
    });
    runArchive(s, doc("pdf"));
    await s.settled();
    await Promise.all(stored);
    expect(s.jobs.rows.get("job-1")).toMatchObject({
      status: "succeeded",
      stage: "complete",
    });
  });

  it("stores what each step found", async () => {
    const s = setUp();
    runArchive(s, doc("pdf"));
    await s.settled();
    expect(s.program.argsOf("process_file_ocr")).toEqual([
      { filePath: "/lib/a1/scan.pdf", sidecarPort: PORT, jobId: "job-1" },
    ]);
    expect(s.services.requests[0].body).toEqual({
      text: "PASSPORT Ana Li",
      model: "qwen3:8b",
      ollama_url: "http://127.0.0.1:11434",
    });
    const [processing, done] = s.program.argsOf("update_document_ocr");
    expect(processing).toEqual({ id: "d1", status: "processing" });
    const fields = {
      names: [{ value: "Ana Li", confidence: 0.9, needsReview: false }],
      emails: [],
      phones: [],
      addresses: [],
      dates: [],
      amounts: [],
      idNumbers: [],
      expiryDate: { value: "2031-05-01", confidence: 0.8, needsReview: true },
    };
    expect(done).toEqual({
      id: "d1",
      status: "done",
      text: "PASSPORT Ana Li",
      fields: JSON.stringify(fields),
      tokenizedText: "ana li passport",
      pageOffsets: "[0,8]",
    });
    expect(s.program.argsOf("update_document_classification")).toEqual([
      { id: "d1", documentType: "passport", summary: "A passport of Ana Li." },
    ]);
    expect(s.program.argsOf("update_document_tags")).toEqual([
      { id: "d1", tagsJson: '["travel"]' },
    ]);
    expect(
      JSON.parse(
        s.program.argsOf("update_document_fields")[0].fieldsJson as string,
      ),
    ).toEqual({
      ...fields,
      additional: [
        {
          key: "country",
          label: "Country",
          field: {
            value: "Canada",
            confidence: 0.85,
            needsReview: true,
            source: "ai",
          },
        },
      ],
    });
    expect(s.services.requests[1].body).toEqual({
      document_id: "d1",
      archive_id: "a1",
      filename: "scan.pdf",
      archive_name: "Ana Li",
      text: "PASSPORT Ana Li",
      db_path: "/lib/.vectors",
      model: "bge-m3",
      ollama_url: "http://127.0.0.1:11434",
      page_offsets: [0, 8],
    });
    expect(s.program.argsOf("create_reminder")).toEqual([
      {
        archiveId: "a1",
        documentId: "d1",
        reminderType: "expiry",
        title: "Expiry - scan.pdf",
        dueDate: "2031-05-01",
        suggested: true,
      },
    ]);
  });

  it("parses a docx without polling OCR progress or sending page offsets", async () => {
    const s = setUp();
    runArchive(s, doc("docx"));
    await s.settled();
    expect(s.program.argsOf("process_file_parse")).toEqual([
      { filePath: "/lib/a1/scan.docx", fileType: "docx", sidecarPort: PORT },
    ]);
    expect(s.program.commands()).not.toContain("process_file_ocr");
    expect(s.ticks).toEqual([]);
    const done = s.program.argsOf("update_document_ocr")[1];
    expect(done.text).toBe("Lease of Ana Li");
    expect("pageOffsets" in done).toBe(false);
    expect(s.services.requests[1].body).not.toHaveProperty("page_offsets");
    expect(s.progress()).toEqual([
      "running extract_text 0.02",
      "running extract_text 0.05",
      "running extract_fields 0.5",
      "running classify 0.6",
      "running discover 0.75",
      "running index 0.9",
      "running reminders 0.95",
      "succeeded complete 1",
    ]);
  });

  it("ends a text the sidecar cut with the marker line the viewer recognises", async () => {
    for (const [metadata, want] of [
      [{ truncated: true }, "Lease of Ana Li\n\n[…]"],
      [{ truncated: false }, "Lease of Ana Li"],
      [null, "Lease of Ana Li"],
    ] as const) {
      const s = setUp({
        process_file_parse: { value: { text: "Lease of Ana Li", metadata } },
      });
      runArchive(s, doc("eml"));
      await s.settled();
      const stored = s.program.argsOf("update_document_ocr")[1].text as string;
      expect(stored).toBe(want);
      expect(withoutCutMarker(stored)).toEqual({
        text: "Lease of Ana Li",
        cut: metadata?.truncated === true,
      });
    }
  });

  it("marks any other file skipped and succeeds without asking the sidecar", async () => {
    const s = setUp();
    const cb = runArchive(s, doc("other"));
    await s.settled();
    expect(s.trail).toEqual([
      "create_processing_job",
      "get_processing_job",
      "update_processing_job",
      "update_document_ocr",
      "get_processing_job",
      "update_processing_job",
    ]);
    expect(s.program.argsOf("update_document_ocr")).toEqual([
      { id: "d1", status: "skipped" },
    ]);
    expect(s.progress()).toEqual([
      "running extract_text 0.02",
      "succeeded complete 1",
    ]);
    expect(cb.seen).toEqual(["invalidate"]);
  });

  it("fails the job with a notification when the sidecar is unreachable", async () => {
    const error =
      "Sidecar request failed: error sending request for url (http://127.0.0.1:9100/ocr)";
    const s = setUp({ process_file_ocr: { error } });
    const cb = runArchive(s, doc("pdf"));
    await s.settled();
    expect(s.program.argsOf("update_document_ocr")).toEqual([
      { id: "d1", status: "processing" },
      { id: "d1", status: "failed" },
    ]);
    expect(s.jobs.rows.get("job-1")).toMatchObject({ status: "failed", error });
    expect(
      s.program.argsOf("create_notification") as unknown as NewNotification[],
    ).toEqual([
      {
        kind: "job_failed",
        title: "Processing failed",
        body: error,
        documentId: "d1",
        archiveId: "a1",
        jobId: "job-1",
        dedupeKey: "job:job-1:failed:1",
      },
    ]);
    expect(cb.seen).toEqual(["invalidate", "invalidate", "sidecar-missing"]);
    expect(s.logged[0]).toBe(`[OCR] triggerOcr failed for scan.pdf ${error}`);
    expect(s.program.commands()).not.toContain("check_ollama");
  });

  // A reloaded or closed page loses its answer mid-extraction: the document
  // must keep agreeing with its job, which the program fails later.
  it("leaves the document and its job running when the program never answered", async () => {
    const error = "Kestrova is not reachable: TypeError: Failed to fetch";
    const s = setUp({ process_file_ocr: { error } });
    const cb = runArchive(s, doc("pdf"));
    await s.settled();
    expect(s.program.argsOf("update_document_ocr")).toEqual([
      { id: "d1", status: "processing" },
    ]);
    expect(s.jobs.rows.get("job-1")!.status).toBe("running");
    expect(s.program.argsOf("create_notification")).toEqual([]);
    expect(cb.seen).not.toContain("sidecar-missing");
  });

  it("fails without the missing-sidecar report for other errors", async () => {
    const s = setUp({ update_document_ocr: { error: "database is locked" } });
    const cb = runArchive(s, doc("pdf"));
    await s.settled();
    expect(s.jobs.rows.get("job-1")!.status).toBe("failed");
    expect(cb.seen).not.toContain("sidecar-missing");
  });

  it("goes on without key fields when extraction fails", async () => {
    const s = setUp({}, { "POST /extract": () => json({}, 500) });
    runArchive(s, doc("pdf"));
    await s.settled();
    const done = s.program.argsOf("update_document_ocr")[1];
    expect(done.status).toBe("done");
    expect("fields" in done || "tokenizedText" in done).toBe(false);
    expect(
      JSON.parse(
        s.program.argsOf("update_document_fields")[0].fieldsJson as string,
      ),
    ).toMatchObject({
      names: [],
      idNumbers: [],
      additional: [{ key: "country" }],
    });
    expect(s.program.commands()).not.toContain("create_reminder");
    expect(s.jobs.rows.get("job-1")!.status).toBe("succeeded");
  });

  it.each<{
    name: string;
    skipAi: boolean;
    answers: Record<string, FakeAnswer>;
  }>([
    { name: "skipAi", skipAi: true, answers: {} },
    {
      name: "an unreachable model server",
      skipAi: false,
      answers: { check_ollama: { error: "connection refused" } },
    },
  ])(
    "with $name indexes and suggests the reminder without the model",
    async ({ skipAi, answers }) => {
      const s = setUp(answers);
      const cb = runArchive(s, doc("pdf"), skipAi);
      await s.settled();
      expect(s.program.commands()).not.toContain("ollama_complete");
      expect(cb.seen).toContain("ai-unavailable d1");
      expect(s.services.paths()).toContain("POST /vector/store");
      expect(s.program.commands()).toContain("create_reminder");
      expect(s.progress()).toEqual([
        "running extract_text 0.02",
        "running extract_text 0.05",
        "running extract_fields 0.5",
        "running index 0.9",
        "running reminders 0.95",
        "succeeded complete 1",
      ]);
    },
  );

  it("runs discovery for a document classified as other", async () => {
    const s = setUp({
      ollama_complete: (args: CommandArgs) => {
        const system = (args.messages as OllamaMessage[])[0].content;
        if (system.startsWith("You are a document classifier"))
          return '{"document_type":"memo","tags":[]}';
        if (system.startsWith("You are a document summarizer")) return "{}";
        return '{"fields":[]}';
      },
    });
    runArchive(s, doc("pdf"));
    await s.settled();
    const discovery = s.program.argsOf("ollama_complete")[2];
    expect((discovery.messages as OllamaMessage[])[1].content).toMatch(
      /^For a other, identify any document-specific structured information\./,
    );
    expect(s.program.argsOf("update_document_classification")).toEqual([
      { id: "d1", documentType: "other" },
    ]);
    expect(s.program.commands()).not.toContain("update_document_tags");
  });

  it("keeps the type chosen for a file and takes the model's summary and tags", async () => {
    const s = setUp();
    runArchive(s, doc("pdf"), false, "permit");
    await s.settled();
    expect(s.program.argsOf("update_document_classification")).toEqual([
      { id: "d1", documentType: "permit", summary: "A passport of Ana Li." },
    ]);
    expect(s.program.commands()).toContain("update_document_tags");
    const discovery = s.program.argsOf("ollama_complete")[2];
    expect((discovery.messages as OllamaMessage[])[1].content).toMatch(
      /^For a permit, /,
    );
  });

  it("stores an empty additional list when discovery fails", async () => {
    const s = setUp({
      ollama_complete: (args: CommandArgs) => {
        const system = (args.messages as OllamaMessage[])[0].content;
        if (system.startsWith("You are a document field discoverer"))
          throw "operation timed out";
        return completion(args);
      },
    });
    runArchive(s, doc("pdf"));
    await s.settled();
    const stored = s.program.argsOf("update_document_fields");
    expect(stored).toHaveLength(1);
    expect(JSON.parse(stored[0].fieldsJson as string).additional).toEqual([]);
    expect(s.jobs.rows.get("job-1")!.status).toBe("succeeded");
  });

  it("keeps the suggestion shown when the classification cannot be saved", async () => {
    const s = setUp({ update_document_classification: { error: "disk full" } });
    const cb = runArchive(s, doc("pdf"));
    await s.settled();
    expect(cb.seen).toContain("suggest d1 passport A passport of Ana Li.");
    expect(cb.seen).not.toContain("clear d1");
    expect(s.logged).toContain("[AI] failed to save classification: disk full");
    expect(s.jobs.rows.get("job-1")!.status).toBe("succeeded");
  });

  it("reports OCR pages while the OCR runs, and stops when it ends", async () => {
    let finish!: (v: unknown) => void;
    const s = setUp(
      {
        process_file_ocr: () => new Promise((resolve) => (finish = resolve)),
      },
      {
        "GET /ocr/progress/": ({ path }) =>
          json(path.endsWith("/job-1") ? { page: 3, total: 10 } : {}),
      },
    );
    runArchive(s, doc("pdf"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(s.ticks).toHaveLength(1);
    s.ticks[0]();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(s.pages).toEqual({ d1: { page: 3, total: 10 } });
    expect(s.lastProgress().stage).toBe("extract_text");
    expect(s.lastProgress().progress).toBeCloseTo(0.05 + 0.4 * 0.3);
    finish({
      text: "t",
      confidence: 1,
      languages_detected: [],
      pages: 10,
      page_offsets: [],
    });
    await s.settled();
    expect(s.stopped).toEqual([1]);
    expect(s.pages).toEqual({});
    expect(s.services.paths()).toContain("GET /ocr/progress/job-1");
  });

  it("drops a page report that arrives after the OCR ended", async () => {
    let finish!: (v: unknown) => void;
    let answer!: (r: Response) => void;
    const s = setUp(
      { process_file_ocr: () => new Promise((resolve) => (finish = resolve)) },
      {
        "GET /ocr/progress/": () =>
          new Promise((resolve) => (answer = resolve)),
      },
    );
    runArchive(s, doc("pdf"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    s.ticks[0]();
    finish({
      text: "t",
      confidence: 1,
      languages_detected: [],
      pages: 9,
      page_offsets: [],
    });
    await s.settled();
    answer(json({ page: 9, total: 9 }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(s.pages).toEqual({});
    expect(s.progress().at(-1)).toBe("succeeded complete 1");
  });

  it.each([
    { name: "a total of 0", reply: () => json({ page: 0, total: 0 }) },
    { name: "a failing status", reply: () => json({ page: 1, total: 2 }, 404) },
    { name: "a body that is not JSON", reply: () => new Response("busy") },
  ])("ignores an OCR progress reply with $name", async ({ reply }) => {
    let finish!: (v: unknown) => void;
    const s = setUp(
      { process_file_ocr: () => new Promise((resolve) => (finish = resolve)) },
      { "GET /ocr/progress/": reply },
    );
    runArchive(s, doc("pdf"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    const before = s.progress();
    s.ticks[0]();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(s.pages).toEqual({});
    expect(s.progress()).toEqual(before);
    finish({
      text: "t",
      confidence: 1,
      languages_detected: [],
      pages: 1,
      page_offsets: [],
    });
    await s.settled();
  });

  it("polls no progress for a task without a job", async () => {
    const s = setUp({ create_processing_job: { error: "no such table" } });
    runArchive(s, doc("pdf"));
    await s.settled();
    expect(s.ticks).toEqual([]);
    expect(s.program.commands()).not.toContain("update_processing_job");
    expect(s.program.argsOf("process_file_ocr")[0]).not.toHaveProperty("jobId");
  });
});

describe("inbox pipeline", () => {
  it("extracts, stores and classifies a PDF, and no more", async () => {
    const s = setUp();
    const cb = runInbox(
      s,
      doc("pdf", { archiveIds: [], relativePath: "_inbox/scan.pdf" }),
    );
    await s.settled();
    expect(s.trail).toEqual([
      ...READ_AND_CLASSIFY_PDF.slice(0, -1),
      "get_processing_job",
      "update_processing_job",
    ]);
    expect(s.progress()).toEqual([
      "running extract_text 0.02",
      "running extract_text 0.1",
      "running extract_fields 0.6",
      "running classify 0.8",
      "succeeded complete 1",
    ]);
    expect(s.program.argsOf("process_file_ocr")[0].filePath).toBe(
      "/lib/_inbox/scan.pdf",
    );
    expect(s.program.argsOf("create_processing_job")[0].payload).toMatchObject({
      payload: { source: "inbox" },
    });
    expect(cb.seen).toEqual(["invalidate", "invalidate", "invalidate"]);
  });

  it("fills OCR progress between 0.1 and 0.55", async () => {
    let finish!: (v: unknown) => void;
    const s = setUp(
      { process_file_ocr: () => new Promise((resolve) => (finish = resolve)) },
      { "GET /ocr/progress/": () => json({ page: 2, total: 4 }) },
    );
    runInbox(s, doc("image"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    s.ticks[0]();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(s.lastProgress().stage).toBe("extract_text");
    expect(s.lastProgress().progress).toBeCloseTo(0.1 + 0.45 * 0.5);
    finish({
      text: "t",
      confidence: 1,
      languages_detected: [],
      pages: 4,
      page_offsets: [],
    });
    await s.settled();
  });

  it("marks the document failed when parsing fails", async () => {
    const s = setUp({
      process_file_parse: { error: "Parse failed: zip archive is damaged" },
    });
    runInbox(s, doc("xlsx"));
    await s.settled();
    expect(s.program.argsOf("update_document_ocr").at(-1)).toEqual({
      id: "d1",
      status: "failed",
    });
    expect(s.logged[0]).toBe(
      "[inbox] pipeline failed for scan.xlsx Parse failed: zip archive is damaged",
    );
    expect(s.jobs.rows.get("job-1")).toMatchObject({
      status: "failed",
      error: "Parse failed: zip archive is damaged",
    });
  });
});

describe("follow-up indexing", () => {
  const filed = doc("pdf", {
    ocrText: "PASSPORT Ana Li",
    title: "Passport",
    extractedFields: { expiryDate: { value: "2031-05-01" } },
  });

  it("indexes a filed document with its offsets and meta text and suggests its expiry", async () => {
    const s = setUp({ get_document_page_offsets: { value: "[0,8]" } });
    const reminders: string[] = [];
    await s.pipelines.indexFiledDocument(filed, "a1", "Ana Li", PORT, () =>
      reminders.push("changed"),
    );
    await s.settled();
    await Promise.resolve();
    expect(s.services.requests[0].body).toMatchObject({
      document_id: "d1",
      archive_name: "Ana Li",
      page_offsets: [0, 8],
      meta_text: "Passport\n2031-05-01",
    });
    expect(s.program.argsOf("create_reminder")[0]).toMatchObject({
      reminderType: "expiry",
      title: "Expiry - scan.pdf",
      dueDate: "2031-05-01",
      suggested: true,
    });
    expect(reminders).toEqual(["changed"]);
  });

  it.each([
    { name: "no storage root", root: "", text: "PASSPORT" },
    { name: "blank text", root: "/lib", text: "   " },
  ])("stores no vectors with $name", async ({ root, text }) => {
    const s = setUp({}, {}, root);
    await s.pipelines.storeDocumentVectors(
      "d1",
      "a1",
      "f.pdf",
      "A",
      text,
      PORT,
    );
    expect(s.services.requests).toEqual([]);
  });

  it("swallows a refused vector store", async () => {
    const s = setUp({}, { "POST /vector/store": () => json({}, 500) });
    await expect(
      s.pipelines.storeDocumentVectors("d1", "a1", "f.pdf", "A", "text", PORT),
    ).resolves.toBeUndefined();
    expect(s.services.paths()).toEqual(["POST /vector/store"]);
  });

  it.each<{
    name: string;
    answers: Record<string, FakeAnswer>;
    stored: Record<string, string> | null;
  }>([
    {
      name: "an archived document with text",
      answers: {
        get_document: { value: filed },
        get_archive: { value: { name: "Ana Li" } },
        get_document_page_offsets: { value: null },
      },
      stored: { archive_id: "a1", archive_name: "Ana Li" },
    },
    {
      name: "an archive whose name cannot be read",
      answers: {
        get_document: { value: filed },
        get_archive: { error: "Query returned no rows" },
        get_document_page_offsets: { error: "x" },
      },
      stored: { archive_id: "a1", archive_name: "" },
    },
    {
      name: "a document without text",
      answers: { get_document: { value: { ...filed, ocrText: null } } },
      stored: null,
    },
    {
      name: "a document in no archive",
      answers: { get_document: { value: { ...filed, archiveIds: [] } } },
      stored: null,
    },
    {
      name: "a document that is gone",
      answers: { get_document: { error: "Query returned no rows" } },
      stored: null,
    },
  ])("re-indexes $name", async ({ answers, stored }) => {
    const s = setUp(answers);
    await s.pipelines.reindexDocumentVectors("d1", PORT);
    await s.settled();
    if (stored === null) expect(s.services.requests).toEqual([]);
    else expect(s.services.requests[0].body).toMatchObject(stored);
  });
});
