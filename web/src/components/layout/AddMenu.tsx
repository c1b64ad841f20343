import {
  FolderPlus,
  ListTodo,
  Plus,
  Upload,
  type LucideIcon,
} from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../ui/Button";
import { moveInMenu } from "../ui/focus";
import { menuPopup } from "../ui/menuButton";
import { useAddActions } from "./useAddActions";
import { useDismiss } from "./useDismiss";

export function AddMenu() {
  const { t } = useTranslation();
  const actions = useAddActions();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(box, trigger, open, close);

  // A menu opens with its first item under the keyboard.
  useEffect(() => {
    if (open)
      menu.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
  }, [open]);

  const entries: Array<{ label: string; icon: LucideIcon; run: () => void }> = [
    {
      label: t("topbar.add_archive"),
      icon: FolderPlus,
      run: actions.newArchive,
    },
    { label: t("topbar.add_upload"), icon: Upload, run: actions.uploadFiles },
    { label: t("topbar.add_reminder"), icon: ListTodo, run: actions.newTask },
  ];

  return (
    <div className="relative" ref={box}>
      <Button
        ref={trigger}
        onClick={() => setOpen(!open)}
        aria-expanded={open}
        aria-haspopup={menuPopup()}
      >
        <Plus className="h-4 w-4" />
        {t("topbar.add")}
      </Button>
      {open && (
        <div
          ref={menu}
          role="menu"
          aria-label={t("topbar.add")}
          onKeyDown={(event) => moveInMenu(event, menu.current)}
          className="absolute right-0 top-10 z-40 w-52 overflow-hidden rounded-lg border border-border bg-popover p-1 text-popover-foreground shadow-popover animate-collapse-in"
        >
          {entries.map(({ label, icon: Icon, run }) => (
            <button
              key={label}
              type="button"
              role="menuitem"
              tabIndex={-1}
              onClick={() => {
                // The menu goes; the dialog an entry opens gives the focus
                // back to the menu's button.
                setOpen(false);
                trigger.current?.focus();
                run();
              }}
              className="flex w-full items-center gap-2.5 rounded-md px-2.5 py-2 text-left text-sm outline-none hover:bg-secondary focus:bg-secondary"
            >
              <Icon className="h-4 w-4 text-muted-foreground" />
              {label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
