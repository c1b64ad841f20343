import { afterEach, describe, expect, it, vi } from "vitest";
import {
  archiveJobPayload,
  enqueueArchiveProcessing,
  processingQueue,
} from "./engine";
import { liveIntakeDeps } from "./intake";
import { appStore } from "../stores/appStore";
import type { Document } from "../bridge/types";

// The program behind the browser bridge: every command answers from `answer`.
function program(
  answer: (command: string, args: Record<string, unknown>) => unknown,
) {
  const sent: { command: string; args: Record<string, unknown> }[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const command = decodeURIComponent(url.replace("/ipc/", ""));
    const args = JSON.parse(String(init.body));
    sent.push({ command, args });
    return new Response(JSON.stringify(answer(command, args) ?? null));
  });
  return sent;
}

const job = (status: string) => ({ id: "job-7", status, attempts: 1 });

const note = (name: string): Document =>
  ({
    id: "d9",
    filename: name,
    relativePath: `_inbox/${name}`,
    fileType: "other",
    archiveIds: [],
  }) as unknown as Document;

afterEach(() => vi.unstubAllGlobals());

describe("the live engine", () => {
  it("processes a file saved into the inbox under a job of its own", async () => {
    const sent = program((command) =>
      command === "create_processing_job" || command === "get_processing_job"
        ? job("queued")
        : command === "update_processing_job"
          ? job("running")
          : null,
    );
    const refreshed: string[] = [];
    liveIntakeDeps.handOff(note("notes.txt"), 9100, () =>
      refreshed.push("inbox"),
    );
    await processingQueue.idle();
    expect(sent.map((s) => s.command)).toEqual([
      "create_processing_job",
      "get_processing_job",
      "update_processing_job",
      "update_document_ocr",
      "get_processing_job",
      "update_processing_job",
    ]);
    expect(sent[0].args).toEqual({
      payload: {
        documentId: "d9",
        jobType: "ocr",
        stage: "extract_text",
        payload: { source: "inbox" },
      },
    });
    expect(sent[5].args).toEqual({
      id: "job-7",
      payload: { status: "succeeded", stage: "complete", progress: 1 },
    });
    expect(refreshed).toEqual(["inbox"]);
  });

  it("gives a file received from a phone a job in its archive", async () => {
    const sent = program((command) =>
      command.endsWith("processing_job") ? job("queued") : null,
    );
    appStore.getState().setStorageRoot("/lib");
    enqueueArchiveProcessing({
      source: "lan_upload",
      doc: {
        ...note("photo.heic"),
        archiveIds: ["a1"],
        relativePath: "a1/photo.heic",
      },
      archiveId: "a1",
      archiveName: "Ana Li",
      onInvalidate: () => undefined,
    });
    await processingQueue.idle();
    expect(sent[0].args).toEqual({
      payload: {
        documentId: "d9",
        archiveId: "a1",
        jobType: "ocr",
        stage: "extract_text",
        payload: { source: "lan_upload", relativePath: "a1/photo.heic" },
      },
    });
    expect(sent.map((s) => s.command)).toContain("update_document_ocr");
  });

  it.each([
    {
      source: "archive_detail_upload" as const,
      skipAi: true,
      want: {
        source: "archive_detail_upload",
        skipAi: true,
        relativePath: "a1/x.pdf",
      },
    },
    {
      source: "checklist_add" as const,
      skipAi: true,
      want: { source: "checklist_add", relativePath: "a1/x.pdf" },
    },
  ])("records where a $source came from", ({ source, skipAi, want }) => {
    expect(
      archiveJobPayload(source, { relativePath: "a1/x.pdf" }, skipAi),
    ).toEqual(want);
  });
});
