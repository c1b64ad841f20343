// Settings in the browser: how long the page takes from the sidebar to each
// section's data on screen (Templates holding 100 templates of the user and
// 20 document types), and how long "Copy diagnostics" takes to build the
// bundle.

const SECTIONS = [
  "general",
  "storage",
  "backup",
  "local_ai",
  "privacy",
  "templates",
  "diagnostics",
  "advanced",
];
const OPEN_TARGET_MS = 100;
const BUNDLE_TARGET_MS = 100;
const SAMPLES = 10;
const TEMPLATES = 100;
const DOC_TYPES = 20;
const WAIT_MS = 30_000;

async function fillTemplates(invoke) {
  const existing = await invoke("list_templates");
  for (let i = existing.length; i < TEMPLATES; i += 1)
    await invoke("create_template", {
      payload: {
        name: `Bench template ${i + 1}`,
        type: ["person", "company", "case", "custom"][i % 4],
        fields: [
          { key: "email", label: "Email", type: "email", required: true },
          { key: "phone", label: "Phone", type: "phone", required: false },
        ],
        requiredDocuments: [
          { label: "Passport", documentType: "passport", required: true },
          { label: "Contract", documentType: "contract", required: false },
        ],
      },
    });
  for (let i = 0; i < DOC_TYPES; i += 1)
    await invoke("upsert_custom_doc_type", {
      key: `bench_type_${i + 1}`,
      labels: JSON.stringify({
        en: `Bench type ${i + 1}`,
        fr: `Type d'essai ${i + 1}`,
        "zh-CN": `测试类型 ${i + 1}`,
      }),
    });
}

// In the page: leaves Settings, stores `section`, clicks the sidebar's
// Settings link and answers the milliseconds until that section says its
// data is painted.
function openSection([section, waitMs]) {
  const until = (check) =>
    new Promise((resolve, reject) => {
      const end = performance.now() + waitMs;
      const poll = () => {
        if (check()) resolve();
        else if (performance.now() > end)
          reject(new Error(`no ${section} in time`));
        else requestAnimationFrame(poll);
      };
      poll();
    });
  const link = (href) => document.querySelector(`a[href="${href}"]`);
  return (async () => {
    link("/").click();
    await until(() => !document.querySelector("[data-settings-section]"));
    localStorage.setItem("kestrova:settings-section", section);
    const start = performance.now();
    link("/settings").click();
    await until(() =>
      document.querySelector(
        `[data-settings-section="${section}"][data-ready="true"]`,
      ),
    );
    return performance.now() - start;
  })();
}

// In the page, on the diagnostics section: milliseconds from the click on
// "Copy diagnostics" to a new bundle in the box.
function buildBundle(waitMs) {
  const box = () => document.querySelector('[data-testid="diagnostic-bundle"]');
  const before = box()?.value ?? null;
  const button = [...document.querySelectorAll("button")].find((b) =>
    /Copy diagnostics|Copied/.test(b.textContent ?? ""),
  );
  const start = performance.now();
  button.click();
  return new Promise((resolve, reject) => {
    const end = start + waitMs;
    const poll = () => {
      const value = box()?.value ?? null;
      if (value !== null && value !== before)
        resolve(performance.now() - start);
      else if (performance.now() > end) reject(new Error("no bundle in time"));
      else requestAnimationFrame(poll);
    };
    poll();
  });
}

export default async function settingsFigures({ page, invoke }) {
  await fillTemplates(invoke);
  // The first visit loads the page's code; what follows is the user's wait.
  await page.evaluate(openSection, ["general", WAIT_MS]);

  const rows = [];
  for (const section of SECTIONS) {
    const samplesMs = [];
    for (let i = 0; i < SAMPLES; i += 1)
      samplesMs.push(await page.evaluate(openSection, [section, WAIT_MS]));
    rows.push({
      name: `settings: open on ${section}`,
      samplesMs,
      targetMs: OPEN_TARGET_MS,
    });
  }

  await page.evaluate(openSection, ["diagnostics", WAIT_MS]);
  const bundleMs = [];
  for (let i = 0; i < SAMPLES; i += 1)
    bundleMs.push(await page.evaluate(buildBundle, WAIT_MS));
  rows.push({
    name: "settings: build the diagnostic bundle",
    samplesMs: bundleMs,
    targetMs: BUNDLE_TARGET_MS,
  });
  return rows;
}
