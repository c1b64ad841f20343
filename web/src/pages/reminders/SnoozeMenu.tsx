import { AlarmClock } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useDismiss } from "../../components/layout/useDismiss";
import { Button } from "../../components/ui/Button";
import { moveInMenu } from "../../components/ui/focus";
import { Input } from "../../components/ui/Input";
import { menuPopup } from "../../components/ui/menuButton";
import { localDateIn } from "../../core/library/expiry";

// "Snooze" and its choices: tomorrow, next week or a date picked (not before
// today). Choosing closes the menu.
export function SnoozeMenu({
  onSnooze,
}: {
  onSnooze: (until: string) => void;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [picking, setPicking] = useState(false);
  const [picked, setPicked] = useState("");
  const box = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const close = useCallback(() => {
    setOpen(false);
    setPicking(false);
  }, []);
  useDismiss(box, trigger, open, close);

  const choose = (until: string) => {
    close();
    trigger.current?.focus();
    onSnooze(until);
  };
  const item =
    "block w-full rounded-sm px-3 py-1.5 text-left text-sm hover:bg-secondary focus-visible:bg-secondary focus-visible:outline-none";
  return (
    <div className="relative" ref={box}>
      <Button
        ref={trigger}
        variant="ghost"
        size="xs"
        aria-haspopup={menuPopup()}
        aria-expanded={open}
        onClick={() => (open ? close() : setOpen(true))}
      >
        <AlarmClock className="h-3.5 w-3.5" />
        {t("tasks.snooze")}
      </Button>
      {open && (
        <div
          ref={menu}
          role="menu"
          onKeyDown={(event) => moveInMenu(event, menu.current)}
          className="absolute right-0 z-20 mt-1 w-52 rounded-md border border-border bg-popover p-1 shadow-overlay"
        >
          <button
            type="button"
            role="menuitem"
            className={item}
            autoFocus
            onClick={() => choose(localDateIn(1))}
          >
            {t("tasks.snooze_tomorrow")}
          </button>
          <button
            type="button"
            role="menuitem"
            className={item}
            onClick={() => choose(localDateIn(7))}
          >
            {t("tasks.snooze_next_week")}
          </button>
          <button
            type="button"
            role="menuitem"
            className={item}
            onClick={() => {
              setPicked(localDateIn(1));
              setPicking(true);
            }}
          >
            {t("tasks.snooze_pick")}
          </button>
          {picking && (
            <div className="flex gap-1 p-1">
              <Input
                type="date"
                aria-label={t("tasks.snooze_pick")}
                min={localDateIn(0)}
                value={picked}
                onChange={(e) => setPicked(e.target.value)}
                className="h-8"
              />
              <Button
                size="xs"
                className="h-8"
                disabled={picked === ""}
                onClick={() => picked && choose(picked)}
              >
                {t("tasks.snooze_apply")}
              </Button>
            </div>
          )}
        </div>
      )}
    </div>
  );
}
