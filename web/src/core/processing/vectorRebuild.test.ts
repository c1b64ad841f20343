import { describe, expect, it } from "vitest";
import { createCommandGroups } from "../bridge/api";
import { fakeJobs } from "../testing/fakeJobs";
import { fakeProgram, type FakeAnswer } from "../testing/fakeInvoke";
import { rebuildVectorsIfPending } from "./vectorRebuild";

const docs = [
  { id: "d1", ocrStatus: "done" },
  { id: "d2", ocrStatus: "failed" },
  { id: "d3", ocrStatus: "done" },
];

function setUp(mark: string | undefined, reindexFails = false) {
  const jobs = fakeJobs();
  const program = fakeProgram({
    ...jobs.answers,
    get_settings: {
      value: mark === undefined ? {} : { vector_index_rebuild: mark },
    },
    list_all_documents: { value: docs },
    update_setting: { value: null },
  } as Record<string, FakeAnswer>);
  const reindexed: string[] = [];
  const held: string[] = [];
  const run = () =>
    rebuildVectorsIfPending({
      api: createCommandGroups(program.invoke),
      reindex: async (id) => {
        if (reindexFails) throw "the sidecar is gone";
        reindexed.push(id);
      },
      hold: (id) => {
        held.push(id);
        return () => void held.splice(held.indexOf(id), 1);
      },
      jobsChanged: () => undefined,
    });
  return { jobs, program, reindexed, held, run };
}

describe("vector rebuild after a restore", () => {
  it("stores the vectors of every processed document under one job, then clears the mark", async () => {
    const s = setUp("pending");
    expect(await s.run()).toBe(true);
    expect(s.reindexed).toEqual(["d1", "d3"]);
    const progress = s.program
      .argsOf("update_processing_job")
      .map((a) => (a.payload as { progress?: number }).progress);
    expect(progress).toEqual([0, 0.5, 1, undefined]);
    expect(s.jobs.rows.get("job-1")).toMatchObject({
      jobType: "reindex",
      status: "succeeded",
    });
    expect(s.program.argsOf("update_setting")).toEqual([
      { key: "vector_index_rebuild", value: "done" },
    ]);
    expect(s.held).toEqual([]);
  });

  it.each([{ mark: undefined }, { mark: "done" }])(
    "does nothing when the mark is $mark",
    async ({ mark }) => {
      const s = setUp(mark);
      expect(await s.run()).toBe(false);
      expect(s.program.commands()).toEqual(["get_settings"]);
    },
  );

  it("fails its job and keeps the mark when a store fails", async () => {
    const s = setUp("pending", true);
    await s.run();
    expect(s.jobs.rows.get("job-1")).toMatchObject({
      status: "failed",
      error: "the sidecar is gone",
    });
    expect(s.program.argsOf("update_setting")).toEqual([]);
    expect(s.held).toEqual([]);
  });
});
