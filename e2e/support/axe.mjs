// axe-core's rule checks, run in a browser page.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(
  new URL("../../web/package.json", import.meta.url),
);
const AXE_SOURCE = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// Puts axe-core into the page (once per document).
export async function loadAxe(page) {
  if (!(await page.evaluate(() => "axe" in window)))
    await page.evaluate(AXE_SOURCE);
}

// The serious and critical rule violations axe-core finds on the page, each
// with the first few elements at fault.
export async function seriousViolations(page) {
  await loadAxe(page);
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
