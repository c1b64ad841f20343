import { Download, Trash2, X } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { Input } from "../../components/ui/Input";
import { Spinner } from "../../components/ui/Spinner";
import { StatusDot } from "../../components/ui/StatusDot";
import {
  EMBEDDING_MODEL,
  modelNamesMatch,
  selectedOllamaUrl,
  type DownloadState,
  type ModelManager,
} from "../../core/ai/models";
import { platformName } from "../../core/app/format";
import { createLiveModelManager } from "../../core/processing/engine";
import { aiStore } from "../../core/stores/aiStore";
import { appStore } from "../../core/stores/appStore";
import {
  chatModelCards,
  embeddingModelCard,
  type ModelCard,
} from "./modelCards";
import { Card, ChoiceButtons, SectionFrame } from "./parts";

function PullBar({ progress }: { progress?: number }) {
  return (
    <div className="h-1.5 w-full overflow-hidden rounded-full bg-muted">
      {progress === undefined ? (
        <div className="h-full w-1/4 rounded-full bg-primary animate-slide" />
      ) : (
        <div
          className="h-full rounded-full bg-primary transition-[width] duration-300"
          style={{ width: `${progress}%` }}
        />
      )}
    </div>
  );
}

function ModelRow({
  model,
  manager,
  selectable,
}: {
  model: ModelCard;
  manager: ModelManager;
  selectable: boolean;
}) {
  const { t } = useTranslation();
  const downloaded = useStore(manager, (s) => s.downloaded);
  const download: DownloadState = useStore(
    manager,
    (s) => s.dlStates[model.id] ?? { phase: "idle" },
  );
  const deleting = useStore(manager, (s) => s.deletingModel === model.id);
  const activeModel = useStore(aiStore, (s) => s.activeModel);
  const installed = modelNamesMatch(downloaded, model.id);
  const active = installed && activeModel === model.id;
  const pulling = download.phase === "pulling";
  const hardware =
    platformName() === "mac"
      ? t("settings.hw_ram", { ram: model.ramGB })
      : t("settings.hw_ram_or_vram", { ram: model.ramGB, vram: model.vramGB });
  const state = manager.getState();
  return (
    <div
      className="rounded-lg border border-border bg-background p-3"
      data-model={model.id}
      data-state={download.phase}
    >
      <div className="flex items-start gap-3">
        {selectable && (
          <button
            type="button"
            role="radio"
            aria-checked={active}
            aria-label={model.label}
            disabled={!installed}
            title={
              installed
                ? t("settings.model_set_active")
                : t("settings.model_download_first")
            }
            onClick={() => void state.handleSelectModel(model.id)}
            className={cn(
              "mt-0.5 flex h-4 w-4 shrink-0 items-center justify-center rounded-full border focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40",
              active ? "border-primary" : "border-border",
              !installed && "cursor-not-allowed opacity-50",
            )}
          >
            {active && <span className="h-2 w-2 rounded-full bg-primary" />}
          </button>
        )}
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-2">
            <span className="text-sm font-medium">{model.label}</span>
            {!selectable && (
              <Badge variant="info">{t("settings.required_badge")}</Badge>
            )}
            {active && (
              <Badge variant="primary">{t("settings.active_badge")}</Badge>
            )}
            {installed && !active && (
              <Badge variant="success">{t("settings.downloaded_badge")}</Badge>
            )}
            {pulling && (
              <Badge variant="neutral">
                <Spinner className="h-3 w-3" />
                {download.progress === undefined
                  ? t("settings.downloading")
                  : `${download.progress}%`}
              </Badge>
            )}
          </div>
          {model.descKey && (
            <p className="mt-0.5 text-xs text-muted-foreground">
              {t(model.descKey)}
            </p>
          )}
          <p className="mt-0.5 text-[11px] text-muted-foreground">
            {model.sizeGB} GB · {hardware}
          </p>
        </div>
        <div className="flex shrink-0 items-center gap-1.5">
          {pulling ? (
            <Button
              variant="ghost"
              size="xs"
              onClick={() => state.handleCancelDownload(model.id)}
              title={t("settings.cancel_download")}
            >
              <X className="h-3.5 w-3.5" />
              {t("common.cancel")}
            </Button>
          ) : (
            <>
              <Button
                variant="secondary"
                size="xs"
                aria-label={t(
                  download.phase === "error"
                    ? "onboarding.retry_named"
                    : installed || download.phase === "done"
                      ? "settings.re_download_named"
                      : "onboarding.download_named",
                  { name: model.label },
                )}
                onClick={() => void state.handleDownload(model.id)}
              >
                <Download className="h-3.5 w-3.5" />
                {download.phase === "error"
                  ? t("common.retry")
                  : installed || download.phase === "done"
                    ? t("settings.re_download")
                    : t("onboarding.download")}
              </Button>
              {installed && (
                <Button
                  variant="ghost"
                  size="xs"
                  loading={deleting}
                  aria-label={t("settings.model_delete_named", {
                    name: model.label,
                  })}
                  onClick={() => void state.handleDeleteModel(model.id)}
                >
                  <Trash2 className="h-3.5 w-3.5" />
                  {t("settings.model_delete")}
                </Button>
              )}
            </>
          )}
        </div>
      </div>
      {pulling && (
        <div className="mt-2 flex items-center gap-3">
          <PullBar progress={download.progress} />
          <span className="w-20 shrink-0 text-right text-[11px] tabular-nums text-muted-foreground">
            {download.progress === undefined
              ? t("settings.preparing")
              : `${download.progress}%`}
          </span>
        </div>
      )}
      {download.phase === "error" && (
        <p role="alert" className="mt-2 break-words text-xs text-danger">
          {download.message}
        </p>
      )}
    </div>
  );
}

