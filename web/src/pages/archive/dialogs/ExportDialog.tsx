import { CheckCircle2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../../components/ui/Button";
import { cn } from "../../../components/ui/cn";
import {
  DialogBody,
  DialogFooter,
  DialogHeader,
  Modal,
} from "../../../components/ui/Modal";
import { formatBytes, formatDate } from "../../../core/app/format";
import { exportApi } from "../../../core/bridge/api";
import { saveDialog } from "../../../core/bridge/commands";
import { errorMessage } from "../../../core/bridge/errors";
import type { Document, ExportResult } from "../../../core/bridge/types";
import { titleCase } from "../../../core/library/stageLabel";
import { appStore } from "../../../core/stores/appStore";
import { exportFileName } from "../exportFile";
import { WordSpace } from "../../../components/ui/WordSpace";

type Phase =
  | { kind: "choosing"; error?: string }
  | { kind: "exporting" }
  | { kind: "done"; result: ExportResult };

// Chooses documents of the archive and writes them, with a manifest, into a
// ZIP file the user names.
export function ExportDialog({
  archiveId,
  archiveName,
  documents,
  onClose,
  onExported,
}: {
  archiveId: string;
  archiveName: string;
  documents: Document[];
  onClose: () => void;
  onExported: (count: number) => void;
}) {
  const { t, i18n } = useTranslation();
  const [chosen, setChosen] = useState<ReadonlySet<string>>(
    () => new Set(documents.map((d) => d.id)),
  );
  const [phase, setPhase] = useState<Phase>({ kind: "choosing" });
  const busy = phase.kind === "exporting";
  const all = chosen.size === documents.length;

  const toggle = (id: string) =>
    setChosen((prev) => {
      const next = new Set(prev);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const run = async () => {
    const outputPath = await saveDialog({
      defaultPath: exportFileName(archiveName, new Date()),
      filters: [{ name: "ZIP Archive", extensions: ["zip"] }],
    }).catch(() => null);
    if (!outputPath) return;
    setPhase({ kind: "exporting" });
    try {
      const result = await exportApi.exportArchive({
        archiveId,
        documentIds: documents.filter((d) => chosen.has(d.id)).map((d) => d.id),
        outputPath,
        storageRoot: appStore.getState().storageRoot,
      });
      setPhase({ kind: "done", result });
      onExported(result.written);
    } catch (error) {
      setPhase({
        kind: "choosing",
        error: errorMessage(error) || t("export_dialog.failed"),
      });
    }
  };

  return (
    <Modal open onClose={() => !busy && onClose()} labelledBy="export-title">
      <DialogHeader
        id="export-title"
        title={t("export_dialog.title")}
        onClose={busy ? undefined : onClose}
      />
      {phase.kind === "done" ? (
        <>
          <DialogBody className="flex flex-col items-center gap-2 py-8 text-center">
            <CheckCircle2 className="h-8 w-8 text-success" />
            <p className="font-medium">{t("export_dialog.complete")}</p>
            <p
              className="text-sm text-muted-foreground"
              data-testid="export-count"
            >
              {`${phase.result.written} ${t(
                phase.result.written === 1
                  ? "export_dialog.packaged"
                  : "export_dialog.packaged_plural",
              )}`}
            </p>
            {phase.result.skipped.length > 0 && (
              <div className="mt-2 text-left text-xs text-warning">
                <p>{t("export_dialog.skipped")}</p>
                <ul className="list-disc pl-5">
                  {phase.result.skipped.map((name, i) => (
                    <li key={`${i}-${name}`}>{name}</li>
                  ))}
                </ul>
              </div>
            )}
          </DialogBody>
          <DialogFooter>
            <Button onClick={onClose} data-autofocus>
              {t("common.done")}
            </Button>
          </DialogFooter>
        </>
      ) : (
        <>
          <DialogBody className="max-h-[55vh] overflow-y-auto p-0">
            {documents.length === 0 ? (
              <p className="px-5 py-6 text-sm text-muted-foreground">
                {t("export_dialog.no_documents")}
              </p>
            ) : (
              <ul className="divide-y divide-border">
                <li>
                  <label className="flex cursor-pointer items-center gap-3 px-5 py-2.5 text-sm font-medium">
                    <input
                      type="checkbox"
                      className="h-4 w-4 accent-primary"
                      checked={all}
                      disabled={busy}
                      onChange={() =>
                        setChosen(
                          all ? new Set() : new Set(documents.map((d) => d.id)),
                        )
                      }
                    />
                    <span className="flex-1">
                      {all
                        ? t("export_dialog.deselect_all")
                        : t("export_dialog.select_all")}
                    </span>
                    <span className="text-xs font-normal text-muted-foreground">
                      <WordSpace />
                      {`${chosen.size} / ${documents.length} selected`}
                    </span>
                  </label>
                </li>
                {documents.map((doc) => (
                  <li key={doc.id}>
                    <label
                      className={cn(
                        "flex cursor-pointer items-start gap-3 px-5 py-2.5 text-sm",
                        chosen.has(doc.id) && "bg-accent/30",
                      )}
                    >
                      <input
                        type="checkbox"
                        className="mt-0.5 h-4 w-4 accent-primary"
                        checked={chosen.has(doc.id)}
                        disabled={busy}
                        onChange={() => toggle(doc.id)}
                      />
                      <span className="min-w-0 flex-1">
                        <span className="block truncate">{doc.filename}</span>
                        <span className="block text-xs text-muted-foreground">
                          {[
                            formatBytes(doc.sizeBytes),
                            doc.documentType
                              ? titleCase(doc.documentType)
                              : null,
                            doc.fileDate
                              ? formatDate(doc.fileDate, i18n.language)
                              : null,
                            doc.expiryDate
                              ? `${t("export_dialog.expires")} ${formatDate(doc.expiryDate, i18n.language)}`
                              : null,
                          ]
                            .filter(Boolean)
                            .join(" · ")}
                        </span>
                      </span>
                    </label>
                  </li>
                ))}
              </ul>
            )}
            {phase.kind === "choosing" && phase.error && (
              <p role="alert" className="px-5 py-3 text-sm text-danger">
                {phase.error}
              </p>
            )}
          </DialogBody>
          <DialogFooter>
            <Button variant="secondary" disabled={busy} onClick={onClose}>
              {t("common.cancel")}
            </Button>
            <Button
              disabled={chosen.size === 0}
              loading={busy}
              onClick={() => void run()}
            >
              {busy
                ? t("export_dialog.exporting")
                : `${t("archive_detail.export")}${chosen.size > 0 ? ` (${chosen.size})` : ""}`}
            </Button>
          </DialogFooter>
        </>
      )}
    </Modal>
  );
}
