import { QueryClient } from "@tanstack/react-query";
import { describe, expect, it } from "vitest";
import {
  acceptsInboxDrop,
  FEW_FILES,
  fileNameOf,
  ingestIntoInbox,
  type IntakeDeps,
} from "./intake";
import { SHUTTING_DOWN, UNREACHABLE_PREFIX } from "../bridge/transport";
import type { NewToast } from "../stores/toastStore";
import type { ImportedDocument } from "../bridge/types";

const t = (key: string, values?: Record<string, unknown>) =>
  values ? `${key} ${JSON.stringify(values)}` : key;

function setUp(
  storageRoot: string,
  failures: Record<string, string> = {},
  mended: readonly string[] = [],
) {
  const log: string[] = [];
  const toasts: NewToast[] = [];
  const samples: number[] = [];
  const handedOff: { id: string; port: number }[] = [];
  let clock = 0;
  const deps: IntakeDeps = {
    ingest: async (path, root) => {
      log.push(`ingest ${path} into ${root}`);
      clock += 40;
      if (failures[path]) throw failures[path];
      return {
        id: `doc:${fileNameOf(path)}`,
        mended: mended.includes(path),
      } as ImportedDocument;
    },
    storageRoot: () => storageRoot,
    sidecarPort: () => 9100,
    toast: (toast) => void toasts.push(toast),
    recordSaveMs: (ms) => void samples.push(ms),
    now: () => clock,
    handOff: (document, port, refreshInbox) => {
      handedOff.push({ id: document.id, port });
      refreshInbox();
    },
  };
  const client = new QueryClient();
  client.setQueryData(["inbox-docs"], []);
  const inboxRefreshed = () =>
    client.getQueryState(["inbox-docs"])?.isInvalidated;
  return { deps, log, toasts, samples, handedOff, client, inboxRefreshed };
}

describe("ingestIntoInbox", () => {
  it("says a file mended a damaged one and hands only new ones off", async () => {
    const s = setUp("/docs", {}, ["/tmp/b.pdf"]);
    const saved = await ingestIntoInbox(
      ["/tmp/a.pdf", "/tmp/b.pdf"],
      s.client,
      t,
      s.deps,
    );
    expect(saved).toBe(1);
    expect(s.handedOff.map((h) => h.id)).toEqual(["doc:a.pdf"]);
    expect(s.toasts).toEqual([
      {
        message: "inbox.mended_toast",
        variant: "info",
        detail: "b.pdf",
        duration: 3500,
      },
      {
        message: 'inbox.saved_toast {"count":1}',
        variant: "info",
        duration: 3000,
      },
    ]);
    expect(s.inboxRefreshed()).toBe(true);
  });

  it("does nothing without a storage root", async () => {
    const s = setUp("");
    expect(await ingestIntoInbox(["/tmp/a.pdf"], s.client, t, s.deps)).toBe(0);
    expect(s.log).toEqual([]);
    expect(s.toasts).toEqual([]);
    expect(s.inboxRefreshed()).toBe(false);
  });

  it("saves the others when one is already in the inbox", async () => {
    const s = setUp("/docs", { "/tmp/b.pdf": "duplicate:d-123" });
    const saved = await ingestIntoInbox(
      ["/tmp/a.pdf", "/tmp/b.pdf", "/tmp/c.png"],
      s.client,
      t,
      s.deps,
    );
    expect(saved).toBe(2);
    expect(s.log).toEqual([
      "ingest /tmp/a.pdf into /docs",
      "ingest /tmp/b.pdf into /docs",
      "ingest /tmp/c.png into /docs",
    ]);
    expect(s.toasts).toEqual([
      {
        message: "inbox.duplicate_toast",
        variant: "info",
        detail: "b.pdf",
        duration: 3500,
      },
      {
        message: 'inbox.saved_toast {"count":2}',
        variant: "info",
        duration: 3000,
      },
    ]);
    expect(s.handedOff).toEqual([
      { id: "doc:a.pdf", port: 9100 },
      { id: "doc:c.png", port: 9100 },
    ]);
    expect(s.samples).toEqual([40, 40]);
    expect(s.inboxRefreshed()).toBe(true);
  });

  it.each([
    {
      name: "a failure",
      error: "Permission denied",
      message: "inbox.ingest_failed",
      variant: "error",
    },
    {
      name: "a duplicate",
      error: "duplicate:x",
      message: "inbox.duplicate_toast",
      variant: "info",
    },
    {
      name: "a text that merely mentions duplicates",
      error: "not a duplicate:x",
      message: "inbox.ingest_failed",
      variant: "error",
    },
  ])(
    "reports $name and shows no saved toast when nothing was saved",
    async ({ error, message, variant }) => {
      const path = "C:\\Users\\me\\scan.pdf";
      const s = setUp("/docs", { [path]: error });
      expect(await ingestIntoInbox([path], s.client, t, s.deps)).toBe(0);
      expect(s.toasts).toEqual([
        { message, variant, detail: "scan.pdf", duration: 3500 },
      ]);
      expect(s.samples).toEqual([]);
      expect(s.handedOff).toEqual([]);
      expect(s.inboxRefreshed()).toBe(false);
    },
  );
});

