import { describe, expect, it } from "vitest";
import { createAiRequestQueue, type AiPriority } from "./aiQueue";

// Work that finishes only when the test says so.
function gate() {
  let open!: () => void;
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { open, opened };
}

describe("AiRequestQueue", () => {
  it.each<{ name: string; waiting: [string, AiPriority][]; order: string[] }>([
    {
      name: "high before normal before low, whatever the arrival",
      waiting: [
        ["vector-store", "low"],
        ["classification", "normal"],
        ["search", "high"],
      ],
      order: ["search", "classification", "vector-store"],
    },
    {
      name: "arrival order within a priority",
      waiting: [
        ["n1", "normal"],
        ["h1", "high"],
        ["n2", "normal"],
        ["h2", "high"],
        ["l1", "low"],
        ["n3", "normal"],
      ],
      order: ["h1", "h2", "n1", "n2", "n3", "l1"],
    },
  ])("runs $name", async ({ waiting, order }) => {
    const queue = createAiRequestQueue();
    const ran: string[] = [];
    const blocker = gate();
    const first = queue.submit("running", "low", () => blocker.opened);
    const results = waiting.map(([label, priority]) =>
      queue.submit(label, priority, async () => {
        ran.push(label);
        return label;
      }),
    );
    expect(queue.running()).toBe("running");
    blocker.open();
    await first;
    expect(await Promise.all(results)).toEqual(waiting.map(([l]) => l));
    expect(ran).toEqual(order);
  });

  it("lets a waiting low entry pass only after high and normal work added while it waited", async () => {
    const queue = createAiRequestQueue();
    const ran: string[] = [];
    const blocker = gate();
    const record = (label: string) => async () => void ran.push(label);
    void queue.submit("chat", "high", async () => {
      ran.push("chat");
      await blocker.opened;
      // Work that arrives while the low entry waits still goes first.
      void queue.submit("classification", "normal", async () => {
        ran.push("classification");
        void queue.submit("search", "high", record("search"));
      });
    });
    const store = queue.submit("vector-store", "low", record("vector-store"));
    void queue.submit("summary", "normal", record("summary"));
    blocker.open();
    await store;
    expect(ran).toEqual([
      "chat",
      "summary",
      "classification",
      "search",
      "vector-store",
    ]);
  });

  it("runs one entry at a time", async () => {
    const queue = createAiRequestQueue();
    let inFlight = 0;
    let most = 0;
    const work = async () => {
      inFlight += 1;
      most = Math.max(most, inFlight);
      await Promise.resolve();
      inFlight -= 1;
    };
    await Promise.all(
      (["high", "low", "normal", "high"] as const).map((p) =>
        queue.submit("x", p, work),
      ),
    );
    expect(most).toBe(1);
  });

  it("fails only the caller of a failing entry and goes on", async () => {
    const queue = createAiRequestQueue();
    const failing = queue.submit("summary", "normal", async () => {
      throw "Ollama HTTP 500 Internal Server Error";
    });
    const throwing = queue.submit("classification", "normal", () => {
      throw new Error("thrown before any promise");
    });
    const next = queue.submit("vector-store", "low", async () => "stored");
    await expect(failing).rejects.toBe("Ollama HTTP 500 Internal Server Error");
    await expect(throwing).rejects.toThrow("thrown before any promise");
    expect(await next).toBe("stored");
    await queue.idle();
    expect(queue.running()).toBeNull();
    expect(queue.waiting()).toEqual([]);
  });

  it("reports what waits, highest priority first", async () => {
    const queue = createAiRequestQueue();
    const blocker = gate();
    void queue.submit("chat", "high", () => blocker.opened);
    void queue.submit("vector-store", "low", async () => undefined);
    void queue.submit("classification", "normal", async () => undefined);
    void queue.submit("search-vector-search", "high", async () => undefined);
    expect(queue.waiting()).toEqual([
      "search-vector-search",
      "classification",
      "vector-store",
    ]);
    blocker.open();
    await queue.idle();
    expect(queue.waiting()).toEqual([]);
  });
});
