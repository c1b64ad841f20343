import {
  FolderPlus,
  ListTodo,
  Plus,
  Upload,
  type LucideIcon,
} from "lucide-react";
import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../ui/Button";
import { useAddActions } from "./useAddActions";
import { useClickOutside } from "./useClickOutside";

export function AddMenu() {
  const { t } = useTranslation();
  const actions = useAddActions();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useClickOutside(box, open, close);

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
        onClick={() => setOpen(!open)}
        aria-expanded={open}
        aria-haspopup="menu"
      >
        <Plus className="h-4 w-4" />
        {t("topbar.add")}
      </Button>
      {open && (
        <div
          role="menu"
          className="absolute right-0 top-10 z-40 w-52 overflow-hidden rounded-lg border border-border bg-popover p-1 text-popover-foreground shadow-popover animate-collapse-in"
        >
          {entries.map(({ label, icon: Icon, run }) => (
            <button
              key={label}
              type="button"
              role="menuitem"
              onClick={() => {
                setOpen(false);
                run();
              }}
              className="flex w-full items-center gap-2.5 rounded-md px-2.5 py-2 text-left text-sm hover:bg-secondary"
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
