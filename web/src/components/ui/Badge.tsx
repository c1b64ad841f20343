import type { HTMLAttributes } from "react";
import { cn } from "./cn";
import { WordSpace } from "./WordSpace";

export type BadgeVariant =
  | "neutral"
  | "secondary"
  | "primary"
  | "success"
  | "warning"
  | "danger"
  | "info"
  | "outline";

const variants: Record<BadgeVariant, string> = {
  neutral: "bg-muted text-muted-foreground",
  secondary: "bg-secondary text-secondary-foreground",
  primary: "bg-primary text-primary-foreground",
  success: "bg-success-muted text-success-muted-foreground",
  warning: "bg-warning-muted text-warning-muted-foreground",
  danger: "bg-danger-muted text-danger-muted-foreground",
  info: "bg-info-muted text-info-muted-foreground",
  outline: "border border-border text-foreground",
};

// A badge is a word of its own, also where it sits right after other text.
export function Badge({
  variant = "neutral",
  className,
  children,
  ...rest
}: HTMLAttributes<HTMLSpanElement> & { variant?: BadgeVariant }) {
  return (
    <span
      className={cn(
        "inline-flex items-center gap-1 whitespace-nowrap rounded-sm px-1.5 py-0.5 text-[11px] font-medium leading-none",
        variants[variant],
        className,
      )}
      {...rest}
    >
      <WordSpace />
      {children}
    </span>
  );
}
