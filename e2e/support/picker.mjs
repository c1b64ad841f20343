// The page's native file picker, answered by a test: `--serve` has no window
// to drop files on, so the "Add" menu's picker stands in for the drop.

// Matches a request for the bridge command `name`.
export const isCall = (name) => (url) =>
  decodeURIComponent(new URL(url.url?.() ?? url).pathname) === `/ipc/${name}`;

// Makes the page use native dialogs and answers its file picker with `paths`.
export async function answerPickerWith(page, paths) {
  await page.route(isCall("plugin:app|shell_features"), (route) =>
    route.fulfill({
      contentType: "application/json",
      body: JSON.stringify({ updateAddress: false, nativeDialogs: true }),
    }),
  );
  await page.route(isCall("plugin:dialog|open"), (route) =>
    route.fulfill({
      contentType: "application/json",
      body: JSON.stringify(paths),
    }),
  );
}
