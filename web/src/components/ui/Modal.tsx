import { X } from "lucide-react";
import { createContext, useContext, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { Button } from "./Button";
import { cn } from "./cn";
import { useDialogFocus } from "./useDialogFocus";
import { useScrollsVertically } from "./useScrollsVertically";

export type ModalSize = "sm" | "md" | "lg";

const widths: Record<ModalSize, string> = {
  sm: "max-w-md",
  md: "max-w-lg",
  lg: "max-w-3xl",
};

// How the open dialog is named, for the parts inside it that name themselves
// after it.
interface DialogName {
  labelledBy?: string;
  label?: string;
}
const DialogNameContext = createContext<DialogName>({});

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  size?: ModalSize;
  // "top" keeps the panel near the top of the window, as the palette does.
  placement?: "center" | "top";
  // The id of the element that names the dialog (usually its title).
  labelledBy?: string;
  label?: string;
  // The id of the element that says what the dialog is about, read after
  // its name when the focus enters it.
  describedBy?: string;
  className?: string;
  // Asked as the dialog closes: whether the focus goes back to its opener
  // (by default it does).
  returnFocus?: () => boolean;
  children: ReactNode;
}

// A panel over a dimmed, blurred window. Escape or a click outside closes it;
// Tab and Shift+Tab stay inside; on opening it focuses the first element marked
// `data-autofocus` (else the first focusable one) and on closing gives the
// focus back to its opener (see useDialogFocus).
export function Modal({
  open,
  onClose,
  size = "md",
  placement = "center",
  labelledBy,
  label,
  describedBy,
  className,
  returnFocus,
  children,
}: ModalProps) {
  const layer = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const onKeyDown = useDialogFocus(panel, layer, open, onClose, returnFocus);

  if (!open) return null;

  return createPortal(
    <div
      ref={layer}
      className={cn(
        "fixed inset-0 z-50 flex justify-center bg-black/40 p-4 backdrop-blur-[2px] animate-fade-in",
        placement === "top" ? "items-start pt-[12vh]" : "items-center",
      )}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) closeRef.current();
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-label={labelledBy ? undefined : label}
        aria-describedby={describedBy}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        className={cn(
          "flex max-h-[90vh] w-full flex-col overflow-hidden rounded-lg border border-border",
          "bg-popover text-popover-foreground shadow-overlay outline-none animate-dialog-in",
          widths[size],
          className,
        )}
      >
        <DialogNameContext.Provider value={{ labelledBy, label }}>
          {children}
        </DialogNameContext.Provider>
      </div>
    </div>,
    document.body,
  );
}

export function DialogHeader({
  id,
  title,
  onClose,
  children,
}: {
  id?: string;
  title: ReactNode;
  onClose?: () => void;
  children?: ReactNode;
}) {
  const { t } = useTranslation();
  return (
    <div className="flex items-center gap-2 border-b border-border px-5 py-3">
      <h2 id={id} className="min-w-0 flex-1 truncate text-base font-semibold">
        {title}
      </h2>
      {children}
      {onClose && (
        <Button
          variant="ghost"
          size="icon"
          onClick={onClose}
          aria-label={t("common.close")}
          title={t("common.close")}
        >
          <X className="h-4 w-4" />
        </Button>
      )}
    </div>
  );
}

// The dialog's content, which scrolls when the window is too low for it. A
// body that scrolls takes the focus as a region named after the dialog, so
// that the keyboard scrolls it too: text below its last control would
// otherwise be out of reach.
export function DialogBody({
  children,
  className,
}: {
  children: ReactNode;
  className?: string;
}) {
  const body = useRef<HTMLDivElement>(null);
  const scrolls = useScrollsVertically(body);
  const { labelledBy, label } = useContext(DialogNameContext);
  return (
    <div
      ref={body}
      data-dialog-body
      {...(scrolls && {
        tabIndex: 0,
        role: "region",
        "aria-labelledby": labelledBy,
        "aria-label": labelledBy ? undefined : label,
      })}
      className={cn(
        "min-h-0 flex-1 overflow-y-auto px-5 py-4",
        "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-ring",
        className,
      )}
    >
      {children}
    </div>
  );
}

export function DialogFooter({ children }: { children: ReactNode }) {
  return (
    <div className="flex items-center justify-end gap-2 border-t border-border bg-muted/40 px-5 py-3">
      {children}
    </div>
  );
}
