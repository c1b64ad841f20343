// Moments given as wall-clock times of a named zone, for tests of local
// calendar days. Call at the top of a test file: each test may switch the
// zone, and the run's own zone comes back after it.
import { afterEach } from "vitest";

export function zoneClock(): (zone: string, local: string) => Date {
  const savedZone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = savedZone;
  });
  // `local` is a wall-clock time in `zone`, which stays the process's zone.
  return (zone, local) => {
    process.env.TZ = zone;
    return new Date(local);
  };
}
