import * as Menu from "@radix-ui/react-dropdown-menu";
import { MenuContent, MenuRoot } from "../../components/ui/MenuContent";
import { menuPopup } from "../../components/ui/menuButton";
import { Bookmark, ChevronDown, Save, Trash2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { Input, Label } from "../../components/ui/Input";
import {
  DialogBody,
  DialogFooter,
  DialogHeader,
  Modal,
} from "../../components/ui/Modal";
import type { SavedView } from "../../core/bridge/types";
import { parseViewConfig, PRESET_VIEWS, type ViewConfig } from "./archiveList";

const item =
  "flex cursor-default select-none items-center gap-2 rounded-md px-2.5 py-1.5 text-sm outline-none data-[highlighted]:bg-secondary";

export function ViewsMenu({
  views,
  onApply,
  onSave,
  onDelete,
}: {
  views: SavedView[];
  onApply: (config: ViewConfig) => void;
  onSave: (name: string) => Promise<void>;
  onDelete: (view: SavedView) => void;
}) {
  const { t } = useTranslation();
  const [saving, setSaving] = useState(false);
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const empty = parseViewConfig("{}");

  const save = async () => {
    setBusy(true);
    try {
      await onSave(name.trim());
      setSaving(false);
    } catch {
      // The failure was reported; the dialog stays for another try.
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <MenuRoot>
        <Menu.Trigger asChild aria-haspopup={menuPopup()}>
          <Button variant="secondary" size="sm">
            <Bookmark className="h-4 w-4" />
            {t("archives.views")}
            <ChevronDown className="h-3.5 w-3.5" />
          </Button>
        </Menu.Trigger>
        <MenuContent className="w-60">
          <Menu.Label className="px-2.5 py-1 text-xs font-medium text-muted-foreground">
            {t("archives.presets")}
          </Menu.Label>
          {PRESET_VIEWS.map((preset) => (
            <Menu.Item
              key={preset.status}
              className={item}
              onSelect={() => onApply({ ...empty, status: preset.status })}
            >
              {t(preset.labelKey)}
            </Menu.Item>
          ))}
          {views.length > 0 && (
            <Menu.Separator className="my-1 h-px bg-border" />
          )}
          {views.map((view) => (
            <div key={view.id} className="flex items-center gap-1">
              <Menu.Item
                className={`${item} min-w-0 flex-1`}
                onSelect={() => onApply(parseViewConfig(view.config))}
              >
                <span className="truncate">{view.name}</span>
              </Menu.Item>
              <Menu.Item
                className={`${item} text-muted-foreground`}
                aria-label={`${t("common.delete")}: ${view.name}`}
                title={t("common.delete")}
                onSelect={(event) => {
                  event.preventDefault();
                  onDelete(view);
                }}
              >
                <Trash2 className="h-3.5 w-3.5" />
              </Menu.Item>
            </div>
          ))}
          <Menu.Separator className="my-1 h-px bg-border" />
          <Menu.Item
            className={item}
            onSelect={() => {
              setName("");
              setSaving(true);
            }}
          >
            <Save className="h-4 w-4 text-muted-foreground" />
            {t("archives.save_view")}
          </Menu.Item>
        </MenuContent>
      </MenuRoot>
      <Modal
        open={saving}
        onClose={() => setSaving(false)}
        size="sm"
        labelledBy="save-view-title"
      >
        <form
          onSubmit={(event) => {
            event.preventDefault();
            if (name.trim()) void save();
          }}
        >
          <DialogHeader
            id="save-view-title"
            title={t("archives.save_view")}
            onClose={() => setSaving(false)}
          />
          <DialogBody>
            <Label htmlFor="view-name">{t("archives.view_name")}</Label>
            <Input
              id="view-name"
              data-autofocus
              className="mt-1.5"
              value={name}
              placeholder={t("archives.view_name_placeholder")}
              onChange={(event) => setName(event.target.value)}
            />
          </DialogBody>
          <DialogFooter>
            <Button
              type="button"
              variant="secondary"
              onClick={() => setSaving(false)}
            >
              {t("common.cancel")}
            </Button>
            <Button type="submit" disabled={!name.trim()} loading={busy}>
              {t("common.save")}
            </Button>
          </DialogFooter>
        </form>
      </Modal>
    </>
  );
}
