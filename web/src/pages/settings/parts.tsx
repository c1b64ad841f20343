// Pieces every Settings section is made of.
import { useRef, type KeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { radioMove } from "../../components/ui/focus";
import { DialogFooter, DialogHeader, Modal } from "../../components/ui/Modal";
import type { SettingsSection } from "./sections";

// A section's body; `ready` marks it once its data is on screen.
export function SectionFrame({
  id,
  title,
  description,
  ready,
  children,
}: {
  id: SettingsSection;
  title: string;
  description: string;
  ready: boolean;
  children: ReactNode;
}) {
  return (
    <section
      data-settings-section={id}
      data-ready={ready ? "true" : "false"}
      aria-labelledby={`settings-${id}-title`}
      className="flex flex-col gap-4"
    >
      <header>
        <h2 id={`settings-${id}-title`} className="text-lg font-semibold">
          {title}
        </h2>
        <p className="mt-0.5 text-sm text-muted-foreground">{description}</p>
      </header>
      {children}
    </section>
  );
}

export function Card({
  title,
  description,
  actions,
  className,
  children,
}: {
  title?: ReactNode;
  description?: ReactNode;
  actions?: ReactNode;
  className?: string;
  children?: ReactNode;
}) {
  return (
    <div
      className={cn(
        "rounded-lg border border-border bg-card p-4 text-card-foreground shadow-card",
        className,
      )}
    >
      {(title || actions) && (
        <div className="flex items-start gap-3">
          <div className="min-w-0 flex-1">
            {title && <h3 className="text-sm font-semibold">{title}</h3>}
            {description && (
              <p className="mt-0.5 text-xs text-muted-foreground">
                {description}
              </p>
            )}
          </div>
          {actions}
        </div>
      )}
      {children && (
        <div className={title || actions ? "mt-3" : ""}>{children}</div>
      )}
    </div>
  );
}

// Buttons of which one is chosen, as a radio group: one Tab stop, on the
// chosen button; the arrow keys choose and focus the next or the one before.
export function ChoiceButtons<T extends string>({
  label,
  options,
  value,
  onChoose,
}: {
  label: string;
  options: readonly { value: T; label: string }[];
  value: T;
  onChoose: (value: T) => void;
}) {
  const buttons = useRef<Partial<Record<T, HTMLButtonElement | null>>>({});
  const chosen = options.some((option) => option.value === value);
  const onKeyDown = (event: KeyboardEvent) => {
    const at = options.findIndex((option) => option.value === value);
    const next = radioMove(event.key, at, options.length);
    if (next === null) return;
    event.preventDefault();
    const choice = options[next]!.value;
    onChoose(choice);
    buttons.current[choice]?.focus();
  };
  return (
    <div
      role="radiogroup"
      aria-label={label}
      onKeyDown={onKeyDown}
      className="flex flex-wrap gap-2"
    >
      {options.map((option, index) => (
        <button
          key={option.value}
          ref={(node) => {
            buttons.current[option.value] = node;
          }}
          type="button"
          role="radio"
          aria-checked={option.value === value}
          tabIndex={option.value === value || (!chosen && index === 0) ? 0 : -1}
          onClick={() => onChoose(option.value)}
          className={cn(
            "h-9 rounded-md border px-4 text-sm transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40",
            option.value === value
              ? "border-primary bg-primary/10 font-medium text-foreground"
              : "border-border bg-card text-muted-foreground hover:bg-secondary",
          )}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

// A dialog that only tells something, its `children`, closed with "Done".
export function NoticeDialog({
  id,
  open,
  title,
  onClose,
  children,
}: {
  id: string;
  open: boolean;
  title: string;
  onClose: () => void;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  return (
    <Modal open={open} onClose={onClose} labelledBy={id} size="sm">
      <DialogHeader id={id} title={title} />
      {children}
      <DialogFooter>
        <Button data-autofocus onClick={onClose}>
          {t("common.done")}
        </Button>
      </DialogFooter>
    </Modal>
  );
}
