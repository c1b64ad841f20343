import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import {
  appendFile,
  mkdir,
  readdir,
  rm,
  stat,
  writeFile,
} from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { buildDir } from "./support/kestrova.mjs";
import { encryptLibrary, readyLibrary } from "./support/library.mjs";
import {
  newSession,
  screenshotPath,
  sessionWithModelRoutes,
} from "./support/session.mjs";
import { freePort } from "./support/ports.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const WAIT = { timeout: 20_000 };

// Opens Settings from the sidebar on `section` (its tab's English label).
async function openSettings(page, section) {
  await page.getByRole("link", { name: "Settings", exact: true }).click();
  if (section) await page.getByRole("tab", { name: section }).click();
}

// The section's body once its data is on screen.
function sectionReady(page, id) {
  return page
    .locator(`[data-settings-section="${id}"][data-ready="true"]`)
    .waitFor(WAIT);
}

// Opens Local AI on a ready model and types `url` as a custom endpoint,
// not yet saved.
async function typeCustomEndpoint(page, url) {
  await openSettings(page, "Local AI");
  await sectionReady(page, "local_ai");
  await page
    .getByText("Ready — answers questions about your documents.")
    .waitFor();
  await page.getByRole("radio", { name: "Custom endpoint" }).click();
  await page.getByLabel("Ollama base URL").fill(url);
}

// Saves the page as it is, then with the dark system theme, and back;
// transitions are finished first so colours are the theme's own.
async function shootBoth(page, name) {
  const shot = { fullPage: true, animations: "disabled" };
  await page.screenshot({
    ...shot,
    path: await screenshotPath(`${name}-light`),
  });
  await page.emulateMedia({ colorScheme: "dark" });
  await page.screenshot({
    ...shot,
    path: await screenshotPath(`${name}-dark`),
  });
  await page.emulateMedia({ colorScheme: "light" });
}

// Every prompt of the page is answered with the next of `paths`.
function typeIntoPrompts(page, paths) {
  page.on("dialog", (dialog) => dialog.accept(paths.shift() ?? ""));
}

// Opens the Backup section; each folder prompt is answered from `typed`.
async function openBackup(session) {
  const { page, errors } = await session.open();
  const typed = [];
  typeIntoPrompts(page, typed);
  await openSettings(page, "Backup");
  await sectionReady(page, "backup");
  return { page, errors, typed };
}

async function addDocument(kestrova, home, archiveName, fileName, text) {
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: archiveName, type: "person" },
  });
  const source = join(home, "incoming", fileName);
  await mkdir(join(home, "incoming"), { recursive: true });
  await writeFile(source, text);
  const storageRoot = (await kestrova.invoke("get_settings")).storage_root;
  const doc = await kestrova.invoke("ingest_file", {
    payload: { archiveId: archive.id, sourcePath: source },
    storageRoot,
  });
  await kestrova.invoke("update_document_ocr", {
    id: doc.id,
    status: "done",
    text,
  });
  return doc;
}

// A ready library holding Ana Lima's lease, and a folder for backups.
async function libraryWithLease(session) {
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const lease = await addDocument(
    kestrova,
    home,
    "Ana Lima",
    "lease.txt",
    "Lease of the flat",
  );
  const backups = join(home, "Backups");
  await mkdir(backups, { recursive: true });
  return { storage, lease, backups };
}

// Opens the Backup section and creates a backup in `backups` from it.
async function createBackupFromPage(session, backups) {
  const opened = await openBackup(session);
  opened.typed.push(backups);
  await opened.page
    .getByRole("button", { name: "Create backup" })
    .last()
    .click();
  return opened;
}

async function filesUnder(dir) {
  const entries = await readdir(dir, { recursive: true, withFileTypes: true });
  return entries
    .filter((e) => e.isFile())
    .map((e) => join(e.parentPath ?? e.path, e.name));
}

