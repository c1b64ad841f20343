#!/usr/bin/env node
// Whether the Node.js running this script satisfies the `engines.node` range
// of every package installed under web/ and deps/, read from their own
// package.json files. Prints each package it does not satisfy and exits 1.
//   node scripts/node/engines.mjs
// Written for the oldest Node.js a machine may start with (Debian 12's 18).
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const installedFolders = [
  join(root, "web", "node_modules"),
  join(root, "deps", "node_modules"),
];

// The page's own copy: the range syntax is npm's, not something to redo here.
function loadSemver() {
  const require = createRequire(join(root, "web", "package.json"));
  try {
    return require("semver");
  } catch {
    throw new Error("semver is not installed in web/node_modules: run scripts/setup");
  }
}

function isFolder(path) {
  try {
    return statSync(path).isDirectory();
  } catch {
    return false;
  }
}

// Every package folder under `modules`: scoped ones and those nested in
// another package's own node_modules included.
function* packageFolders(modules) {
  if (!isFolder(modules)) return;
  for (const name of readdirSync(modules).sort()) {
    if (name.startsWith(".")) continue; // .bin, npm's own records
    const folder = join(modules, name);
    if (name.startsWith("@")) {
      yield* packageFolders(folder);
    } else if (isFolder(folder)) {
      yield folder;
      yield* packageFolders(join(folder, "node_modules"));
    }
  }
}

// The packages under `folders` that declare a Node.js range.
export function declaredEngines(folders) {
  const declared = [];
  for (const modules of folders) {
    for (const folder of packageFolders(modules)) {
      const manifest = join(folder, "package.json");
      if (!existsSync(manifest)) continue;
      const { name, version, engines } = JSON.parse(readFileSync(manifest, "utf8"));
      if (typeof engines?.node === "string")
        declared.push({ folder, name, version, range: engines.node });
    }
  }
  return declared;
}

// Those of `declared` whose range `nodeVersion` is outside of (an unreadable
// range counts as not satisfied).
export function unmetEngines(nodeVersion, declared) {
  const semver = loadSemver();
  return declared.filter((p) => !semver.satisfies(nodeVersion, p.range));
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const version = process.versions.node;
  const unmet = unmetEngines(version, declaredEngines(installedFolders));
  for (const p of unmet)
    console.error(`${p.name}@${p.version} needs Node.js ${p.range}; ${process.execPath} is ${version}`);
  process.exit(unmet.length ? 1 : 0);
}
