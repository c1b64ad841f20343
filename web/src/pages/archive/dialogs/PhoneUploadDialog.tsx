import QRCode from "qrcode";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { DialogBody, DialogHeader, Modal } from "../../../components/ui/Modal";
import { Spinner } from "../../../components/ui/Spinner";
import { lanApi } from "../../../core/bridge/api";
import { listen } from "../../../core/bridge/commands";
import { errorMessage } from "../../../core/bridge/errors";
import type { Document } from "../../../core/bridge/types";
import { appStore } from "../../../core/stores/appStore";

const QR_SIZE = 184;
export const LAN_UPLOAD_EVENT = "lan-upload-received";

type Server =
  | { state: "starting" }
  | { state: "running"; url: string }
  | { state: "failed"; error: string };

// The link a phone on the same network uploads into this archive through;
// the server runs while the dialog is open.
export function PhoneUploadDialog({
  archiveId,
  onReceived,
  onClose,
}: {
  archiveId: string;
  onReceived: (doc: Document) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [server, setServer] = useState<Server>({ state: "starting" });
  const [received, setReceived] = useState(0);
  const canvas = useRef<HTMLCanvasElement>(null);
  const handler = useRef(onReceived);
  handler.current = onReceived;

  useEffect(() => {
    let stopListening: (() => void) | null = null;
    let closed = false;
    lanApi.start(archiveId, appStore.getState().storageRoot).then(
      (info) => {
        if (closed) return;
        setServer({ state: "running", url: info.url });
        stopListening = listen<Document>(LAN_UPLOAD_EVENT, (event) => {
          setReceived((n) => n + 1);
          handler.current(event.payload);
        });
      },
      (error) => {
        if (!closed)
          setServer({
            state: "failed",
            error: errorMessage(error) || t("lan.failed"),
          });
      },
    );
    return () => {
      closed = true;
      stopListening?.();
      lanApi.stop().catch(() => undefined);
    };
    // One server per opening of the dialog.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [archiveId]);

  useEffect(() => {
    if (server.state !== "running" || !canvas.current) return;
    QRCode.toCanvas(canvas.current, server.url, {
      width: QR_SIZE,
      margin: 1,
    }).catch((error: unknown) => console.error("[lan] QR code failed:", error));
  }, [server]);

  return (
    <Modal open onClose={onClose} size="sm" labelledBy="lan-title">
      <DialogHeader id="lan-title" title={t("lan.title")} onClose={onClose} />
      <DialogBody className="flex flex-col items-center gap-3 text-center">
        {server.state === "starting" && (
          <p className="flex items-center gap-2 py-10 text-sm text-muted-foreground">
            <Spinner className="h-4 w-4" />
            {t("lan.starting")}
          </p>
        )}
        {server.state === "failed" && (
          <p role="alert" className="py-8 text-sm text-danger">
            {server.error}
          </p>
        )}
        {server.state === "running" && (
          <>
            <canvas
              ref={canvas}
              width={QR_SIZE}
              height={QR_SIZE}
              className="rounded-md bg-white p-1"
              aria-label={server.url}
            />
            <p className="text-sm">{t("lan.scan")}</p>
            <p
              className="break-all font-mono text-xs text-muted-foreground"
              data-testid="lan-url"
            >
              {server.url}
            </p>
            <p className="flex items-center gap-2 text-xs font-medium text-success">
              <span className="relative flex h-2 w-2">
                <span className="absolute inline-flex h-full w-full animate-ping rounded-full bg-success opacity-75" />
                <span className="relative inline-flex h-2 w-2 rounded-full bg-success" />
              </span>
              {t("lan.server_active")}
            </p>
            {received > 0 && (
              <p className="text-sm font-medium" data-testid="lan-received">
                {t("lan.received", { count: received })}
              </p>
            )}
          </>
        )}
        <p className="border-t border-border pt-3 text-xs text-muted-foreground">
          {t("lan.wifi_note")}
        </p>
      </DialogBody>
    </Modal>
  );
}
