import { describe, expect, it, vi } from "vitest";
import type { Document } from "../../core/bridge/types";
import { fileBatch, fileDocument, type FilingDeps } from "./filing";

const doc = (id: string) => ({ id, filename: `${id}.pdf` }) as Document;
const archive = { id: "a1", name: "Acme" };

function deps(over: Partial<FilingDeps> = {}): FilingDeps {
  return {
    storageRoot: () => "/root",
    assign: vi.fn(async (id: string) => doc(id)),
    indexFiled: vi.fn(),
    refresh: vi.fn(),
    filed: vi.fn(),
    failed: vi.fn(),
    ...over,
  };
}

describe("filing", () => {
  it("is done when the library answers, without waiting for the index", async () => {
    const d = deps({
      indexFiled: vi.fn(() => new Promise<void>(() => undefined)) as never,
    });
    expect(await fileDocument(doc("d1"), archive, d)).toBe(true);
    expect(d.indexFiled).toHaveBeenCalledWith(doc("d1"), "a1", "Acme");
    expect(d.refresh).toHaveBeenCalledOnce();
    expect(d.filed).toHaveBeenCalledWith(doc("d1"), "Acme");
  });

  it.each([
    ["without a storage root", { storageRoot: () => "" }, "no storage root"],
    [
      "a duplicate",
      { assign: () => Promise.reject("duplicate: d9") },
      "duplicate: d9",
    ],
  ])("fails %s", async (_n, over, error) => {
    const d = deps(over);
    expect(await fileDocument(doc("d1"), archive, d)).toBe(false);
    expect(d.failed).toHaveBeenCalledWith(doc("d1"), error);
    expect(d.refresh).not.toHaveBeenCalled();
  });

  it("a batch goes on past a failure and refreshes once at its end", async () => {
    const d = deps({
      assign: vi.fn(async (id: string) => {
        if (id === "d2") throw "disk full";
        return doc(id);
      }),
    });
    const pairs = ["d1", "d2", "d3"].map((id) => ({ doc: doc(id), archive }));
    expect(await fileBatch(pairs, d)).toBe(2);
    expect(d.assign).toHaveBeenCalledTimes(3);
    expect(d.refresh).toHaveBeenCalledOnce();
  });
});
