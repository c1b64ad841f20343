import * as Menu from "@radix-ui/react-dropdown-menu";
import { MenuContent, MenuRoot } from "../../components/ui/MenuContent";
import { menuPopup } from "../../components/ui/menuButton";
import {
  Download,
  MoreHorizontal,
  Plus,
  Smartphone,
  Sparkles,
  Trash2,
} from "lucide-react";
import { useTranslation } from "react-i18next";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { ArchiveTypeChip } from "../../components/ui/TypeChip";
import type { Archive } from "../../core/bridge/types";
import { BackToArchives } from "./BackToArchives";

const item =
  "flex cursor-default select-none items-center gap-2 rounded-md px-2.5 py-1.5 text-sm outline-none data-[highlighted]:bg-secondary";

export function ArchiveHeader({
  archive,
  missing,
  canUpload,
  canExport,
  onAddFiles,
  onAskAi,
  onMobileUpload,
  onExport,
  onDelete,
}: {
  archive: Archive;
  missing: number;
  canUpload: boolean;
  canExport: boolean;
  onAddFiles: () => void;
  onAskAi: () => void;
  onMobileUpload: () => void;
  onExport: () => void;
  onDelete: () => void;
}) {
  const { t } = useTranslation();
  return (
    <header className="flex flex-wrap items-start justify-between gap-3">
      <div className="min-w-0">
        <BackToArchives />
        <div className="mt-1 flex flex-wrap items-center gap-2">
          <h1 className="truncate text-2xl font-semibold tracking-tight">
            {archive.name}
          </h1>
          {missing > 0 && (
            <Badge variant="danger" data-testid="missing-badge">
              {t("archive_detail.missing_docs", { count: missing })}
            </Badge>
          )}
        </div>
        <ArchiveTypeChip type={archive.type} className="mt-1.5" />
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <Button size="sm" disabled={!canUpload} onClick={onAddFiles}>
          <Plus className="h-4 w-4" />
          {t("archive_detail.add_files")}
        </Button>
        <Button size="sm" variant="secondary" onClick={onAskAi}>
          <Sparkles className="h-4 w-4" />
          {t("archive_detail.ask_ai")}
        </Button>
        <MenuRoot>
          <Menu.Trigger asChild aria-haspopup={menuPopup()}>
            <Button
              size="icon"
              variant="secondary"
              aria-label={t("common.more")}
              title={t("common.more")}
            >
              <MoreHorizontal className="h-4 w-4" />
            </Button>
          </Menu.Trigger>
          <MenuContent className="w-52">
            {canUpload && (
              <Menu.Item className={item} onSelect={onMobileUpload}>
                <Smartphone className="h-4 w-4 text-muted-foreground" />
                {t("archive_detail.mobile_upload")}
              </Menu.Item>
            )}
            {canExport && (
              <Menu.Item className={item} onSelect={onExport}>
                <Download className="h-4 w-4 text-muted-foreground" />
                {t("archive_detail.export")}
              </Menu.Item>
            )}
            <Menu.Item className={`${item} text-danger`} onSelect={onDelete}>
              <Trash2 className="h-4 w-4" />
              {t("archive_detail.delete_archive")}
            </Menu.Item>
          </MenuContent>
        </MenuRoot>
      </div>
    </header>
  );
}