test("every section opens from the list, by keys too, in light and dark", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  const { page, errors } = await session.open();
  await openSettings(page);
  await sectionReady(page, "general");
  const sections = [
    ["general", "General"],
    ["storage", "Storage"],
    ["backup", "Backup"],
    ["local_ai", "Local AI"],
    ["privacy", "Privacy & Security"],
    ["templates", "Templates"],
    ["diagnostics", "Diagnostics"],
    ["advanced", "Advanced"],
  ];
  await page.getByRole("tab", { name: "General" }).focus();
  for (const [id, label] of sections) {
    assert.equal(
      await page
        .getByRole("tab", { name: label })
        .getAttribute("aria-selected"),
      "true",
    );
    await sectionReady(page, id);
    await shootBoth(page, `settings-${id}`);
    await page.keyboard.press("ArrowDown");
  }
  // Past the last section the list starts again.
  await sectionReady(page, "general");
  assert.deepEqual(errors, []);
});

test("a backup is made, verified and staged; a changed file stops a restore; an encrypted one asks for the key", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const { backups } = await libraryWithLease(session);
  const restored = join(home, "Restored library");
  const { page, errors, typed } = await openBackup(session);
  const state = page.getByTestId("backup-state");
  await state
    .getByText("No backup yet. Create one to protect against disk loss.")
    .waitFor();
  assert.equal(await state.getAttribute("data-overdue"), "true");

  typed.push(backups);
  await page.getByRole("button", { name: "Create backup" }).last().click();
  await page.getByText(/^Backup created — \d+ files, /).waitFor(WAIT);
  const recovery = page.getByRole("dialog", { name: "Save your recovery key" });
  await recovery
    .getByText("This library is not encrypted, so no key is needed to restore.")
    .waitFor();
  assert.equal(await recovery.getByText(/is encrypted/).count(), 0);
  await shootBoth(page, "settings-backup-recovery-plain");
  await recovery.getByRole("button", { name: "Done" }).click();
  await state.getByText(/^Last backup: /).waitFor();
  assert.equal(await state.getAttribute("data-overdue"), "false");
  assert.equal(
    (await kestrova.invoke("list_all_activity", { kind: "backup_created" }))
      .length,
    1,
  );

  const [backupDir] = (await readdir(backups)).map((name) =>
    join(backups, name),
  );
  typed.push(backupDir, restored);
  await page
    .getByRole("button", { name: "Restore from backup" })
    .last()
    .click();
  const verify = page.getByRole("dialog", { name: "Verify backup" });
  await verify
    .getByText(/^All \d+ files verified against the manifest\.$/)
    .waitFor(WAIT);
  await shootBoth(page, "settings-backup-verified");
  await mkdir(restored, { recursive: true });
  await verify.getByRole("button", { name: "Choose folder & restore" }).click();
  const staged = page.getByRole("dialog", { name: "Restore staged" });
  await staged.getByText(/The restore is ready\./).waitFor(WAIT);
  await staged.getByRole("button", { name: "Done" }).click();
  const dataDir = await kestrova.invoke("plugin:path|resolve_directory", {
    directory: 14,
  });
  await stat(join(dataDir, "pending_restore.db"));

  // One file of the backup changes: the restore is refused.
  const [changed] = (await filesUnder(join(backupDir, "files"))).slice(0, 1);
  await appendFile(changed, "tampered");
  typed.push(backupDir);
  await page
    .getByRole("button", { name: "Restore from backup" })
    .last()
    .click();
  await verify
    .getByText(
      "Verification failed: 1 changed, 0 missing. This backup is not safe to restore.",
    )
    .waitFor(WAIT);
  assert.equal(
    await verify
      .getByRole("button", { name: "Choose folder & restore" })
      .count(),
    0,
  );
  await shootBoth(page, "settings-backup-verify-failed");
  await verify.getByRole("button", { name: "Cancel" }).click();

  // Back on Settings later, the backup section is still the one shown.
  await page
    .getByRole("navigation")
    .getByRole("link", { name: "Workbench" })
    .click();
  await openSettings(page);
  await sectionReady(page, "backup");

  await encryptLibrary(kestrova);
  await page.reload();
  await sectionReady(page, "backup");
  await page
    .getByText("Database is encrypted — keep your recovery key safe.")
    .waitFor();
  typed.push(backups);
  await page.getByRole("button", { name: "Create backup" }).last().click();
  await recovery
    .getByText(/This backup's database is encrypted\./)
    .waitFor(WAIT);
  await recovery
    .getByText(/Restoring this backup needs the key you saved/)
    .waitFor();
  await shootBoth(page, "settings-backup-recovery-encrypted");
  await recovery.getByRole("button", { name: "Done" }).click();
  assert.deepEqual(errors, []);
});

