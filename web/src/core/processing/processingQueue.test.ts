import { describe, expect, it } from "vitest";
import { createCommandGroups } from "../bridge/api";
import {
  createProcessingQueue,
  queuePositions,
  type ProcessingTask,
} from "./processingQueue";
import type { QueuePosition } from "../stores/ocrProgressStore";
import { fakeJobs } from "../testing/fakeJobs";
import { UNREACHABLE_PREFIX } from "../bridge/transport";
import { fakeProgram, type FakeAnswer } from "../testing/fakeInvoke";
import type { NewNotification } from "../bridge/types";

const NOW = 1_717_000_000_000;

function setUp(answers: Record<string, FakeAnswer> = {}) {
  const jobs = fakeJobs();
  const program = fakeProgram({
    ...jobs.answers,
    create_notification: { value: true },
    ...answers,
  });
  const published: Record<string, QueuePosition>[] = [];
  const logged: string[] = [];
  // The job states the program held each time the queue said they changed.
  const seenChanges: string[][] = [];
  const queue = createProcessingQueue({
    api: createCommandGroups(program.invoke),
    publishPositions: (p) => void published.push(p),
    jobsChanged: () =>
      void seenChanges.push([...jobs.rows.values()].map((j) => j.status)),
    now: () => NOW,
    log: (...parts) => void logged.push(parts.map(String).join(" ")),
  });
  const notifications = () =>
    program.argsOf("create_notification") as unknown as NewNotification[];
  return {
    jobs,
    program,
    published,
    logged,
    queue,
    notifications,
    seenChanges,
  };
}

const task = (
  documentId: string,
  run: ProcessingTask["run"] = async () => undefined,
  extra: Partial<ProcessingTask> = {},
): ProcessingTask => ({
  documentId,
  jobType: "ocr",
  stage: "extract_text",
  run,
  ...extra,
});

