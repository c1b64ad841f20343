import { useQueryClient } from "@tanstack/react-query";
import { Upload } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { listen } from "../../core/bridge/commands";
import {
  acceptsInboxDrop,
  DRAG_EVENTS,
  ingestIntoInbox,
  type DragPayload,
} from "../../core/processing/intake";
import { appStore } from "../../core/stores/appStore";

// Files dragged onto the window from the desktop go to the inbox, except on an
// archive page (which takes them itself) or without a storage folder.
export function DropOverlay() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const client = useQueryClient();
  const { pathname } = useLocation();
  const storageRoot = useStore(appStore, (s) => s.storageRoot);
  const [over, setOver] = useState(false);

  // The listeners live as long as the frame; acceptance is read at each event.
  const accepted = useRef(false);
  accepted.current = acceptsInboxDrop(pathname, storageRoot);
  const latest = useRef({ client, navigate, t });
  latest.current = { client, navigate, t };

  useEffect(() => {
    const stops = [
      listen(DRAG_EVENTS.enter, () => setOver(accepted.current)),
      listen(DRAG_EVENTS.over, () => setOver(accepted.current)),
      listen(DRAG_EVENTS.leave, () => setOver(false)),
      listen<DragPayload>(DRAG_EVENTS.drop, (event) => {
        setOver(false);
        const paths = event.payload?.paths ?? [];
        if (!accepted.current || paths.length === 0) return;
        const { client, navigate, t } = latest.current;
        void ingestIntoInbox(paths, client, t).then((saved) => {
          if (saved > 0) navigate("/inbox");
        });
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);

  if (!over) return null;
  return (
    <div className="no-print pointer-events-none fixed inset-0 z-[55] flex items-center justify-center bg-background/70 p-8 backdrop-blur-sm animate-fade-in">
      <div className="flex max-w-md flex-col items-center rounded-xl border-2 border-dashed border-primary bg-card px-10 py-12 text-center shadow-overlay">
        <div className="mb-4 flex h-12 w-12 items-center justify-center rounded-full bg-accent text-accent-foreground">
          <Upload className="h-6 w-6" />
        </div>
        <p className="text-lg font-semibold">{t("drop.overlay_title")}</p>
        <p className="mt-1 text-sm text-muted-foreground">
          {t("drop.overlay_desc_inbox")}
        </p>
      </div>
    </div>
  );
}
