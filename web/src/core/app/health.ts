// The system health shown by the sidebar's indicator: the model server, the
// sidecar, the storage folder and how old the last backup is.
import { aiApi, backupApi, systemApi } from "../bridge/api";
import { sidecarHealthy } from "../bridge/sidecar";
import { isUnreachable } from "../bridge/transport";

// "unreachable": the program itself does not answer, so nothing else can be told.
export type HealthTone = "ok" | "degraded" | "down" | "unreachable";

export interface SystemHealth {
  tone: HealthTone;
  programOk: boolean;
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
export function healthTone(
  h: Omit<SystemHealth, "tone" | "programOk"> & { programOk?: boolean },
): HealthTone {
  if (h.programOk === false) return "unreachable";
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
  let programOk = true;
  const unlessUnreachable = (error: unknown) => {
    if (isUnreachable(error)) programOk = false;
  };
  const [ollamaOk, sidecarOk, storageOk, lastBackupAt] = await Promise.all([
    succeeds(probes.checkOllama()),
    probes.sidecarHealthy(sidecarPort).catch(() => false),
    storageRoot
      ? probes.validateStorageRoot(storageRoot).then(
          (value) => value !== false,
          (error) => {
            unlessUnreachable(error);
            return false;
          },
        )
      : Promise.resolve(true),
    probes.lastBackupAt().catch((error) => {
      unlessUnreachable(error);
      return null;
    }),
  ]);
  const parts = {
    programOk,
    ollamaOk,
    sidecarOk,
    storageOk,
    backupStale: isBackupStale(lastBackupAt, probes.now()),
  };
  return { tone: healthTone(parts), ...parts };
}
