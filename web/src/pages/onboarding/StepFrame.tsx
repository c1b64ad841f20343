import { useEffect, useRef, type ReactNode } from "react";
import { cn } from "../../components/ui/cn";
import { focusWhenShown } from "../../components/ui/focus";
import { ONBOARDING_STEPS } from "../../core/app/onboarding";

// Five dots: the current step wide, earlier ones faint, later ones fainter.
function StepDots({ step }: { step: number }) {
  return (
    <div className="mb-6 flex items-center justify-center gap-1.5" aria-hidden>
      {Array.from({ length: ONBOARDING_STEPS }, (_, i) => (
        <span
          key={i}
          className={cn(
            "h-1.5 rounded-full transition-all duration-300",
            i === step ? "w-6 bg-primary" : "w-1.5",
            i < step && "bg-primary/40",
            i > step && "bg-foreground/15",
          )}
        />
      ))}
    </div>
  );
}

// The step's card goes with the button that left it: the focus goes to the
// new step's heading, unless the step put it somewhere itself.
function useHeadingOnStepChange(step: number) {
  const card = useRef<HTMLDivElement>(null);
  const shown = useRef(step);
  useEffect(() => {
    if (shown.current === step) return;
    shown.current = step;
    return focusWhenShown(
      () => card.current?.querySelector<HTMLElement>("h1") ?? null,
    );
  }, [step]);
  return card;
}

export function StepFrame({
  step,
  children,
}: {
  step: number;
  children: ReactNode;
}) {
  const card = useHeadingOnStepChange(step);
  return (
    <div className="flex min-h-screen items-center justify-center bg-background px-4 py-10">
      <div className="w-full max-w-xl">
        <StepDots step={step} />
        <div
          ref={card}
          key={step}
          data-step={step}
          className="rounded-xl border border-border bg-card p-8 text-card-foreground shadow-raised animate-dialog-in"
        >
          {children}
        </div>
      </div>
    </div>
  );
}

export function StepTitle({ children }: { children: ReactNode }) {
  return <h1 className="text-xl font-semibold tracking-tight">{children}</h1>;
}

export function StepButtons({ children }: { children: ReactNode }) {
  return (
    <div className="mt-8 flex items-center justify-between gap-3">
      {children}
    </div>
  );
}