function Capability({
  title,
  on,
  onText,
  offText,
  action,
}: {
  title: string;
  on: boolean;
  onText: string;
  offText: string;
  action?: React.ReactNode;
}) {
  return (
    <div className="flex items-start gap-3">
      <StatusDot tone={on ? "success" : "warning"} className="mt-1.5" />
      <div className="min-w-0 flex-1">
        <p className="text-sm font-medium">{title}</p>
        <p className="text-xs text-muted-foreground">{on ? onText : offText}</p>
      </div>
      {!on && action}
    </div>
  );
}

function Endpoint({ manager }: { manager: ModelManager }) {
  const { t } = useTranslation();
  const mode = useStore(manager, (s) => s.ollamaMode);
  const custom = useStore(manager, (s) => s.customOllamaUrl);
  const local = useStore(manager, (s) => s.localOllamaUrl);
  const saving = useStore(manager, (s) => s.ollamaRuntimeSaving);
  const error = useStore(manager, (s) => s.ollamaRuntimeError);
  const base = useStore(appStore, (s) => s.ollamaBaseUrl);
  const selected = selectedOllamaUrl(
    { ollamaMode: mode, customOllamaUrl: custom, localOllamaUrl: local },
    base,
  );
  const state = manager.getState();
  return (
    <Card
      title={t("settings.ollama_runtime")}
      description={t("settings.ollama_runtime_desc")}
    >
      <div className="flex flex-col gap-3">
        <ChoiceButtons
          label={t("settings.ollama_runtime")}
          options={[
            {
              value: "bundled" as const,
              label: t("settings.ollama_mode_bundled"),
            },
            {
              value: "custom" as const,
              label: t("settings.ollama_mode_custom"),
            },
          ]}
          value={mode}
          onChoose={state.setOllamaMode}
        />
        <p className="text-xs text-muted-foreground">
          {mode === "custom"
            ? t("settings.ollama_mode_custom_desc")
            : t("settings.ollama_mode_bundled_desc")}
        </p>
        {mode === "custom" && (
          <div className="flex flex-col gap-1.5">
            <label htmlFor="ollama-url" className="text-xs font-medium">
              {t("settings.ollama_custom_url")}
            </label>
            <Input
              id="ollama-url"
              className="font-mono"
              placeholder="http://192.168.1.20:11434"
              value={custom}
              onChange={(e) => state.setCustomOllamaUrl(e.target.value)}
            />
            <p className="text-xs text-warning-muted-foreground">
              {t("settings.ollama_custom_warning")}
            </p>
            <p className="text-xs text-muted-foreground">
              {t("settings.ollama_custom_downloads")}
            </p>
          </div>
        )}
        <div className="flex flex-wrap items-center gap-3">
          <span className="text-xs text-muted-foreground">
            {t("settings.ollama_current_url")}{" "}
            <code
              data-testid="current-endpoint"
              className="font-mono text-foreground"
            >
              {selected || t("settings.not_configured")}
            </code>
          </span>
          <Button
            className="ml-auto"
            disabled={!selected}
            loading={saving}
            onClick={() => void state.handleSaveOllamaRuntime()}
          >
            {t("settings.save_and_test")}
          </Button>
        </div>
        {error && (
          <p role="alert" className="break-words text-xs text-danger">
            {error}
          </p>
        )}
      </div>
    </Card>
  );
}

