import { cn } from "./cn";

// The product's mark: a K on the primary colour.
export function Logo({ className }: { className?: string }) {
  return (
    <svg
      viewBox="0 0 32 32"
      className={cn("h-7 w-7 shrink-0", className)}
      aria-hidden
    >
      <rect width="32" height="32" rx="7" className="fill-primary" />
      <path
        d="M11 8v16M11 16.5l9.5-8.5M13.8 14.2l7.7 9.8"
        className="stroke-primary-foreground"
        strokeWidth="2.8"
        fill="none"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}
