import { forwardRef, type ButtonHTMLAttributes } from "react";
import { cn } from "./cn";
import { Spinner } from "./Spinner";

export type ButtonVariant =
  | "primary"
  | "secondary"
  | "ghost"
  | "destructive"
  | "destructive-outline"
  | "warning";
export type ButtonSize = "xs" | "sm" | "md" | "icon";

const variants: Record<ButtonVariant, string> = {
  primary: "bg-primary text-primary-foreground shadow-card hover:bg-primary/90",
  secondary:
    "border border-border bg-card text-foreground shadow-card hover:bg-secondary",
  ghost: "text-foreground hover:bg-secondary",
  destructive:
    "bg-destructive text-destructive-foreground shadow-card hover:bg-destructive/90",
  "destructive-outline":
    "border border-danger-border bg-transparent text-danger hover:bg-danger-muted",
  warning: "bg-warning text-warning-foreground shadow-card hover:bg-warning/90",
};

const sizes: Record<ButtonSize, string> = {
  xs: "h-7 gap-1 rounded-sm px-2 text-xs",
  sm: "h-8 gap-1.5 rounded-md px-3 text-sm",
  md: "h-10 gap-2 rounded-md px-4 text-sm",
  icon: "h-8 w-8 rounded-md",
};

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  // Shows a spinner in front of the content and refuses clicks meanwhile.
  loading?: boolean;
}

// A disabled or busy button is only marked so, never natively disabled: a
// native one drops the focus it holds to the page, and an action that then
// fails leaves the keyboard nowhere. It refuses clicks (and with them its
// form's submission) and leaves the Tab order as a disabled one does, but
// keeps the focus, and a script can still give it back, as a dialog does to
// the button that opened it.
export const Button = forwardRef<HTMLButtonElement, ButtonProps>(
  function Button(
    {
      variant = "primary",
      size = "sm",
      loading = false,
      disabled,
      className,
      children,
      type,
      tabIndex,
      onClick,
      ...rest
    },
    ref,
  ) {
    const refused = Boolean(disabled || loading);
    return (
      <button
        ref={ref}
        type={type ?? "button"}
        aria-disabled={refused || undefined}
        aria-busy={loading || undefined}
        tabIndex={refused ? -1 : tabIndex}
        onClick={(event) => {
          if (refused) event.preventDefault();
          else onClick?.(event);
        }}
        className={cn(
          "inline-flex shrink-0 select-none items-center justify-center whitespace-nowrap font-medium",
          "transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
          "focus-visible:ring-offset-1 focus-visible:ring-offset-background",
          "aria-disabled:pointer-events-none aria-disabled:opacity-50",
          variants[variant],
          sizes[size],
          className,
        )}
        {...rest}
      >
        {loading && (
          <Spinner className={size === "xs" ? "h-3 w-3" : "h-4 w-4"} />
        )}
        {children}
      </button>
    );
  },
);
