// Runs the built `kestrova --serve` for a browser test: a private home (data,
// configuration and cache inside it), the fake model server placed as the
// bundled one and the real sidecar when the build has it. Reads the address
// the program prints and stops it with SIGTERM.
import { spawn } from "node:child_process";
import {
  chmod,
  copyFile,
  mkdir,
  mkdtemp,
  rm,
  symlink,
  writeFile,
} from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

export function buildDir() {
  const dir = process.env.KESTROVA_E2E_BUILD_DIR;
  if (!dir)
    throw new Error(
      "KESTROVA_E2E_BUILD_DIR is not set; run the tests through e2e/run.mjs",
    );
  return dir;
}

const ADDRESS_LINE =
  /Kestrova is serving at (http:\/\/127\.0\.0\.1:(\d+))\/\?token=(\S+)/;

// A home folder the test owns; removed by `removeHome`.
export async function makeHome() {
  const home = await mkdtemp(join(tmpdir(), "kestrova-e2e-"));
  const resources = join(home, "res");
  await mkdir(resources, { recursive: true });
  const fake = join(buildDir(), "tests", "fake_model_server");
  const script = join(resources, "ollama.script.json");
  await writeFile(script, "{}");
  const ollama = join(resources, "ollama");
  await writeFile(
    ollama,
    `#!/bin/sh\nFAKE_OLLAMA_SCRIPT='${script}' exec '${fake}' "$@"\n`,
  );
  await chmod(ollama, 0o700);
  const sidecar = join(buildDir(), "kestrova-sidecar");
  if (existsSync(sidecar))
    await symlink(sidecar, join(resources, "kestrova-sidecar"));
  return home;
}

export function removeHome(home) {
  return rm(home, { recursive: true, force: true });
}

function programEnvironment(home) {
  const env = {};
  for (const [name, value] of Object.entries(process.env)) {
    if (name.startsWith("KESTROVA_")) continue;
    if (
      ["DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"].includes(name)
    )
      continue;
    env[name] = value;
  }
  return {
    ...env,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    KESTROVA_RESOURCE_DIR: join(home, "res"),
  };
}

// Where the test files that run at once take turns to start a program.
function startLock() {
  return join(buildDir(), "e2e-start.lock");
}

// Programs that start at the same moment each find the same free port for
// their model server, and one then talks to the other's: starts take turns
// until the program serves, its services started.
async function inTurn(start) {
  for (;;) {
    try {
      await mkdir(startLock());
      break;
    } catch (error) {
      if (error.code !== "EEXIST") throw error;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  try {
    return await start();
  } finally {
    await rm(startLock(), { recursive: true, force: true });
  }
}

// Starts the program on `home` and resolves once it prints its address. The
// port and bridge token of an earlier run bring it back where an open page
// left it; by default both are new.
export function startKestrova(home, options) {
  return inTurn(() => launch(home, options));
}

function launch(home, { port = 0, token } = {}) {
  const env = programEnvironment(home);
  if (token) env.KESTROVA_BRIDGE_TOKEN = token;
  const child = spawn(
    join(buildDir(), "kestrova"),
    ["--serve", "--port", String(port)],
    { env, stdio: ["ignore", "pipe", "pipe"] },
  );
  const log = [];
  createInterface({ input: child.stderr }).on("line", (line) => log.push(line));
  const exited = new Promise((resolve) =>
    child.once("exit", (code, signal) => resolve({ code, signal })),
  );

  const ready = new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).on("line", (line) => {
      const match = ADDRESS_LINE.exec(line);
      if (match) resolve({ origin: match[1], token: match[3] });
    });
    child.once("error", reject);
    exited.then(({ code, signal }) =>
      reject(
        new Error(
          `kestrova ended (${code ?? signal}) before serving:\n${log.join("\n")}`,
        ),
      ),
    );
  });

  return ready.then(({ origin, token }) => ({
    origin,
    port: Number(new URL(origin).port),
    token,
    // Opening this address trades the token for the page's cookie.
    address: `${origin}/?token=${token}`,
    log,
    async invoke(command, args = {}) {
      const response = await fetch(
        `${origin}/ipc/${encodeURIComponent(command)}`,
        {
          method: "POST",
          headers: {
            Authorization: `Bearer ${token}`,
            "Content-Type": "application/json",
          },
          body: JSON.stringify(args),
        },
      );
      const body = await response.json();
      if (!response.ok) throw new Error(`${command}: ${JSON.stringify(body)}`);
      return body;
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null)
        child.kill("SIGTERM");
      return exited;
    },
  }));
}
