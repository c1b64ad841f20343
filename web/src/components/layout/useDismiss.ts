import { useEffect, type RefObject } from "react";
import { useClickOutside } from "./useClickOutside";

// Closes an open popup on a press outside `box` or on Escape. Escape also
// hands the focus back to `trigger`, the button that opened it, so the
// keyboard user goes on from where they were.
export function useDismiss(
  box: RefObject<HTMLElement | null>,
  trigger: RefObject<HTMLElement | null>,
  open: boolean,
  close: () => void,
): void {
  useClickOutside(box, open, close);
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      close();
      trigger.current?.focus();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [trigger, open, close]);
}
