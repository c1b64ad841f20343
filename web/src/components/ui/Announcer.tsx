import { useStore } from "zustand";
import { announcerStore } from "../../core/stores/announcerStore";

// The polite live region behind `announce`: present from the first render so
// that screen readers watch it, and hidden from sight. The message is a new
// node for each serial, which makes a repeated message heard again.
export function Announcer() {
  const last = useStore(announcerStore, (s) => s.last);
  return (
    <div
      className="sr-only"
      role="status"
      aria-live="polite"
      aria-atomic="true"
      data-testid="announcer"
    >
      {last && <span key={last.serial}>{last.message}</span>}
    </div>
  );
}
