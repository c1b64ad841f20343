import { afterEach, describe, expect, it, vi } from "vitest";

afterEach(() => vi.unstubAllGlobals());

// The window's WebKitGTK reads a button with aria-haspopup as a combo box
// whose expanded state never reaches a screen reader; a browser reads it as
// a menu button.
describe("the button of a menu", () => {
  it.each([
    { host: "the window", channel: true, want: undefined },
    { host: "a browser", channel: false, want: "menu" },
  ])("in $host has aria-haspopup $want", async ({ channel, want }) => {
    vi.resetModules();
    if (channel)
      vi.stubGlobal("window", {
        __KESTROVA__: { invoke: vi.fn(), listen: vi.fn() },
      });
    const { menuPopup } = await import("./menuButton");
    expect(menuPopup()).toBe(want);
  });
});
