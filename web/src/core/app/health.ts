// The system health shown by the sidebar's indicator: the model server, the
// sidecar, the storage folder and how old the last backup is.
import { aiApi, backupApi, systemApi } from "../bridge/api";
import { sidecarHealthy } from "../bridge/sidecar";

export type HealthTone = "ok" | "degraded" | "down";

export interface SystemHealth {
  tone: HealthTone;
  ollamaOk: boolean;
  sidecarOk: boolean;
  storageOk: boolean;
  backupStale: boolean;
}

export const BACKUP_STALE_DAYS = 14;
const DAY_MS = 86_400_000;

// A library that was never backed up is not stale; one backed up more than
// 14 days ago (fractions of days count) is.
export function isBackupStale(lastBackupAt: string | null, now: Date): boolean {
  if (!lastBackupAt) return false;
  const at = new Date(lastBackupAt).getTime();
  if (Number.isNaN(at)) return false;
  return (now.getTime() - at) / DAY_MS > BACKUP_STALE_DAYS;
}

// Without storage nothing works; without a service or a recent backup some
// things do not.
export function healthTone(h: Omit<SystemHealth, "tone">): HealthTone {
  if (!h.storageOk) return "down";
  return h.ollamaOk && h.sidecarOk && !h.backupStale ? "ok" : "degraded";
}

export interface HealthProbes {
  checkOllama(): Promise<unknown>;
  sidecarHealthy(port: number): Promise<boolean>;
  validateStorageRoot(root: string): Promise<unknown>;
  lastBackupAt(): Promise<string | null>;
  now(): Date;
}

export const liveHealthProbes: HealthProbes = {
  checkOllama: () => aiApi.checkOllama(),
  sidecarHealthy: (port) => sidecarHealthy(port),
  validateStorageRoot: (root) => systemApi.validate(root),
  lastBackupAt: () => backupApi.lastBackupAt(),
  now: () => new Date(),
};

const succeeds = (work: Promise<unknown>) =>
  work.then(
    (value) => value !== false,
    () => false,
  );

// Runs the four checks at once; never fails.
export async function systemHealth(
  storageRoot: string,
  sidecarPort: number,
  probes: HealthProbes = liveHealthProbes,
): Promise<SystemHealth> {
  const [ollamaOk, sidecarOk, storageOk, lastBackupAt] = await Promise.all([
    succeeds(probes.checkOllama()),
    probes.sidecarHealthy(sidecarPort).catch(() => false),
    storageRoot
      ? succeeds(probes.validateStorageRoot(storageRoot))
      : Promise.resolve(true),
    probes.lastBackupAt().catch(() => null),
  ]);
  const parts = {
    ollamaOk,
    sidecarOk,
    storageOk,
    backupStale: isBackupStale(lastBackupAt, probes.now()),
  };
  return { tone: healthTone(parts), ...parts };
}
