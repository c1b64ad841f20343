// The memory a page's renderer holds, as the system counts it: the resident
// size of the browser's largest renderer process, read from /proc (Linux).
import { readFile } from "node:fs/promises";

async function residentMiB(pid) {
  const status = await readFile(`/proc/${pid}/status`, "utf8").catch(() => "");
  const kib = /^VmRSS:\s+(\d+) kB$/m.exec(status)?.[1];
  return kib ? Number(kib) / 1024 : 0;
}

// Megabytes (MiB) of the largest renderer of the browser that shows `page`.
export async function rendererMiB(page) {
  const session = await page.context().browser().newBrowserCDPSession();
  try {
    const { processInfo } = await session.send("SystemInfo.getProcessInfo");
    const sizes = await Promise.all(
      processInfo
        .filter((p) => p.type === "renderer")
        .map((p) => residentMiB(p.id)),
    );
    return Math.max(0, ...sizes);
  } finally {
    await session.detach();
  }
}
