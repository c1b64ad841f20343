import { QueryClient, QueryObserver } from "@tanstack/react-query";
import { describe, expect, it } from "vitest";
import { createCoalescedRefresh, outermost } from "./coalescedRefresh";

// A clock whose timers run when the test says.
function manualClock() {
  let now = 0;
  const timers: { at: number; run: () => void }[] = [];
  return {
    now: () => now,
    later: (run: () => void, ms: number) =>
      void timers.push({ at: now + ms, run }),
    // Time that passes while something runs, with no timer due meanwhile.
    spend: (ms: number) => void (now += ms),
    advance(ms: number) {
      now += ms;
      for (const timer of timers.filter((t) => t.at <= now)) {
        timers.splice(timers.indexOf(timer), 1);
        timer.run();
      }
    },
    pending: () => timers.length,
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// The inbox on screen, each read counted and taking `readMs` of the clock.
async function setUp(readMs = 0) {
  const client = new QueryClient();
  const clock = manualClock();
  let reads = 0;
  const observer = new QueryObserver(client, {
    queryKey: ["inbox-docs"],
    queryFn: async () => {
      clock.spend(readMs);
      return (reads += 1);
    },
  });
  const stop = observer.subscribe(() => undefined);
  await settle();
  const refresher = createCoalescedRefresh(client, 1000, clock);
  const request = (times = 1) => {
    for (let i = 0; i < times; i += 1) refresher.request([["inbox-docs"]]);
  };
  const after = async (ms: number) => {
    clock.advance(ms);
    await settle();
    return reads;
  };
  return { clock, refresher, request, after, reads: () => reads, stop };
}

describe("coalesced refresh", () => {
  it("serves the first request at once, then one refresh per interval for any number", async () => {
    const s = await setUp();
    s.request();
    expect(await s.after(0)).toBe(2);
    s.request(500);
    expect(await s.after(999)).toBe(2);
    expect(await s.after(1)).toBe(3);
    expect(s.clock.pending()).toBe(0);
    s.stop();
  });

  it("spaces refreshes that take long by several times their length", async () => {
    const s = await setUp(800);
    s.request();
    expect(await s.after(0)).toBe(2);
    s.request();
    expect(await s.after(3000)).toBe(2);
    expect(await s.after(1000)).toBe(3);
    s.stop();
  });

  it("refreshes at once on flush, and then has nothing left to do", async () => {
    const s = await setUp();
    s.request();
    s.clock.advance(0);
    s.request();
    await s.refresher.flush();
    expect(s.reads()).toBe(3);
    expect(await s.after(5000)).toBe(3);
    s.stop();
  });

  it.each([
    {
      keys: [["notifications"], ["notifications", "unread-count"]],
      want: [["notifications"]],
    },
    {
      keys: [["notifications", "unread-count"], ["notifications"]],
      want: [["notifications"]],
    },
    { keys: [["a"], ["a"]], want: [["a"]] },
    { keys: [["a", 1], ["a", 2], ["b"]], want: [["a", 1], ["a", 2], ["b"]] },
  ])("keeps the outermost of $keys", ({ keys, want }) => {
    expect(outermost(keys)).toEqual(want);
  });
});