export function LocalAiSection() {
  const { t } = useTranslation();
  const [manager] = useState(() =>
    createLiveModelManager({
      unreachable: () => t("settings.dl_err_no_ollama"),
      failed: (msg) => t("settings.dl_err_generic", { msg }),
    }),
  );
  const [loaded, setLoaded] = useState(false);
  const downloaded = useStore(manager, (s) => s.downloaded);
  const embedPulling = useStore(
    manager,
    (s) => s.dlStates[EMBEDDING_MODEL]?.phase === "pulling",
  );

  useEffect(() => {
    const state = manager.getState();
    void Promise.all([state.refreshDownloaded(), state.loadEndpoint()]).then(
      () => setLoaded(true),
    );
    const onFocus = () => void manager.getState().refreshDownloaded();
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [manager]);

  const anyChat = chatModelCards.some((m) => modelNamesMatch(downloaded, m.id));
  const semantic = modelNamesMatch(downloaded, EMBEDDING_MODEL);
  return (
    <SectionFrame
      id="local_ai"
      title={t("settings.local_ai")}
      description={t("settings.local_ai_desc")}
      ready={loaded}
    >
      <Card>
        <div className="flex flex-col gap-3">
          <Capability
            title={t("settings.cap_ai_assistant")}
            on={anyChat}
            onText={t("settings.cap_ai_ready")}
            offText={t("settings.cap_ai_off")}
          />
          <Capability
            title={t("settings.cap_semantic")}
            on={semantic}
            onText={t("settings.cap_semantic_ready")}
            offText={t("settings.cap_semantic_off")}
            action={
              <Button
                size="xs"
                variant="secondary"
                disabled={embedPulling}
                onClick={() =>
                  void manager.getState().handleDownload(EMBEDDING_MODEL)
                }
              >
                {t("settings.cap_enable")}
              </Button>
            }
          />
        </div>
      </Card>
      <Endpoint manager={manager} />
      <Card
        title={t("settings.chat_models")}
        description={t("settings.ai_models_desc")}
      >
        <div
          role="radiogroup"
          aria-label={t("settings.chat_models")}
          className="flex flex-col gap-2"
        >
          {chatModelCards.map((model) => (
            <ModelRow
              key={model.id}
              model={model}
              manager={manager}
              selectable
            />
          ))}
        </div>
      </Card>
      <Card
        title={t("settings.embedding_models")}
        description={t("settings.embedding_desc")}
      >
        <ModelRow
          model={embeddingModelCard}
          manager={manager}
          selectable={false}
        />
        <p className="mt-2 text-xs text-muted-foreground">
          {t("settings.ollama_note")}
        </p>
      </Card>
    </SectionFrame>
  );
}
