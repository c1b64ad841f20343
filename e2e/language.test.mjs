import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { readyLibrary } from "./support/library.mjs";
import { newSession } from "./support/session.mjs";
import { textsOf } from "./support/texts.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

test("choosing French or Chinese in onboarding changes the texts and the setting", async (t) => {
  const session = await newSession(t, browser);
  const { page, errors } = await session.open();

  await page.getByRole("button", { name: "Français" }).click();
  await page
    .getByText(
      "Vos archives personnelles de documents, avec une IA qui tourne en local",
    )
    .waitFor();
  assert.equal(
    await page.getByRole("button", { name: "Commencer →" }).count(),
    1,
  );
  assert.equal(await page.locator("html").getAttribute("lang"), "fr");
  assert.equal((await session.kestrova.invoke("get_settings")).language, "fr");

  await page.getByRole("button", { name: "← Retour" }).click();
  await page
    .getByRole("heading", { name: "Choisissez votre langue" })
    .waitFor();
  await page.getByRole("button", { name: "中文" }).click();
  await page.getByRole("button", { name: "开始使用 →" }).waitFor();
  await page.getByRole("button", { name: "开始使用 →" }).click();
  await page.getByRole("heading", { name: "选择存储文件夹" }).waitFor();
  assert.equal(await page.locator("html").getAttribute("lang"), "zh-CN");
  assert.equal(
    (await session.kestrova.invoke("get_settings")).language,
    "zh-CN",
  );

  await page.getByRole("button", { name: "← 返回" }).click();
  await page.getByRole("button", { name: "← 返回" }).click();
  await page.getByRole("button", { name: "English" }).click();
  await page.getByRole("button", { name: "Get Started →" }).waitFor();
  assert.deepEqual(errors, []);
});

test("the frame speaks the stored language from the start", async (t) => {
  const cases = [
    {
      language: "fr",
      workbench: "Atelier",
      settings: "Réglages",
      search: "Rechercher dans les archives et les documents…",
    },
    {
      language: "zh-CN",
      workbench: "工作台",
      settings: "设置",
      search: "搜索档案和文档…",
    },
  ];
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  for (const c of cases) {
    await session.kestrova.invoke("update_setting", {
      key: "language",
      value: c.language,
    });
    const { page, errors } = await session.open();
    const nav = page.getByRole("navigation");
    await nav.getByRole("link", { name: c.workbench }).waitFor();
    assert.equal(
      await page.getByRole("link", { name: c.settings }).count(),
      1,
      c.language,
    );
    assert.equal(
      await page.getByRole("searchbox", { name: c.search }).count(),
      1,
      c.language,
    );
    assert.equal(
      await page.getByText("Workbench", { exact: true }).count(),
      0,
      c.language,
    );
    assert.deepEqual(errors, [], c.language);
  }
});

test("the Workbench tells an interrupted job and names the graph in the page's language", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova } = session;
  await readyLibrary(kestrova, session.home);
  await kestrova.invoke("create_archive", {
    payload: { name: "Marie Dupont", type: "person" },
  });
  const job = await kestrova.invoke("create_processing_job", {
    payload: { jobType: "ocr" },
  });
  const interrupted =
    "Interrupted: the page that ran this job was closed or reloaded";
  await kestrova.invoke("update_processing_job", {
    id: job.id,
    payload: { status: "failed", error: interrupted },
  });
  for (const language of ["en", "fr", "zh-CN"]) {
    const text = textsOf(language);
    await kestrova.invoke("update_setting", {
      key: "language",
      value: language,
    });
    const { page, errors } = await session.open();
    const failed = page.getByTestId("attention-failed");
    await failed.getByText(text("processing.failure_interrupted")).waitFor();
    assert.equal(
      await failed.getByText(interrupted).count(),
      0,
      `${language}: the program's own English is not shown`,
    );
    await page.goto(new URL("/insights", page.url()).href);
    await page
      .getByRole("link", { name: new RegExp(`^${text("nav.graph")}(\\s|$)`) })
      .waitFor();
    assert.deepEqual(errors, [], language);
  }
  assert.equal(textsOf("en")("nav.graph"), "Graph");
});
