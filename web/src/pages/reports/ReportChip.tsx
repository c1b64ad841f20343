import type { ReactNode } from "react";
import { cn } from "../../components/ui/cn";

const TONES = {
  danger: "border-danger-border bg-danger-muted text-danger-muted-foreground",
  success: "border-success/30 bg-success-muted text-success-muted-foreground",
  neutral: "border-border bg-muted text-muted-foreground",
} as const;

// A count above a report, printed with it.
export function ReportChip({
  tone,
  children,
}: {
  tone: keyof typeof TONES;
  children: ReactNode;
}) {
  return (
    <span
      className={cn(
        "inline-flex items-center rounded-full border px-2.5 py-0.5 text-xs font-medium",
        TONES[tone],
      )}
    >
      {children}
    </span>
  );
}
