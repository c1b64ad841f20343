// The bridge's access token in a browser tab. The address that
// `kestrova --serve` prints brings it once (`?token=`); it leaves the address
// bar at once and the tab keeps it for its reloads and its own navigations.
// It is never a cookie: a browser sends a cookie of 127.0.0.1 to every other
// port there too, to whatever program listens on it.

import { readStorage, writeStorage } from "../app/storageKeys";

export const BRIDGE_TOKEN_KEY = "kestrova:bridge-token";

// Storage the browser refuses (disabled, private mode) keeps nothing.
function tabStorage(win: Window): Storage | undefined {
  try {
    return win.sessionStorage;
  } catch {
    return undefined;
  }
}

// The token the address brought (kept for the tab, and taken out of the
// address without a new history entry), else the one the tab kept.
export function takeBridgeToken(win: Window): string | null {
  const url = new URL(win.location.href);
  const brought = url.searchParams.get("token");
  if (brought === null) return readStorage(tabStorage(win), BRIDGE_TOKEN_KEY);
  writeStorage(tabStorage(win), BRIDGE_TOKEN_KEY, brought);
  url.searchParams.delete("token");
  win.history.replaceState(
    win.history.state,
    "",
    url.pathname + url.search + url.hash,
  );
  return brought;
}

// The header that proves the tab holds the token; none without one.
export function bridgeAuthorization(
  token: string | null,
): Record<string, string> {
  return token === null ? {} : { Authorization: `Bearer ${token}` };
}
