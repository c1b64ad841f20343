// axe-core's rule checks, run in a browser page.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { animationsSettled, screenshotPath } from "./session.mjs";

const require = createRequire(
  new URL("../../web/package.json", import.meta.url),
);
const AXE_SOURCE = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// The serious and critical rule violations axe-core finds on the page, each
// with the first few elements at fault.
export async function seriousViolations(page) {
  if (!(await page.evaluate(() => "axe" in window)))
    await page.evaluate(AXE_SOURCE);
  return page.evaluate(async () => {
    const { violations } = await window.axe.run(document, {
      resultTypes: ["violations"],
    });
    return violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map(
        (v) =>
          `${v.id}: ${v.nodes
            .slice(0, 3)
            .map((n) => `${n.target.join(" ")} (${n.any[0]?.message ?? ""})`)
            .join("; ")}`,
      );
  });
}

// No serious rule violation on the page as it stands, in the light scheme and
// in the dark one; with `screenshot`, each scheme is saved first as
// `where`-light and `where`-dark. Leaves the page in the light scheme.
export async function assertAccessibleBothSchemes(
  page,
  where,
  { screenshot = false } = {},
) {
  for (const colorScheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme });
    await animationsSettled(page);
    if (screenshot)
      await page.screenshot({
        path: await screenshotPath(`${where}-${colorScheme}`),
      });
    assert.deepEqual(
      await seriousViolations(page),
      [],
      `${where}, ${colorScheme}`,
    );
  }
  await page.emulateMedia({ colorScheme: "light" });
}