describe("processing queue", () => {
  it("runs tasks one at a time, in arrival order, each through its job's states", async () => {
    const s = setUp();
    const ran: string[] = [];
    let running = 0;
    const run = (id: string) => async (jobId: string | undefined) => {
      running += 1;
      expect(running).toBe(1);
      ran.push(`${id}:${jobId}`);
      await Promise.resolve();
      running -= 1;
    };
    s.queue.enqueue(task("a", run("a"), { archiveId: "arc" }));
    s.queue.enqueue(task("b", run("b"), { payload: { source: "inbox" } }));
    await s.queue.idle();
    expect(ran).toEqual(["a:job-1", "b:job-2"]);
    expect(s.program.argsOf("create_processing_job")).toEqual([
      {
        payload: {
          documentId: "a",
          archiveId: "arc",
          jobType: "ocr",
          stage: "extract_text",
          payload: { source: "archive_detail_upload" },
        },
      },
      {
        payload: {
          documentId: "b",
          jobType: "ocr",
          stage: "extract_text",
          payload: { source: "inbox" },
        },
      },
    ]);
    expect(
      s.program
        .argsOf("update_processing_job")
        .filter((a) => a.id === "job-1")
        .map((a) => a.payload),
    ).toEqual([
      { status: "running", stage: "extract_text", progress: 0.02 },
      { status: "succeeded", stage: "complete", progress: 1 },
    ]);
    expect(s.jobs.rows.get("job-2")).toMatchObject({
      status: "succeeded",
      attempts: 1,
      progress: 1,
    });
  });

  it("says the jobs changed once each row is queued, running and ended, failed ones included", async () => {
    const s = setUp();
    s.queue.enqueue(task("a"));
    s.queue.enqueue(
      task("b", async () => {
        throw "no text";
      }),
    );
    await s.queue.idle();
    // The last word comes after both rows reached their final state.
    expect(s.seenChanges.at(-1)).toEqual(["succeeded", "failed"]);
    expect(s.seenChanges).toContainEqual(["running", "queued"]);
    expect(s.seenChanges).toContainEqual(["succeeded", "running"]);
  });

  it("publishes every task's place after each change", async () => {
    const s = setUp();
    s.queue.enqueue(task("a"));
    s.queue.enqueue(task("b"));
    s.queue.enqueue(task("c"));
    expect(s.published[2]).toEqual({
      a: { pos: 1, total: 3 },
      b: { pos: 2, total: 3 },
      c: { pos: 3, total: 3 },
    });
    await s.queue.idle();
    expect(s.published.slice(3)).toEqual([
      { b: { pos: 1, total: 2 }, c: { pos: 2, total: 2 } },
      { c: { pos: 1, total: 1 } },
      {},
    ]);
  });

  it("skips a job cancelled while it waited: no work, no notification, places renumbered", async () => {
    const s = setUp();
    const ran: string[] = [];
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    s.queue.enqueue(task("a", () => held));
    s.queue.enqueue(task("b", async () => void ran.push("b")));
    s.queue.enqueue(task("c", async () => void ran.push("c")));
    await Promise.resolve();
    await Promise.resolve();
    s.jobs.rows.get("job-2")!.status = "cancelled";
    release();
    await s.queue.idle();
    expect(ran).toEqual(["c"]);
    expect(s.jobs.rows.get("job-2")!.status).toBe("cancelled");
    expect(s.notifications()).toEqual([]);
    expect(s.published.at(-2)).toEqual({ c: { pos: 1, total: 1 } });
  });

  it("keeps a job cancelled while it ran cancelled, and holds only unfinished rows", async () => {
    const s = setUp();
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let started!: () => void;
    const running = new Promise<void>((resolve) => (started = resolve));
    s.queue.enqueue(
      task("a", () => {
        started();
        return held;
      }),
    );
    s.queue.enqueue(task("b"));
    await running;
    await Promise.resolve();
    expect(s.queue.heldJobIds()).toEqual(["job-1", "job-2"]);
    s.jobs.rows.get("job-1")!.status = "cancelled";
    release();
    await s.queue.idle();
    expect(s.jobs.rows.get("job-1")!.status).toBe("cancelled");
    expect(s.jobs.rows.get("job-2")!.status).toBe("succeeded");
    expect(s.queue.heldJobIds()).toEqual([]);
  });

  it("marks a failed job and notifies once per job and attempt", async () => {
    const s = setUp();
    const long = "Sidecar request failed: " + "x".repeat(400);
    s.queue.enqueue(
      task(
        "d1",
        async () => {
          throw long;
        },
        { archiveId: "a1" },
      ),
    );
    await s.queue.idle();
    expect(s.jobs.rows.get("job-1")).toMatchObject({
      status: "failed",
      error: long,
      attempts: 1,
    });
    expect(s.notifications()).toEqual([
      {
        kind: "job_failed",
        title: "Processing failed",
        body: long.slice(0, 300),
        documentId: "d1",
        archiveId: "a1",
        jobId: "job-1",
        dedupeKey: "job:job-1:failed:1",
      },
    ]);
    expect(s.logged).toEqual([`[processing queue] task failed: d1 ${long}`]);
  });

  it("leaves every task to the program once it stops answering, with one line of log", async () => {
    const s = setUp();
    const ran: string[] = [];
    const gone = async (jobId: string | undefined) => {
      ran.push(String(jobId));
      throw `${UNREACHABLE_PREFIX}: TypeError: Failed to fetch`;
    };
    for (const id of ["d1", "d2", "d3", "d4"]) s.queue.enqueue(task(id, gone));
    await s.queue.idle();
    expect(ran).toEqual(["job-1"]);
    expect(s.queue.documentIds()).toEqual([]);
    expect(s.queue.heldJobIds()).toEqual([]);
    expect(s.published.at(-1)).toEqual({});
    expect(s.notifications()).toEqual([]);
    // The rows stay as they were: the program fails them at its next start.
    expect(s.jobs.rows.get("job-1")?.status).toBe("running");
    expect(s.jobs.rows.get("job-4")?.status).toBe("queued");
    expect(s.logged).toEqual([
      "[processing queue] Kestrova is not reachable; tasks left to it: 4",
    ]);
  });

  it("counts the attempts of a job run again", async () => {
    const s = setUp();
    const failing = async () => {
      throw "parse failed";
    };
    s.queue.enqueue(task("d1", failing));
    await s.queue.idle();
    s.queue.requeue(s.jobs.rows.get("job-1")!, task("d1", failing));
    await s.queue.idle();
    expect(s.notifications().map((n) => n.dedupeKey)).toEqual([
      "job:job-1:failed:1",
      "job:job-1:failed:2",
    ]);
    expect(s.program.argsOf("update_processing_job")[2]).toEqual({
      id: "job-1",
      payload: { status: "queued", stage: "extract_text", progress: 0 },
    });
  });

  it("runs a task whose job row could not be made, and notifies without job", async () => {
    const s = setUp({ create_processing_job: { error: "no such table" } });
    const got: (string | undefined)[] = [];
    s.queue.enqueue(
      task("d1", async (jobId) => {
        got.push(jobId);
        throw "failed";
      }),
    );
    await s.queue.idle();
    expect(got).toEqual([undefined]);
    expect(s.program.commands()).not.toContain("update_processing_job");
    expect(s.notifications()).toEqual([
      {
        kind: "job_failed",
        title: "Processing failed",
        body: "failed",
        documentId: "d1",
      },
    ]);
    expect(s.logged[0]).toBe(
      "[processing queue] failed to persist job record: no such table",
    );
  });

  it("uses the job at hand when it cannot be read again", async () => {
    const s = setUp({ get_processing_job: { error: "database is locked" } });
    const ran: string[] = [];
    s.queue.enqueue(task("d1", async (jobId) => void ran.push(String(jobId))));
    await s.queue.idle();
    expect(ran).toEqual(["job-1"]);
  });

  it("requeues with the old record when the row cannot be set queued", async () => {
    const s = setUp();
    s.queue.enqueue(task("d1"));
    await s.queue.idle();
    const job = { ...s.jobs.rows.get("job-1")!, id: "gone" };
    const ran: (string | undefined)[] = [];
    s.queue.requeue(
      job,
      task("d1", async (id) => void ran.push(id)),
    );
    await s.queue.idle();
    expect(s.logged[0]).toBe(
      "[processing queue] failed to requeue job row: Query returned no rows",
    );
    // The old record says "succeeded", so the task is not skipped; its
    // running write then fails like any step.
    expect(ran).toEqual([]);
    expect(s.notifications()[0]).toMatchObject({
      kind: "job_failed",
      jobId: "gone",
      dedupeKey: "job:gone:failed:1",
    });
  });

  it.each([
    { name: "three successes", outcomes: [true, true, true], batch: ["3"] },
    {
      name: "four successes and a failure",
      outcomes: [true, false, true, true, true],
      batch: ["4"],
    },
    { name: "two successes", outcomes: [true, true], batch: [] },
    {
      name: "three successes of which one was cancelled",
      outcomes: [true, "cancel", true],
      batch: [],
    },
  ])("notifies a batch after $name", async ({ outcomes, batch }) => {
    const s = setUp();
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    s.queue.enqueue(task("first", () => held));
    outcomes.slice(1).forEach((outcome, i) =>
      s.queue.enqueue(
        task(`d${i}`, async () => {
          if (outcome === false) throw "failed";
        }),
      ),
    );
    await new Promise((resolve) => setTimeout(resolve, 0));
    outcomes.forEach((outcome, i) => {
      if (outcome === "cancel")
        s.jobs.rows.get(`job-${i + 1}`)!.status = "cancelled";
    });
    release();
    await s.queue.idle();
    const batches = s
      .notifications()
      .filter((n) => n.kind === "job_succeeded_batch");
    expect(batches.map((n) => n.body)).toEqual(batch);
    for (const n of batches)
      expect(n).toEqual({
        kind: "job_succeeded_batch",
        title: "Documents processed",
        body: n.body,
        dedupeKey: `batch:${NOW}`,
      });
  });

  it("starts a new count when the queue empties between uploads", async () => {
    const s = setUp();
    s.queue.enqueue(task("a"));
    s.queue.enqueue(task("b"));
    await s.queue.idle();
    s.queue.enqueue(task("c"));
    await s.queue.idle();
    expect(s.notifications()).toEqual([]);
  });

  it("numbers places from 1", () => {
    expect(queuePositions(["x", "y"])).toEqual({
      x: { pos: 1, total: 2 },
      y: { pos: 2, total: 2 },
    });
  });
});
