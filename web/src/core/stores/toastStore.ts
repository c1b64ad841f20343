// The toasts in the lower right corner, oldest first. Each goes away by itself
// after its duration (0 keeps it until dismissed).
import { createStore } from "zustand/vanilla";

export type ToastVariant = "info" | "warn" | "error";

export const DEFAULT_TOAST_DURATION = 3000;

export interface Toast {
  id: string;
  message: string;
  detail?: string; // below the message, its own lines kept; also the tooltip in full
  variant: ToastVariant;
  duration: number; // milliseconds; 0: until dismissed
}

export type NewToast = Pick<Toast, "message"> &
  Partial<Omit<Toast, "id" | "message">>;

export interface ToastStoreState {
  toasts: Toast[];
  // Shows a toast and answers its id.
  push(toast: NewToast): string;
  dismiss(id: string): void;
}

export interface ToastClock {
  later(run: () => void, ms: number): void;
  newId(): string;
}

const realClock: ToastClock = {
  later: (run, ms) => void setTimeout(run, ms),
  newId: () => crypto.randomUUID(),
};

export function createToastStore(clock: ToastClock = realClock) {
  return createStore<ToastStoreState>()((set, get) => ({
    toasts: [],
    push: (toast) => {
      const id = clock.newId();
      const full: Toast = {
        id,
        message: toast.message,
        variant: toast.variant ?? "info",
        duration: toast.duration ?? DEFAULT_TOAST_DURATION,
      };
      if (toast.detail !== undefined) full.detail = toast.detail;
      set((s) => ({ toasts: [...s.toasts, full] }));
      if (full.duration > 0)
        clock.later(() => get().dismiss(id), full.duration);
      return id;
    },
    dismiss: (id) =>
      set((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) })),
  }));
}

export const toastStore = createToastStore();

export function pushToast(toast: NewToast): string {
  return toastStore.getState().push(toast);
}
