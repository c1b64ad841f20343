import { useCallback, useRef, type MutableRefObject } from "react";
import { refocusRow, rowPlaceOf, type RowPlace } from "./focus";

// Keeps the keyboard's place in a list whose rows go away (done, restored,
// moved to another view): when the row whose control held the focus leaves
// and the focus fell to nothing, it goes to what took the row's place (see
// `refocusRow`). Focus the user took elsewhere is left alone; a dialog
// opened from a row gives it back the same way (see useDialogFocus).
// Answers the ref for the list, which carries `data-row-list`; `held`, when
// given, holds the list too.
export function useRowFocus(held?: MutableRefObject<HTMLElement | null>) {
  const detach = useRef<(() => void) | null>(null);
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
        if (next instanceof Node && !list.contains(next)) focused = null;
      };
      const observer = new MutationObserver(() => {
        if (!focused || focused.control.isConnected) return;
        const active = document.activeElement;
        if (active && active !== document.body) return;
        const { place } = focused;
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
      };
    },
    [held],
  );
}
