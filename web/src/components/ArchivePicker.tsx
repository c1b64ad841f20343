import { useQuery } from "@tanstack/react-query";
import { FolderPlus } from "lucide-react";
import { useId, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { sharedQueries } from "../core/app/queries";
import { ROUTES } from "../core/app/routes";
import type { Archive } from "../core/bridge/types";
import { appStore } from "../core/stores/appStore";
import { archiveChoices } from "./archiveChoices";
import { ArchiveNameAndType } from "./ArchiveNameAndType";
import { Button } from "./ui/Button";
import { Input } from "./ui/Input";
import { DialogBody, DialogHeader, Modal } from "./ui/Modal";
import { SkeletonLines } from "./ui/Skeleton";

// A dialog that picks the archive files go into; Enter in the search field
// takes the first archive shown.
export function ArchivePicker({
  open,
  count,
  onPick,
  onClose,
}: {
  open: boolean;
  count: number;
  onPick: (archive: Archive) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const titleId = useId();
  const navigate = useNavigate();
  const [search, setSearch] = useState("");
  const archives = useQuery({ ...sharedQueries.archives(), enabled: open });
  const recent = useStore(appStore, (s) => s.recentArchiveIds);
  const choices = archiveChoices(archives.data ?? [], recent, search);

  const close = () => {
    setSearch("");
    onClose();
  };
  const pick = (archive: Archive) => {
    setSearch("");
    onPick(archive);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || choices.length === 0) return;
    event.preventDefault();
    pick(choices[0]);
  };

  return (
    <Modal open={open} onClose={close} labelledBy={titleId} placement="top">
      <DialogHeader
        id={titleId}
        title={t("drop.pick_title", { count })}
        onClose={close}
      />
      <div className="border-b border-border px-5 py-3">
        <Input
          data-autofocus
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onKeyDown={onKeyDown}
          placeholder={t("drop.pick_search")}
          aria-label={t("drop.pick_search")}
        />
      </div>
      <DialogBody className="p-2">
        {archives.isPending ? (
          <SkeletonLines lines={4} className="p-3" />
        ) : archives.isError ? (
          <div className="space-y-2 p-3 text-sm" role="alert">
            <p className="text-danger">{t("common.error")}</p>
            <Button
              variant="secondary"
              size="xs"
              onClick={() => void archives.refetch()}
            >
              {t("common.retry")}
            </Button>
          </div>
        ) : choices.length === 0 ? (
          <div className="space-y-3 p-4 text-center text-sm text-muted-foreground">
            <p>
              {(archives.data ?? []).length === 0
                ? t("drop.pick_empty_none")
                : t("drop.pick_empty_filter")}
            </p>
            {(archives.data ?? []).length === 0 && (
              <Button
                size="sm"
                onClick={() => {
                  close();
                  navigate(ROUTES.archives, { state: { openForm: true } });
                }}
              >
                <FolderPlus className="h-4 w-4" />
                {t("archive.new")}
              </Button>
            )}
          </div>
        ) : (
          <ul
            className="max-h-80 overflow-y-auto"
            aria-label={t("drop.pick_title", { count })}
          >
            {choices.map((archive) => (
              <li key={archive.id}>
                <button
                  type="button"
                  onClick={() => pick(archive)}
                  className="flex w-full items-center gap-2 rounded-md px-3 py-2 text-left text-sm hover:bg-secondary focus-visible:bg-secondary focus-visible:outline-none"
                >
                  <ArchiveNameAndType
                    archive={archive}
                    className="font-medium"
                  />
                </button>
              </li>
            ))}
          </ul>
        )}
      </DialogBody>
    </Modal>
  );
}