describe("ingestIntoInbox past a few files", () => {
  const paths = (count: number) =>
    Array.from({ length: count }, (_, i) => `/drop/f${i}.pdf`);
  const failing = (list: string[], error: string) =>
    Object.fromEntries(list.map((path) => [path, error]));

  it.each([
    { name: "duplicates", error: "duplicate:d1", key: "duplicate" },
    { name: "failures", error: "Permission denied", key: "ingest_failed" },
  ])(
    "keeps one toast per file for a few $name, one summary past them",
    async ({ error, key }) => {
      const few = paths(FEW_FILES);
      const s = setUp("/docs", failing(few, error));
      await ingestIntoInbox(few, s.client, t, s.deps);
      expect(s.toasts.map((toast) => toast.detail)).toEqual(
        few.map(fileNameOf),
      );

      const many = paths(FEW_FILES + 9);
      const m = setUp("/docs", failing(many, error));
      expect(await ingestIntoInbox(many, m.client, t, m.deps)).toBe(0);
      expect(m.log).toHaveLength(many.length);
      expect(m.toasts).toEqual([
        expect.objectContaining({
          message: expect.stringMatching(
            new RegExp(
              `^inbox\\.${key}s?_summary \\{"count":${many.length}\\}$`,
            ),
          ),
          detail: `inbox.summary_names {"names":"f0.pdf, f1.pdf, f2.pdf","count":9}`,
        }),
      ]);
    },
  );

  it("reports a re-drop of saved files in one summary beside the saved ones", async () => {
    const again = paths(40);
    const s = setUp(
      "/docs",
      failing(again.slice(0, 30), "duplicate:already-there"),
    );
    expect(await ingestIntoInbox(again, s.client, t, s.deps)).toBe(10);
    expect(s.toasts.map((toast) => toast.message)).toEqual([
      'inbox.duplicates_summary {"count":30}',
      'inbox.saved_toast {"count":10}',
    ]);
  });

  it.each([`${UNREACHABLE_PREFIX}: TypeError: Failed to fetch`, SHUTTING_DOWN])(
    "stops when the program is gone (%s) and says once how many were not saved",
    async (gone) => {
      const drop = paths(500);
      const s = setUp("/docs", failing(drop.slice(120), gone));
      const health = ["system-health", "/docs", 9100, "http://localhost:11434"];
      s.client.setQueryData(health, { tone: "ok" });

      expect(await ingestIntoInbox(drop, s.client, t, s.deps)).toBe(120);
      // Nothing is tried past the first file left unanswered.
      expect(s.log).toHaveLength(121);
      expect(s.toasts).toEqual([
        expect.objectContaining({ message: 'inbox.saved_toast {"count":120}' }),
        {
          message: 'inbox.unreachable {"count":380}',
          variant: "error",
          detail: "inbox.unreachable_hint",
          duration: 0,
        },
      ]);
      expect(s.client.getQueryState(health)?.isInvalidated).toBe(true);
    },
  );
});

describe("fileNameOf", () => {
  it.each([
    ["/tmp/a b.pdf", "a b.pdf"],
    ["C:\\Users\\me\\scan.pdf", "scan.pdf"],
    ["plain.txt", "plain.txt"],
    ["/tmp/folder/", "/tmp/folder/"],
  ])("%s -> %s", (path, want) => {
    expect(fileNameOf(path)).toBe(want);
  });
});

describe("acceptsInboxDrop", () => {
  it.each([
    { path: "/", root: "/docs", want: true },
    { path: "/inbox", root: "/docs", want: true },
    { path: "/archives", root: "/docs", want: true },
    { path: "/archives/a1", root: "/docs", want: false },
    { path: "/archives/a1/", root: "/docs", want: false },
    { path: "/", root: "", want: false },
  ])("$path with root $root", ({ path, root, want }) => {
    expect(acceptsInboxDrop(path, root)).toBe(want);
  });
});
