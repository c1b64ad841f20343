// The workbench and the archive list on the bench library: each opened from
// the sidebar with an empty query cache, and one keystroke of the name filter.
import { clickToReady, freshFrame, keyToPaint } from "./timing.mjs";

const HOME_READY = '[data-testid="workbench"][data-loaded="true"]';
const ARCHIVES_READY =
  '[data-testid="archives-page"][data-loaded="true"] [data-testid="archive-row"]';
const FILTER = '[data-testid="archives-page"] input[type="search"]';
const SHOWN = '[data-testid="archives-shown"]';

export default async function libraryPageFigures({ page, address, samples }) {
  const origin = new URL(address).origin;
  const home = [];
  const archives = [];
  for (let i = 0; i < samples; ++i) {
    await freshFrame(page, origin);
    home.push(await clickToReady(page, 'aside a[href="/"]', HOME_READY));
    await freshFrame(page, origin);
    archives.push(
      await clickToReady(page, 'aside a[href="/archives"]', ARCHIVES_READY),
    );
  }

  // Each keystroke narrows or widens the list by one letter.
  const keystroke = [];
  await page.locator(FILTER).focus();
  for (let i = 0; i < samples; ++i) {
    for (const [key, value] of [
      ["a", "a"],
      ["Backspace", ""],
    ])
      keystroke.push(
        await keyToPaint(page, () => page.keyboard.press(key), {
          selector: SHOWN,
          attribute: "data-filter",
          value,
        }),
      );
  }
  return [
    { name: "workbench home complete", samplesMs: home, targetMs: 600 },
    { name: "archives list rows shown", samplesMs: archives, targetMs: 300 },
    {
      name: "archives filter keystroke re-rendered",
      samplesMs: keystroke,
      targetMs: 50,
    },
  ];
}