async function startSecondModelServer(t) {
  const port = await freePort();
  const child = spawn(
    join(buildDir(), "tests", "fake_model_server"),
    ["serve"],
    {
      env: { ...process.env, OLLAMA_HOST: `127.0.0.1:${port}` },
      stdio: ["ignore", "ignore", "pipe"],
    },
  );
  t.after(() => child.kill("SIGTERM"));
  await new Promise((resolve, reject) => {
    child.stderr.on("data", (chunk) => {
      if (String(chunk).includes("listening")) resolve();
    });
    child.once("exit", (code) =>
      reject(new Error(`second model server ended: ${code}`)),
    );
  });
  return `http://127.0.0.1:${port}`;
}

test("the model server: a custom endpoint, back to bundled, and a download", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home, { active_model: "qwen3:8b" });
  const second = await startSecondModelServer(t);
  const bundled = (await kestrova.invoke("get_runtime_config"))
    .bundledOllamaUrl;
  const { page, errors } = await session.open();

  await typeCustomEndpoint(page, `${second}///`);
  await page
    .getByTestId("current-endpoint")
    .getByText(second, { exact: true })
    .waitFor();
  await shootBoth(page, "settings-local-ai-custom");
  await page.getByRole("button", { name: "Save and test" }).click();
  await waitUntil(
    async () =>
      (await kestrova.invoke("get_settings")).ollama_custom_url === second,
  );
  let settings = await kestrova.invoke("get_settings");
  assert.equal(settings.ollama_mode, "custom");
  assert.equal((await kestrova.invoke("get_runtime_config")).ollamaUrl, second);

  await page.getByRole("radio", { name: "Bundled / local" }).click();
  await page
    .getByTestId("current-endpoint")
    .getByText(bundled, { exact: true })
    .waitFor();
  await page.getByRole("button", { name: "Save and test" }).click();
  await waitUntil(
    async () =>
      (await kestrova.invoke("get_settings")).ollama_mode === "bundled",
  );
  settings = await kestrova.invoke("get_settings");
  assert.equal(settings.ollama_custom_url, second, "the custom text is kept");
  assert.equal(
    (await kestrova.invoke("get_runtime_config")).ollamaUrl,
    bundled,
  );

  const card = page.locator('[data-model="qwen3:14b"]');
  await card.getByRole("button", { name: "Download" }).click();
  await card.getByText("Downloaded").waitFor(WAIT);
  assert.ok((await kestrova.invoke("check_ollama")).includes("qwen3:14b"));
  assert.deepEqual(errors, []);
});

// Polls `check` until it holds, for at most 20 seconds.
async function waitUntil(check) {
  const end = Date.now() + 20_000;
  while (!(await check())) {
    if (Date.now() > end) throw new Error("the condition never held");
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const chatBody = (content) =>
  JSON.stringify({
    model: "qwen3:8b",
    created_at: "2024-01-01T00:00:00Z",
    message: { role: "assistant", content },
    done: true,
    done_reason: "stop",
  });

test("save and test against an address where no server answers shows the failure and turns the assistant off", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home, { active_model: "qwen3:8b" });
  const dead = `http://127.0.0.1:${await freePort()}`;
  const { page, errors } = await session.open();

  await typeCustomEndpoint(page, dead);
  await page.getByRole("button", { name: "Save and test" }).click();
  const failure = page
    .locator('[data-settings-section="local_ai"]')
    .getByRole("alert");
  await failure.waitFor(WAIT);
  assert.notEqual((await failure.textContent()).trim(), "");
  await page
    .getByText("Not enabled — download a chat model below to turn it on.")
    .waitFor(WAIT);
  assert.equal(
    await page
      .getByText("Ready — answers questions about your documents.")
      .count(),
    0,
  );
  await shootBoth(page, "settings-local-ai-dead-endpoint");
  assert.deepEqual(errors, []);
});

