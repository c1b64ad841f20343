// One worker for every language-model and embedding request of the page, so
// the model server gets one request from the page at a time. Three lists by
// priority; a waiting entry runs only when no entry of a higher priority
// waits, and within a priority the first to arrive runs first. A running
// entry is never interrupted.

export const AI_PRIORITIES = ["high", "normal", "low"] as const;
export type AiPriority = (typeof AI_PRIORITIES)[number];

export type SubmitAiRequest = <T>(
  label: string,
  priority: AiPriority,
  run: () => Promise<T>,
) => Promise<T>;

interface Entry {
  label: string;
  run: () => Promise<unknown>;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

export interface AiRequestQueue {
  // Settles with the result or the failure of `run`, once its turn has come.
  submit: SubmitAiRequest;
  // The labels waiting, highest priority first, and the one running.
  waiting(): string[];
  running(): string | null;
  // Resolves when the worker has nothing left to do.
  idle(): Promise<void>;
}

export function createAiRequestQueue(): AiRequestQueue {
  const lists: Record<AiPriority, Entry[]> = { high: [], normal: [], low: [] };
  let current: string | null = null;
  let active = false;
  let idleWaiters: (() => void)[] = [];

  const next = (): Entry | undefined => {
    for (const priority of AI_PRIORITIES) {
      const entry = lists[priority].shift();
      if (entry) return entry;
    }
    return undefined;
  };

  const work = async () => {
    active = true;
    for (let entry = next(); entry; entry = next()) {
      current = entry.label;
      try {
        entry.resolve(await entry.run());
      } catch (error) {
        entry.reject(error);
      }
    }
    current = null;
    active = false;
    const waiters = idleWaiters;
    idleWaiters = [];
    for (const wake of waiters) wake();
  };

  return {
    submit: (label, priority, run) =>
      new Promise((resolve, reject) => {
        lists[priority].push({
          label,
          run,
          resolve: resolve as (value: unknown) => void,
          reject,
        });
        if (!active) void work();
      }),
    waiting: () => AI_PRIORITIES.flatMap((p) => lists[p].map((e) => e.label)),
    running: () => current,
    idle: () =>
      active
        ? new Promise<void>((resolve) => idleWaiters.push(resolve))
        : Promise.resolve(),
  };
}

export const aiRequestQueue: AiRequestQueue = createAiRequestQueue();

export const submitAiRequest: SubmitAiRequest = (label, priority, run) =>
  aiRequestQueue.submit(label, priority, run);
