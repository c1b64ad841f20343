import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { sharedNames } from "./support/names.mjs";
import { newSession, screenshotPath } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// Steps 0 and 1, up to the storage folder.
async function throughLanguageAndWelcome(page) {
  await page.getByRole("heading", { name: "Choose your language" }).waitFor();
  await page.getByRole("button", { name: "English" }).click();

  await page
    .getByText("Your personal document archive, powered by local AI")
    .waitFor();
  await page.getByRole("button", { name: "Get Started →" }).click();

  await page
    .getByRole("heading", { name: "Choose a storage folder" })
    .waitFor();
}

test("a new library goes through onboarding to the home frame", async (t) => {
  const session = await newSession(t, browser);
  const { page, errors } = await session.open();

  // Under the browser bridge the folder is typed into a prompt.
  const notAFolder = join(session.home, "notes.txt");
  await writeFile(notAFolder, "a file, not a folder");
  const storage = join(session.home, "Kestrova Library");
  const typedPaths = [notAFolder, storage];
  page.on("dialog", (dialog) => dialog.accept(typedPaths.shift()));

  await throughLanguageAndWelcome(page);
  const next = page.getByRole("button", { name: "Next →" });
  assert.equal(await next.isDisabled(), true, "Next waits for a folder");
  await page.getByTestId("storage-folder").click();
  await page.getByTestId("storage-folder").getByText(notAFolder).waitFor();
  await next.click();
  await page.getByRole("alert").getByText("Path is not a directory").waitFor();
  assert.equal(
    await page
      .getByRole("heading", { name: "Choose a storage folder" })
      .count(),
    1,
  );

  await page.getByTestId("storage-folder").click();
  await page.getByTestId("storage-folder").getByText(storage).waitFor();
  assert.equal(
    await page.getByRole("alert").count(),
    0,
    "a new choice clears the error",
  );
  await next.click();

  await page.getByRole("heading", { name: "Set up AI assistance" }).waitFor();
  assert.equal(
    await page.getByRole("button", { name: "Skip for now →" }).count(),
    1,
  );
  // Each card's button is named after its model.
  for (const label of ["Qwen 3 · 4B", "Qwen 3 · 8B", "Qwen 3 · 14B"])
    await page
      .getByRole("button", { name: `Download ${label}`, exact: true })
      .waitFor();
  assert.deepEqual(await sharedNames(page), []);
  const small = page.locator('[data-model="qwen3:4b-nothink"]');
  await small.getByRole("button", { name: "Download" }).click();
  await small.getByText("Ready").waitFor();
  await page.screenshot({ path: await screenshotPath("onboarding-models") });
  await page.getByRole("button", { name: "Finish →" }).click();

  await page.getByRole("heading", { name: "Protect your data" }).waitFor();
  const shownKey = page.getByTestId("generated-key");
  await shownKey.waitFor();
  const firstKey = await shownKey.textContent();
  assert.match(firstKey, /^KSTV(-[A-Z0-9]{4})+$/);

  // Coming back to the step makes a new key.
  await page.getByRole("button", { name: "← Back" }).click();
  await page.getByRole("button", { name: "Finish →" }).click();
  await shownKey.waitFor();
  const key = await shownKey.textContent();
  assert.notEqual(key, firstKey);

  // The program runs without a session bus, so no keyring can keep the key:
  // it is not offered, and the step says the key is the user's to keep.
  await page
    .getByText(
      "No system keyring answers on this computer, so Kestrova cannot remember the key for you.",
      { exact: false },
    )
    .waitFor();
  assert.equal(
    await page
      .getByRole("checkbox", { name: /Remember key on this device/ })
      .count(),
    0,
  );
  await page.screenshot({
    path: await screenshotPath("onboarding-encryption"),
  });
  await page.getByRole("button", { name: "I've saved my key →" }).click();

  await page
    .getByRole("navigation")
    .getByRole("link", { name: "Workbench" })
    .waitFor();
  await page
    .getByRole("searchbox", { name: "Search archives and documents…" })
    .waitFor();

  const settings = await session.kestrova.invoke("get_settings");
  assert.equal(settings.onboarding_complete, "true");
  assert.equal(settings.language, "en");
  assert.equal(settings.storage_root, storage);
  assert.equal(settings.active_model, "qwen3:4b-nothink");
  assert.equal(settings.db_encrypted, "true");
  assert.notEqual(settings.db_key_remembered, "true");
  assert.equal(await session.kestrova.invoke("get_recovery_key"), null);
  assert.deepEqual(errors, []);
  // The keyring's own account of the failure goes to the log.
  assert.ok(
    session.kestrova.log.some((line) => line.startsWith("[secret_store] ")),
    session.kestrova.log.join("\n"),
  );

  // The key written down is the one that opens the library next time.
  await session.restart();
  const again = await session.open();
  await again.page
    .getByRole("heading", { name: "Kestrova is locked" })
    .waitFor();
  await again.page.getByPlaceholder("KSTV-XXXX-XXXX-XXXX").fill(key);
  await again.page.getByRole("button", { name: "Unlock" }).click();
  await again.page
    .getByRole("navigation")
    .getByRole("link", { name: "Workbench" })
    .waitFor();
});

test("a download the server cuts short shows its failure and a retry", async (t) => {
  const serverText = "pull model manifest: file does not exist";
  const session = await newSession(t, browser, {
    // The first pull of the model server ends in an error line inside its
    // 200 answer, as the real one's does; the next one succeeds.
    prepare: (home) =>
      writeFile(
        join(home, "res", "ollama.script.json"),
        JSON.stringify({
          routes: {
            "POST /api/pull": {
              error_line: serverText,
              error_after_lines: 3,
              times: 1,
            },
          },
        }),
      ),
  });
  const { page, errors } = await session.open();
  const storage = join(session.home, "Library");
  page.on("dialog", (dialog) => dialog.accept(storage));
  await throughLanguageAndWelcome(page);
  await page.getByTestId("storage-folder").click();
  await page.getByTestId("storage-folder").getByText(storage).waitFor();
  await page.getByRole("button", { name: "Next →" }).click();
  await page.getByRole("heading", { name: "Set up AI assistance" }).waitFor();

  const small = page.locator('[data-model="qwen3:4b-nothink"]');
  await small.getByRole("button", { name: "Download" }).click();
  await small.getByRole("alert").getByText(serverText).waitFor();
  assert.equal(await small.getAttribute("data-state"), "failed");
  assert.equal(await small.getByText("Ready").count(), 0);
  assert.equal(
    await page.getByRole("button", { name: "Skip for now →" }).count(),
    1,
    "a failed download finishes nothing",
  );
  const retry = small.getByRole("button", { name: "Retry" });
  await retry.waitFor();
  await page.screenshot({
    path: await screenshotPath("onboarding-download-failed-light"),
  });
  await page.emulateMedia({ colorScheme: "dark" });
  await page.waitForFunction(() =>
    document.documentElement.classList.contains("dark"),
  );
  await page.screenshot({
    path: await screenshotPath("onboarding-download-failed-dark"),
  });

  await retry.click();
  await small.getByText("Ready").waitFor();
  assert.equal(await small.getByRole("alert").count(), 0);
  await page.getByRole("button", { name: "Finish →" }).waitFor();
  assert.deepEqual(await session.kestrova.invoke("check_ollama"), [
    "qwen3:8b",
    "bge-m3:latest",
    "qwen3:4b-nothink",
  ]);
  assert.deepEqual(errors, []);
});
