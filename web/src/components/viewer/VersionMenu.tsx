import { ExternalLink, History, RotateCcw } from "lucide-react";
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { refresh, refreshes } from "../../core/app/changes";
import { formatBytes, formatDate } from "../../core/app/format";
import { queryKeys } from "../../core/app/queries";
import { documentsApi, systemApi } from "../../core/bridge/api";
import { errorMessage } from "../../core/bridge/errors";
import type { Document, DocumentVersion } from "../../core/bridge/types";
import { useClickOutside } from "../layout/useClickOutside";
import { Badge } from "../ui/Badge";
import { Button } from "../ui/Button";

export function VersionMenu({
  doc,
  storageRoot,
  onRestored,
}: {
  doc: Document;
  storageRoot: string;
  onRestored?: () => void;
}) {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const [open, setOpen] = useState(false);
  const [versions, setVersions] = useState<DocumentVersion[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [restoring, setRestoring] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  useClickOutside(box, open, () => setOpen(false));

  useEffect(() => {
    setVersions(null);
    setError(null);
  }, [doc.id]);
  useEffect(() => {
    if (!open || versions !== null) return;
    documentsApi
      .listVersions(doc.id)
      .then(setVersions, (e) => setError(errorMessage(e)));
  }, [open, versions, doc.id]);

  const restore = async (version: DocumentVersion) => {
    setRestoring(version.id);
    setError(null);
    try {
      const restored = await documentsApi.restoreVersion(
        version.id,
        storageRoot,
      );
      onRestored?.();
      // Loaded on demand, as the viewer does not otherwise need the engine.
      const { processRestoredVersion } =
        await import("../../core/processing/engine");
      // The engine refreshes what it changed; the restore itself was told once.
      void processRestoredVersion(restored, () =>
        refresh(client, [
          queryKeys.documents(restored.archiveIds[0] ?? ""),
          ...refreshes.reminder(),
        ]),
      );
      setOpen(false);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setRestoring(null);
    }
  };

  return (
    <div
      ref={box}
      className="relative"
      onKeyDown={(e) => {
        if (e.key === "Escape" && open) {
          e.stopPropagation();
          setOpen(false);
          button.current?.focus();
        }
      }}
    >
      <Button
        ref={button}
        variant="secondary"
        size="sm"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <History className="h-4 w-4" />
        {t("viewer.version_history")}
        <Badge variant="secondary">v{doc.version}</Badge>
      </Button>
      {open && (
        <div className="absolute right-0 z-10 mt-1 w-96 max-w-[calc(100vw-2rem)] rounded-lg border border-border bg-popover p-2 text-popover-foreground shadow-overlay">
          {error && (
            <p role="alert" className="px-2 py-1 text-xs text-danger">
              {error}
            </p>
          )}
          {versions === null && !error && (
            <p className="px-2 py-1 text-sm text-muted-foreground">
              {t("common.loading")}
            </p>
          )}
          <ul className="space-y-1">
            {(versions ?? []).map((version) => (
              <li
                key={version.id}
                className="flex items-center gap-2 rounded-md px-2 py-1.5 text-sm"
              >
                <span className="font-medium">v{version.version}</span>
                <span className="min-w-0 flex-1 text-xs text-muted-foreground">
                  {/* The line breaks between the date and the size only. */}
                  <span className="whitespace-nowrap">
                    {formatDate(version.uploadedAt, i18n.language)} ·
                  </span>{" "}
                  <span className="whitespace-nowrap">
                    {formatBytes(version.sizeBytes)}
                  </span>
                </span>
                {version.id === doc.id ? (
                  <Badge variant="info">{t("viewer.current")}</Badge>
                ) : (
                  <>
                    <Button
                      variant="ghost"
                      size="icon"
                      aria-label={t("viewer.open_default")}
                      title={t("viewer.open_default")}
                      onClick={() =>
                        void systemApi
                          .openFile(`${storageRoot}/${version.relativePath}`)
                          .catch(() => undefined)
                      }
                    >
                      <ExternalLink className="h-4 w-4" />
                    </Button>
                    {onRestored && (
                      <Button
                        variant="secondary"
                        size="xs"
                        loading={restoring === version.id}
                        disabled={restoring !== null}
                        onClick={() => void restore(version)}
                      >
                        <RotateCcw className="h-3.5 w-3.5" />
                        {t("viewer.restore_version")}
                      </Button>
                    )}
                  </>
                )}
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
