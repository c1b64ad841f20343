import { useSyncExternalStore } from "react";
import { NARROW_WINDOW_QUERY } from "../../core/app/sidebar";

const media = () => window.matchMedia(NARROW_WINDOW_QUERY);

function subscribe(changed: () => void) {
  const list = media();
  list.addEventListener("change", changed);
  return () => list.removeEventListener("change", changed);
}

// Whether the window is too narrow for the expanded sidebar beside the page,
// followed as the window or its zoom changes.
export function useNarrowWindow(): boolean {
  return useSyncExternalStore(subscribe, () => media().matches);
}
