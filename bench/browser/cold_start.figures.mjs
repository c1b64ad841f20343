// The page's cold start on the bench library: each sample a fresh load of the
// workbench, timed by the page's own "coldStart" sample (from the start of
// the load until the start-up sequence lets the workbench show). Each load
// begins once the commands of the one before are answered, as a cold start
// finds the program idle.
import {
  budgetFigure,
  forgetPageSamples,
  recordedPageSample,
} from "./budgets.mjs";
import { freshFrame } from "./timing.mjs";

export default async function coldStartFigures({ page, address, samples }) {
  const origin = new URL(address).origin;
  const starts = [];
  for (let i = 0; i < samples; ++i) {
    await freshFrame(page, origin);
    await forgetPageSamples(page, "coldStart");
    await page.goto(`${origin}/`);
    starts.push(await recordedPageSample(page, "coldStart"));
  }
  return [budgetFigure("coldStart", starts, "a fresh load of the workbench")];
}
