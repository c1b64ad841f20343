// The workbench and the archive list on the bench library: each opened from
// the sidebar with an empty query cache, and one keystroke of the name filter.
import {
  clickToReady,
  clickToStages,
  freshFrame,
  keyToPaint,
} from "./timing.mjs";

const HOME_READY = '[data-testid="workbench"][data-loaded="true"]';
// The list shows its first rows while it reads the rest a page at a time; it
// is loaded once every archive is read.
const ARCHIVES_FIRST_ROWS =
  '[data-testid="archives-page"] [data-testid="archive-row"]';
const ARCHIVES_READY =
  '[data-testid="archives-page"][data-loaded="true"] [data-testid="archive-row"]';
const FILTER = '[data-testid="archives-page"] input[type="search"]';
const SHOWN = '[data-testid="archives-shown"]';

export default async function libraryPageFigures({ page, address, samples }) {
  const origin = new URL(address).origin;
  const home = [];
  const archivesFirstRows = [];
  const archives = [];
  for (let i = 0; i < samples; ++i) {
    await freshFrame(page, origin);
    home.push(await clickToReady(page, 'aside a[href="/"]', HOME_READY));
    await freshFrame(page, origin);
    const [first, all] = await clickToStages(
      page,
      'aside a[href="/archives"]',
      [ARCHIVES_FIRST_ROWS, ARCHIVES_READY],
    );
    archivesFirstRows.push(first);
    archives.push(all);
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
    {
      name: "archives list rows shown",
      samplesMs: archivesFirstRows,
      targetMs: 300,
    },
    {
      name: "archives list, every archive read",
      samplesMs: archives,
      targetMs: 300,
    },
    {
      name: "archives filter keystroke re-rendered",
      samplesMs: keystroke,
      targetMs: 50,
    },
  ];
}
