// node --test scripts/node/engines.test.mjs (ctest runs it with the build's Node.js)
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, test } from "node:test";
import { declaredEngines, installedFolders, unmetEngines } from "./engines.mjs";

const names = (packages) => packages.map((p) => p.name);

test("the Node.js running the tests satisfies every installed package", () => {
  const declared = declaredEngines(installedFolders);
  // Read from the installed packages themselves: an empty or missing folder
  // must not pass for an all-clear.
  assert.ok(names(declared).includes("vite"), "vite's package.json was not read");
  assert.ok(names(declared).includes("jsdom"), "jsdom's package.json was not read");
  const unmet = unmetEngines(process.versions.node, declared).map(
    (p) => `${p.name}@${p.version} needs ${p.range}`,
  );
  assert.deepEqual(unmet, [], `${process.execPath} is ${process.versions.node}`);
});

const fixture = mkdtempSync(join(tmpdir(), "engines-"));
after(() => rmSync(fixture, { recursive: true, force: true }));

function install(path, manifest) {
  const file = join(fixture, "node_modules", path, "package.json");
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, JSON.stringify({ version: "1.0.0", ...manifest }));
}
install("plain", { name: "plain", engines: { node: ">=20" } });
install("@scope/scoped", { name: "@scope/scoped", engines: { node: "^18.0.0 || >=20" } });
install("plain/node_modules/nested", { name: "nested", engines: { node: ">=99" } });
install("unreadable-range", { name: "unreadable-range", engines: { node: "any Node.js" } });
install("no-engines", { name: "no-engines" });
install("npm-only", { name: "npm-only", engines: { npm: ">=7" } });
install(".bin/not-a-package", { name: "not-a-package", engines: { node: ">=99" } });
mkdirSync(join(fixture, "node_modules", "folder-without-manifest"));

test("packages are found scoped, nested and only where they declare a Node.js range", () => {
  const declared = declaredEngines([join(fixture, "node_modules"), join(fixture, "missing")]);
  assert.deepEqual(names(declared).sort(), ["@scope/scoped", "nested", "plain", "unreadable-range"]);
});

test("a version outside a range, or a range that cannot be read, is reported", () => {
  const declared = declaredEngines([join(fixture, "node_modules")]);
  const cases = [
    { node: "18.20.4", unmet: ["nested", "plain", "unreadable-range"] },
    { node: "20.20.2", unmet: ["nested", "unreadable-range"] },
    { node: "99.0.0", unmet: ["unreadable-range"] },
  ];
  for (const c of cases)
    assert.deepEqual(names(unmetEngines(c.node, declared)).sort(), c.unmet, c.node);
});
