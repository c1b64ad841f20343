// Refreshes asked for while work streams in (a file saved, a pipeline step, a
// job that changed) are gathered and sent together, at most once every
// REFRESH_EVERY_MS and never while the last one is still being read. A list
// such as the inbox costs as much to read as it is long: one read per event
// would make a large import quadratic and leave the page no time to answer.
import type { QueryClient, QueryKey } from "@tanstack/react-query";
import { refresh } from "./changes";

export const REFRESH_EVERY_MS = 1000;
// A refresh that takes long (a long list, a busy program) waits this many
// times its own length before the next, so reading never takes more than a
// small share of the time.
export const SLOW_REFRESH_SPACING = 4;

export interface CoalescedRefresh {
  // Asks for `keys` to be refreshed soon; the first request after a quiet
  // spell is served at once.
  request(keys: readonly QueryKey[]): void;
  // Refreshes what was asked for now; settles once it was read again.
  flush(): Promise<void>;
}

export interface RefreshClock {
  now(): number;
  later(run: () => void, ms: number): void;
}

const realClock: RefreshClock = {
  now: () => performance.now(),
  later: (run, ms) => void setTimeout(run, ms),
};

const startsWith = (key: QueryKey, prefix: QueryKey) =>
  prefix.length <= key.length &&
  prefix.every((part, i) => JSON.stringify(part) === JSON.stringify(key[i]));

// The keys that no other key of the list begins: refreshing a key refreshes
// every query under it, and a query refreshed twice is read twice.
export function outermost(keys: readonly QueryKey[]): QueryKey[] {
  return keys.filter(
    (key, i) =>
      !keys.some(
        (other, j) =>
          j !== i &&
          startsWith(key, other) &&
          (other.length < key.length || j < i),
      ),
  );
}

export function createCoalescedRefresh(
  client: QueryClient,
  every: number = REFRESH_EVERY_MS,
  clock: RefreshClock = realClock,
): CoalescedRefresh {
  const pending = new Map<string, QueryKey>();
  let lastStart = -Infinity;
  let lastTook = 0;
  let timerSet = false;
  let running: Promise<void> | null = null;

  const run = async (): Promise<void> => {
    while (running) await running;
    if (pending.size === 0) return;
    const keys = outermost([...pending.values()]);
    pending.clear();
    const started = (lastStart = clock.now());
    running = refresh(client, keys).finally(() => {
      lastTook = clock.now() - started;
      running = null;
      schedule();
    });
    await running;
  };

  function schedule() {
    if (timerSet || running || pending.size === 0) return;
    timerSet = true;
    clock.later(
      () => {
        timerSet = false;
        void run();
      },
      Math.max(
        0,
        lastStart +
          Math.max(every, lastTook * (1 + SLOW_REFRESH_SPACING)) -
          clock.now(),
      ),
    );
  }

  return {
    request(keys) {
      for (const key of keys) pending.set(JSON.stringify(key), key);
      schedule();
    },
    flush: run,
  };
}

const byClient = new WeakMap<QueryClient, CoalescedRefresh>();

// The one coalesced refresh of a query cache, shared by everything that
// refreshes it while work streams in.
export function coalescedRefresh(client: QueryClient): CoalescedRefresh {
  let found = byClient.get(client);
  if (!found) byClient.set(client, (found = createCoalescedRefresh(client)));
  return found;
}