test("templates and document types: register a row's type, add one with the server down, re-classify", async (t) => {
  const { session, routes } = await sessionWithModelRoutes(t, browser, {
    reply: JSON.stringify({
      en: "Work Permit",
      "zh-CN": "工作许可",
      fr: "Permis de travail",
      key: "work_permit",
    }),
  });
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home, { active_model: "qwen3:8b" });
  const doc = await addDocument(
    kestrova,
    home,
    "Ana Lima",
    "certificate.txt",
    "Certificate of residence for Ana Lima",
  );
  const { page, errors } = await session.open();

  await openSettings(page, "Templates");
  await sectionReady(page, "templates");
  await page.getByText("No custom templates yet.").waitFor();
  await page.getByText("No custom document types yet.").waitFor();

  await page.getByRole("button", { name: "New Template" }).click();
  const dialog = page.getByRole("dialog", { name: "New Template" });
  await dialog.getByRole("button", { name: "Create Template" }).click();
  await dialog.getByText("Name is required.").waitFor();
  await dialog.getByPlaceholder("e.g. Student Visa").fill("Work visa");
  await dialog.getByLabel("Type key").fill("Work Permit");
  await dialog.getByLabel("Display name").fill("Work permit");
  await dialog
    .getByText("Unregistered type — AI won't recognize it or auto-tick.")
    .waitFor();
  await dialog.getByRole("button", { name: "Add field" }).click();
  await dialog.getByLabel("Field label").fill("护照号码");
  await shootBoth(page, "settings-template-dialog");
  await dialog.getByRole("button", { name: "Register type" }).click();
  await waitUntil(async () =>
    (await kestrova.invoke("list_custom_doc_types")).some(
      (type) => type.key === "work_permit",
    ),
  );
  const registered = (await kestrova.invoke("list_custom_doc_types")).find(
    (type) => type.key === "work_permit",
  );
  assert.deepEqual(JSON.parse(registered.labels), {
    en: "Work Permit",
    "zh-CN": "工作许可",
    fr: "Permis de travail",
  });
  await dialog.getByRole("button", { name: "Create Template" }).click();
  await dialog.waitFor({ state: "detached" });
  const [template] = await kestrova.invoke("list_templates");
  assert.equal(template.name, "Work visa");
  assert.deepEqual(template.requiredDocuments, [
    { label: "Work permit", documentType: "work_permit", required: true },
  ]);
  assert.deepEqual(template.fields, [
    { key: "field", label: "护照号码", type: "text", required: false },
  ]);
  await page.locator(`[data-template="${template.id}"]`).waitFor();

  // The server stops answering: the typed name is the proposal.
  await writeFile(routes, JSON.stringify({ "GET /api/tags": { status: 503 } }));
  await page
    .getByLabel("Type name in your language…")
    .fill("Residence Certificate");
  await page
    .getByTestId("doc-types")
    .getByRole("button", { name: "Add type", exact: true })
    .click();
  const proposal = page.getByTestId("type-proposal");
  assert.equal(
    await proposal.getByLabel("Type key").inputValue(),
    "residence_certificate",
  );
  await page
    .getByTestId("type-proposal")
    .getByLabel("Type key")
    .fill("passport");
  await page.getByRole("button", { name: "Save type" }).click();
  await proposal.getByText("This key is a built-in type.").waitFor();
  await proposal.getByLabel("Type key").fill("residence_certificate");
  await page.getByRole("button", { name: "Save type" }).click();
  await proposal.waitFor({ state: "detached" });
  const residence = (await kestrova.invoke("list_custom_doc_types")).find(
    (type) => type.key === "residence_certificate",
  );
  assert.deepEqual(JSON.parse(residence.labels), {
    en: "Residence Certificate",
    "zh-CN": "Residence Certificate",
    fr: "Residence Certificate",
  });

  // Back up, the model now names the certificate's type.
  await writeFile(
    routes,
    JSON.stringify({
      "POST /api/chat": {
        body: chatBody(
          JSON.stringify({
            document_type: "residence_certificate",
            tags: ["residence"],
            summary: "A residence certificate.",
          }),
        ),
      },
    }),
  );
  await page.getByText('1 document is classified as "Other".').waitFor(WAIT);
  await shootBoth(page, "settings-doc-types");
  await page.getByRole("button", { name: "Re-classify" }).click();
  await page.getByText("Re-classification finished.").waitFor(WAIT);
  const after = await kestrova.invoke("get_document", { id: doc.id });
  assert.equal(after.documentType, "residence_certificate");
  assert.deepEqual(errors, []);
});

