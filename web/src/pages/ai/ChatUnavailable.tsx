import { Bot, PlugZap } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { Spinner } from "../../components/ui/Spinner";
import type { ModelManager } from "../../core/ai/models";
import { DEFAULT_ACTIVE_MODEL } from "../../core/stores/aiStore";
import { ROUTES } from "../../core/app/routes";
import type { Availability } from "./useChatAvailability";

export const RECOMMENDED_MODEL = DEFAULT_ACTIVE_MODEL;

function DownloadButton({ manager }: { manager: ModelManager }) {
  const { t } = useTranslation();
  const state = useStore(manager, (s) => s.dlStates[RECOMMENDED_MODEL]);
  const pulling = state?.phase === "pulling";
  return (
    <Button
      loading={pulling}
      onClick={() => void manager.getState().handleDownload(RECOMMENDED_MODEL)}
    >
      {!pulling
        ? t("ai_chat.download_recommended")
        : state.progress === undefined
          ? t("ai_chat.download_starting")
          : t("ai_chat.download_progress", { pct: state.progress })}
    </Button>
  );
}

// What the page shows while the chat cannot answer.
export function ChatUnavailable({
  availability,
  manager,
  onRetry,
}: {
  availability: Exclude<Availability, "ready">;
  manager: ModelManager;
  onRetry: () => void;
}) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const error = useStore(manager, (s) => s.dlStates[RECOMMENDED_MODEL]);
  if (availability === "checking")
    return (
      <div
        role="status"
        className="flex items-center justify-center gap-2 py-16 text-sm text-muted-foreground"
      >
        <Spinner />
        {t("ai_chat.checking")}
      </div>
    );
  const settings = (
    <Button variant="ghost" onClick={() => navigate(ROUTES.settings)}>
      {t("ai_chat.go_to_settings")}
    </Button>
  );
  const retry = (
    <Button variant="secondary" onClick={onRetry}>
      {t("common.retry")}
    </Button>
  );
  if (availability === "not-running")
    return (
      <EmptyState
        level={1}
        icon={PlugZap}
        title={t("ai_chat.not_running_title")}
        description={t("ai_chat.not_running_desc")}
        actions={
          <>
            {retry}
            {settings}
          </>
        }
      />
    );
  return (
    <div className="space-y-3">
      <EmptyState
        level={1}
        icon={Bot}
        title={t("ai_chat.no_model_title")}
        description={t("ai_chat.no_model_desc")}
        actions={
          <>
            <DownloadButton manager={manager} />
            {retry}
            {settings}
          </>
        }
      />
      {error?.phase === "error" && (
        <p role="alert" className="text-center text-sm text-danger">
          {error.message}
        </p>
      )}
    </div>
  );
}
