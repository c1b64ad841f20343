import { LoaderCircle } from "lucide-react";
import { cn } from "./cn";

export function Spinner({
  className,
  label,
}: {
  className?: string;
  label?: string;
}) {
  return (
    <LoaderCircle
      className={cn("h-4 w-4 animate-spin", className)}
      aria-label={label}
      aria-hidden={label ? undefined : true}
      role={label ? "status" : undefined}
    />
  );
}

// The window's only content while something it needs is on its way.
export function CenteredSpinner({ label }: { label?: string }) {
  return (
    <div className="flex h-full min-h-[8rem] w-full items-center justify-center text-muted-foreground">
      <Spinner className="h-6 w-6" label={label} />
    </div>
  );
}