test("diagnostics: failed rows with the model server refusing, and a bundle without real paths", async (t) => {
  const { session, routes } = await sessionWithModelRoutes(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const job = await kestrova.invoke("create_processing_job", {
    payload: { jobType: "ocr" },
  });
  await kestrova.invoke("update_processing_job", {
    id: job.id,
    payload: {
      status: "failed",
      error: `Cannot read "${home}/My Scans/Tax return.pdf": no such file`,
    },
  });
  await writeFile(routes, JSON.stringify({ "GET /api/tags": { status: 503 } }));
  const { page, context, errors } = await session.open();
  const origin = new URL(kestrova.address).origin;
  await context.grantPermissions(["clipboard-read", "clipboard-write"], {
    origin,
  });

  await openSettings(page, "Diagnostics");
  await sectionReady(page, "diagnostics");
  for (const row of ["ollama", "chatModel", "embedModel"])
    assert.equal(
      await page
        .locator(`[data-health-row="${row}"]`)
        .getAttribute("data-status"),
      "fail",
      row,
    );
  assert.equal(
    await page
      .locator('[data-health-row="storage"]')
      .getAttribute("data-status"),
    "ok",
  );
  await page
    .locator('[data-health-row="ollama"]')
    .getByText("Not running")
    .waitFor();
  await shootBoth(page, "settings-diagnostics-failed");

  await page.getByRole("button", { name: "Copy diagnostics" }).click();
  await page.getByRole("button", { name: "Copied" }).waitFor(WAIT);
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(
    await page.getByTestId("diagnostic-bundle").inputValue(),
    copied,
  );
  assert.ok(!copied.includes(home), "the home folder is not in the bundle");
  assert.ok(!copied.includes(storage), "the storage root is not in the bundle");
  const bundle = JSON.parse(copied);
  assert.equal(
    bundle.recentJobs[0].errorKind,
    'Cannot read "[path]": no such file',
  );
  assert.equal(bundle.health.ollama, "fail");
  assert.ok(!bundle.settings.configuredKeys.some((key) => /key/i.test(key)));
  assert.deepEqual(errors, []);
});

test("reset leads back to onboarding", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  const { page, errors } = await session.open();
  await openSettings(page, "Advanced");
  await sectionReady(page, "advanced");
  await page.getByRole("button", { name: "Reset Application" }).click();
  const dialog = page.getByRole("dialog", { name: "Reset the application?" });
  await shootBoth(page, "settings-reset-dialog");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Reset Application" }).click();
  await dialog.getByRole("button", { name: "Reset Everything" }).click();
  await page
    .getByRole("heading", { name: "Choose your language" })
    .waitFor(WAIT);
  assert.notEqual(
    (await session.kestrova.invoke("get_settings")).onboarding_complete,
    "true",
  );
  assert.deepEqual(errors, []);
});

