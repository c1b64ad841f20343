import { describe, expect, it } from "vitest";
import {
  healthTone,
  isBackupStale,
  systemHealth,
  type HealthProbes,
} from "./health";

const NOW = new Date("2024-06-30T12:00:00Z");
const daysAgo = (days: number) =>
  new Date(NOW.getTime() - days * 86_400_000).toISOString();

describe("isBackupStale", () => {
  it.each([
    { name: "never backed up", last: null, want: false },
    { name: "today", last: daysAgo(0), want: false },
    { name: "exactly 14 days", last: daysAgo(14), want: false },
    { name: "14 days and an hour", last: daysAgo(14 + 1 / 24), want: true },
    { name: "15 days", last: daysAgo(15), want: true },
    { name: "unreadable time", last: "yesterday", want: false },
  ])("$name", ({ last, want }) => {
    expect(isBackupStale(last, NOW)).toBe(want);
  });
});

describe("healthTone", () => {
  it.each([
    {
      ollamaOk: true,
      sidecarOk: true,
      storageOk: true,
      backupStale: false,
      want: "ok",
    },
    {
      ollamaOk: false,
      sidecarOk: true,
      storageOk: true,
      backupStale: false,
      want: "degraded",
    },
    {
      ollamaOk: true,
      sidecarOk: false,
      storageOk: true,
      backupStale: false,
      want: "degraded",
    },
    {
      ollamaOk: true,
      sidecarOk: true,
      storageOk: true,
      backupStale: true,
      want: "degraded",
    },
    {
      ollamaOk: true,
      sidecarOk: true,
      storageOk: false,
      backupStale: false,
      want: "down",
    },
    {
      ollamaOk: false,
      sidecarOk: false,
      storageOk: false,
      backupStale: true,
      want: "down",
    },
  ])("%o", ({ want, ...parts }) => {
    expect(healthTone(parts)).toBe(want);
  });
});

interface ProbeSetup {
  ollama?: "up" | "down";
  sidecar?: "up" | "down" | "throws";
  storage?: "ok" | "missing" | "false";
  backup?: string | null | "fails";
  program?: "gone";
}

function probes(
  setup: ProbeSetup,
  seen: { roots: string[]; ports: number[] },
): HealthProbes {
  return {
    checkOllama: () =>
      setup.ollama === "down"
        ? Promise.reject("connection refused")
        : Promise.resolve(["qwen3:8b"]),
    sidecarHealthy: async (port) => {
      seen.ports.push(port);
      if (setup.sidecar === "throws") throw new Error("boom");
      return setup.sidecar !== "down";
    },
    validateStorageRoot: async (root) => {
      seen.roots.push(root);
      if (setup.program === "gone")
        throw "Kestrova is not reachable: Failed to fetch";
      if (setup.storage === "missing") throw "Permission denied";
      return setup.storage !== "false";
    },
    lastBackupAt: () =>
      setup.program === "gone"
        ? Promise.reject("Kestrova is not reachable: Failed to fetch")
        : setup.backup === "fails"
          ? Promise.reject("no table")
          : Promise.resolve(setup.backup ?? null),
    now: () => NOW,
  };
}

describe("systemHealth", () => {
  it.each([
    {
      name: "all well",
      root: "/docs",
      setup: {},
      want: { tone: "ok", storageOk: true, programOk: true },
    },
    {
      name: "storage folder missing with both services up",
      root: "/gone",
      setup: { storage: "missing" },
      want: { tone: "down", storageOk: false, ollamaOk: true, sidecarOk: true },
    },
    {
      name: "only the backup is 15 days old",
      root: "/docs",
      setup: { backup: daysAgo(15) },
      want: {
        tone: "degraded",
        backupStale: true,
        ollamaOk: true,
        sidecarOk: true,
      },
    },
    {
      name: "a failing backup query counts as never backed up",
      root: "/docs",
      setup: { backup: "fails" },
      want: { tone: "ok", backupStale: false },
    },
    {
      name: "model server down",
      root: "/docs",
      setup: { ollama: "down" },
      want: { tone: "degraded", ollamaOk: false },
    },
    {
      name: "a throwing sidecar probe is down",
      root: "/docs",
      setup: { sidecar: "throws" },
      want: { tone: "degraded", sidecarOk: false },
    },
    {
      name: "a stopped program is unreachable, not a storage fault",
      root: "/docs",
      setup: { program: "gone", ollama: "down", sidecar: "down" },
      want: { tone: "unreachable", programOk: false },
    },
    {
      name: "a stopped program without a storage root",
      root: "",
      setup: { program: "gone" },
      want: { tone: "unreachable", programOk: false },
    },
    {
      name: "no storage root counts as fine",
      root: "",
      setup: { storage: "missing" },
      want: { tone: "ok", storageOk: true },
    },
  ] satisfies {
    name: string;
    root: string;
    setup: ProbeSetup;
    want: object;
  }[])("$name", async ({ root, setup, want }) => {
    const seen = { roots: [] as string[], ports: [] as number[] };
    const health = await systemHealth(root, 8765, probes(setup, seen));
    expect(health).toMatchObject(want);
    expect(seen.ports).toEqual([8765]);
    expect(seen.roots).toEqual(root ? [root] : []);
  });
});
