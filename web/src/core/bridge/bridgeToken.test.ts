import { describe, expect, it } from "vitest";
import { browserWindow } from "../testing/browserWindow";
import { memoryStorage } from "../testing/memoryStorage";
import { BRIDGE_TOKEN_KEY, takeBridgeToken } from "./bridgeToken";

describe("takeBridgeToken", () => {
  it("keeps the printed address's token for the tab and takes it out of the address", () => {
    const storage = memoryStorage();
    const opened = browserWindow(
      "http://127.0.0.1:5/archives?token=abc&tab=notes#files",
      storage,
    );
    expect(takeBridgeToken(opened)).toBe("abc");
    expect(opened.history.replaceState).toHaveBeenCalledWith(
      null,
      "",
      "/archives?tab=notes#files",
    );
    // A reload, or a route the tab opens itself, carries no token.
    const reloaded = browserWindow("http://127.0.0.1:5/archives", storage);
    expect(takeBridgeToken(reloaded)).toBe("abc");
    expect(reloaded.history.replaceState).not.toHaveBeenCalled();
  });

  it.each([
    { name: "a fresh tab", storage: memoryStorage(), want: null },
    {
      name: "storage the browser refuses",
      storage: memoryStorage({}, { throwing: true }),
      want: null,
    },
    {
      name: "a newer printed address",
      storage: memoryStorage({ [BRIDGE_TOKEN_KEY]: "old" }),
      href: "http://127.0.0.1:5/?token=new",
      want: "new",
    },
  ])("answers the token of $name", ({ storage, href, want }) => {
    const win = browserWindow(href ?? "http://127.0.0.1:5/", storage);
    expect(takeBridgeToken(win)).toBe(want);
    expect(takeBridgeToken(browserWindow("http://127.0.0.1:5/", storage))).toBe(
      want,
    );
  });
});