test("updates: no address says it could not check, then an offer with French notes, a snapshot and a restart", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home);
  const { page, errors } = await session.open();
  const isCall = (name) => (url) =>
    decodeURIComponent(new URL(url.url?.() ?? url).pathname) === `/ipc/${name}`;
  const checks = [];
  page.on("request", (request) => {
    if (isCall("plugin:updater|check")(request)) checks.push(request);
  });

  await openSettings(page, "General");
  await sectionReady(page, "general");
  // This build has no update address: the check says so, never "up to date",
  // and the updater is not asked.
  await page.getByRole("button", { name: "Check for updates" }).click();
  const failed = page.getByRole("dialog", {
    name: "Could not check for updates",
  });
  await failed.getByRole("alert").waitFor(WAIT);
  assert.match(
    await failed.getByRole("alert").textContent(),
    /has no update address, so it cannot look for updates/,
  );
  assert.equal(await page.getByText("You're up to date.").count(), 0);
  await shootBoth(page, "settings-update-no-address");
  await page.keyboard.press("Escape");
  await failed.waitFor({ state: "detached", ...WAIT });
  assert.deepEqual(checks, []);

  // A build with an update address. The frame's own silent check goes first
  // and finds nothing, so that only Settings sees the offer.
  await page.route(isCall("plugin:app|shell_features"), (route) =>
    route.fulfill({
      contentType: "application/json",
      body: JSON.stringify({ updateAddress: true, nativeDialogs: false }),
    }),
  );
  const noUpdate = (route) =>
    route.fulfill({ contentType: "application/json", body: "null" });
  await page.route(isCall("plugin:updater|check"), noUpdate);
  const silentCheck = page.waitForRequest(isCall("plugin:updater|check"), {
    timeout: 30_000,
  });
  await page.reload();
  await openSettings(page, "General");
  await sectionReady(page, "general");
  await silentCheck;
  await page.unroute(isCall("plugin:updater|check"), noUpdate);

  let installs = 0;
  await page.route(isCall("plugin:updater|check"), (route) =>
    route.fulfill({
      contentType: "application/json",
      body: JSON.stringify({
        rid: 1,
        currentVersion: "0.1.0",
        version: "9.9.9",
        date: null,
        body: "Plain notes",
        rawJson: {
          version: "9.9.9",
          notes_i18n: { en: "English notes", "fr-CA": "Notes en français" },
        },
      }),
    }),
  );
  await page.route(isCall("plugin:updater|download_and_install"), (route) => {
    installs += 1;
    return route.fulfill({ contentType: "application/json", body: "null" });
  });
  await page.getByRole("radio", { name: "Français" }).click();
  await page
    .getByRole("button", { name: "Rechercher des mises à jour" })
    .waitFor();

  // A file where the snapshot folder belongs: the snapshot fails, nothing installs.
  const dataDir = await kestrova.invoke("plugin:path|resolve_directory", {
    directory: 14,
  });
  const snapshots = join(dataDir, "pre-update-snapshots");
  await writeFile(snapshots, "not a folder");
  await page
    .getByRole("button", { name: "Rechercher des mises à jour" })
    .click();
  const dialog = page.getByRole("dialog", {
    name: "La version 9.9.9 est disponible",
  });
  await dialog
    .getByTestId("update-notes")
    .getByText("Notes en français")
    .waitFor(WAIT);
  await shootBoth(page, "settings-update-offer");
  await dialog
    .getByRole("button", { name: "Installer la mise à jour" })
    .click();
  const notInstalled = page.getByRole("dialog", {
    name: "La mise à jour n’a pas pu être installée",
  });
  await notInstalled.getByRole("alert").waitFor(WAIT);
  assert.match(
    await notInstalled.getByRole("alert").textContent(),
    /Not a directory/,
  );
  assert.equal(installs, 0);
  await notInstalled.getByRole("button", { name: "Fermer" }).click();

  await rm(snapshots);
  await page
    .getByRole("button", { name: "Rechercher des mises à jour" })
    .click();
  await dialog
    .getByRole("button", { name: "Installer la mise à jour" })
    .click();
  const ready = page.getByRole("dialog", { name: "Mise à jour installée" });
  await ready.waitFor(WAIT);
  assert.equal(installs, 1);
  assert.equal((await readdir(snapshots)).length, 1, "one snapshot taken");
  await shootBoth(page, "settings-update-ready");
  await ready.getByRole("button", { name: "Redémarrer maintenant" }).click();
  await page.waitForEvent("load", { timeout: 60_000 });
  await page.getByRole("link", { name: "Réglages", exact: true }).waitFor(WAIT);
  assert.deepEqual(errors, []);
});

