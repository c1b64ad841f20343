import { useCallback, useRef, type MutableRefObject } from "react";
import {
  focusLost,
  focusWhenShown,
  pageHeading,
  refocusRow,
  rowPlaceOf,
  type RowPlace,
} from "./focus";

export interface RowFocusOptions {
  // Whether the row keyed `key`, gone from the page, left the list too: a
  // windowed list also takes away the rows scrolled out of view.
  removed?: (key: string) => boolean;
}

// Dialogs and menus a row opens (to file it, to delete it) hold the focus for
// the row: it is still the row's when they close.
const OPENED_BY_ROW = "[aria-modal='true'],[role='menu']";

// Keeps the keyboard's place in a list whose rows go away (done, restored,
// filed, moved to the trash): when the row whose control held the focus
// leaves and the focus fell to nothing, it goes to what took the row's place
// (see `refocusRow`); when the list goes away with it, to the page's heading
// once drawn. Focus the user took elsewhere is left alone; a dialog opened
// from a row gives it back the same way (see useDialogFocus).
// Answers the ref for the list, which carries `data-row-list`; `held`, when
// given, holds the list too.
export function useRowFocus(
  held?: MutableRefObject<HTMLElement | null>,
  options: RowFocusOptions = {},
) {
  const detach = useRef<(() => void) | null>(null);
  const latest = useRef(options);
  latest.current = options;
  return useCallback(
    (list: HTMLElement | null) => {
      if (held) held.current = list;
      detach.current?.();
      detach.current = null;
      if (!list) return;
      let focused: { control: HTMLElement; place: RowPlace } | null = null;
      const onFocusIn = (event: FocusEvent) => {
        const control = event.target as HTMLElement;
        const place = rowPlaceOf(control);
        focused = place && { control, place };
      };
      const onFocusOut = (event: FocusEvent) => {
        const next = event.relatedTarget;
        if (
          next instanceof Element &&
          !list.contains(next) &&
          !next.closest(OPENED_BY_ROW)
        )
          focused = null;
      };
      const observer = new MutationObserver(() => {
        if (!focused || focused.control.isConnected || !focusLost()) return;
        const { place } = focused;
        if (!(latest.current.removed?.(place.key) ?? true)) return;
        focused = null;
        refocusRow(place);
      });
      list.addEventListener("focusin", onFocusIn);
      list.addEventListener("focusout", onFocusOut);
      observer.observe(list, { childList: true, subtree: true });
      detach.current = () => {
        list.removeEventListener("focusin", onFocusIn);
        list.removeEventListener("focusout", onFocusOut);
        observer.disconnect();
        // The list leaves the page once this returns: if the focus was in
        // it, the heading takes it.
        const holding =
          focused !== null || list.contains(document.activeElement);
        if (holding)
          queueMicrotask(() => {
            if (focusLost()) focusWhenShown(pageHeading);
          });
      };
    },
    [held],
  );
}
