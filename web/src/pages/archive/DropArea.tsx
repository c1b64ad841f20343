import { Upload } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { listen } from "../../core/bridge/commands";
import { DRAG_EVENTS, type DragPayload } from "../../core/processing/intake";

// Where files dragged onto the window land while this archive is shown.
export function DropArea({
  enabled,
  onDrop,
  onBrowse,
}: {
  enabled: boolean;
  onDrop: (paths: string[]) => void;
  onBrowse: () => void;
}) {
  const { t } = useTranslation();
  const [over, setOver] = useState(false);
  const latest = useRef({ enabled, onDrop });
  latest.current = { enabled, onDrop };

  useEffect(() => {
    const stops = [
      listen(DRAG_EVENTS.enter, () => setOver(true)),
      listen(DRAG_EVENTS.over, () => setOver(true)),
      listen(DRAG_EVENTS.leave, () => setOver(false)),
      listen<DragPayload>(DRAG_EVENTS.drop, (event) => {
        setOver(false);
        const paths = event.payload?.paths ?? [];
        if (latest.current.enabled && paths.length > 0)
          latest.current.onDrop(paths);
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);

  return (
    <div
      data-testid="drop-area"
      className={cn(
        "flex flex-col items-center gap-2 rounded-lg border-2 border-dashed px-6 py-6 text-center transition-colors",
        over && enabled
          ? "border-primary bg-accent/50"
          : "border-border bg-card",
        !enabled && "opacity-60",
      )}
    >
      <Upload className="h-5 w-5 text-muted-foreground" />
      {!enabled ? (
        <p className="text-sm text-muted-foreground">
          {t("dropzone.no_storage")}
        </p>
      ) : over ? (
        <p className="text-sm font-medium">{t("dropzone.release")}</p>
      ) : (
        <>
          <p className="text-sm font-medium">{t("dropzone.drop_prompt")}</p>
          <p className="text-xs text-muted-foreground">
            {t("dropzone.formats")}
          </p>
          <Button variant="secondary" size="sm" onClick={onBrowse}>
            {t("dropzone.browse")}
          </Button>
        </>
      )}
    </div>
  );
}