test("a backup that lacks a file the library lists names it, is not called made, and verifies as incomplete", async (t) => {
  const session = await newSession(t, browser);
  const { storage, lease, backups } = await libraryWithLease(session);
  await addDocument(
    session.kestrova,
    session.home,
    "Bo Chen",
    "deed.txt",
    "Deed of the house",
  );
  // The stored file goes behind the library's back.
  await rm(join(storage, lease.relativePath));
  const { page, errors, typed } = await createBackupFromPage(session, backups);
  const warning = page.getByRole("status").filter({
    hasText: "1 file the library lists was not in the storage folder",
  });
  await warning.getByText("lease.txt in Ana Lima").waitFor(WAIT);
  assert.equal(await page.getByText(/^Backup created — /).count(), 0);
  const recovery = page.getByRole("dialog", { name: "Save your recovery key" });
  await recovery.getByRole("button", { name: "Done" }).click();
  const state = page.getByTestId("backup-state");
  await state
    .getByText("No backup yet. Create one to protect against disk loss.")
    .waitFor();
  assert.equal(await state.getAttribute("data-overdue"), "true");
  await shootBoth(page, "settings-backup-missing");

  const [backupDir] = (await readdir(backups)).map((name) =>
    join(backups, name),
  );
  typed.push(backupDir);
  await page
    .getByRole("button", { name: "Restore from backup" })
    .last()
    .click();
  const verify = page.getByRole("dialog", { name: "Verify backup" });
  const listed = verify.getByTestId("verify-missing-from-library");
  await listed.getByText(lease.relativePath).waitFor(WAIT);
  await verify.getByText(/^This backup is incomplete: /).waitFor();
  assert.equal(await verify.getByText(/files verified/).count(), 0);
  await shootBoth(page, "settings-backup-verify-missing");
  await verify.getByRole("button", { name: "Cancel" }).click();
  assert.deepEqual(errors, []);
});

test("a backup with a damaged file names it by archive and file name, and the warning stays until dismissed", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova } = session;
  const { storage, lease, backups } = await libraryWithLease(session);
  // The stored file changes behind the library's back.
  await appendFile(join(storage, lease.relativePath), "bit rot");
  const { page, errors, typed } = await createBackupFromPage(session, backups);
  const warning = page
    .getByRole("status")
    .filter({ hasText: "1 stored file no longer matches its checksum" });
  await warning.getByText("lease.txt in Ana Lima").waitFor(WAIT);
  assert.equal(await warning.getByText(/files\//).count(), 0);
  const recovery = page.getByRole("dialog", { name: "Save your recovery key" });
  await recovery.waitFor();
  await shootBoth(page, "settings-backup-damaged");
  await recovery.getByRole("button", { name: "Done" }).click();

  // Given time to go away by itself, it does not.
  const left = await warning.waitFor({ state: "hidden", timeout: 8_000 }).then(
    () => true,
    () => false,
  );
  assert.equal(left, false, "the warning went away by itself");
  await warning.getByText("lease.txt in Ana Lima").waitFor();
  await warning.getByRole("button", { name: "Dismiss" }).click();
  await warning.waitFor({ state: "detached" });

  // The same warning in French and Chinese.
  for (const c of [
    {
      language: "fr",
      create: "Créer une sauvegarde",
      done: "Terminé",
      named: "lease.txt dans Ana Lima",
    },
    {
      language: "zh-CN",
      create: "创建备份",
      done: "完成",
      named: "Ana Lima 中的 lease.txt",
    },
  ]) {
    await kestrova.invoke("update_setting", {
      key: "language",
      value: c.language,
    });
    await page.reload();
    await sectionReady(page, "backup");
    typed.push(join(backups, c.language));
    await page.getByRole("button", { name: c.create }).last().click();
    await page.getByRole("status").getByText(c.named).waitFor(WAIT);
    await page
      .getByRole("dialog")
      .getByRole("button", { name: c.done })
      .click();
    await shootBoth(page, `settings-backup-damaged-${c.language}`);
  }
  assert.deepEqual(errors, []);
});
