import { useQuery, useQueryClient } from "@tanstack/react-query";
import { AlertTriangle } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { Button } from "../../components/ui/Button";
import {
  DialogBody,
  DialogFooter,
  DialogHeader,
  Modal,
} from "../../components/ui/Modal";
import { EMBEDDING_MODEL, modelNamesMatch } from "../../core/ai/models";
import { sharedChanges } from "../../core/app/changes";
import { sharedQueries } from "../../core/app/queries";
import { ROUTES, type NavigationState } from "../../core/app/routes";
import { logActivity, settingsApi } from "../../core/bridge/api";
import { errorMessage, errorText } from "../../core/bridge/errors";
import type { ChatConversation } from "../../core/bridge/types";
import { createLiveModelManager } from "../../core/processing/engine";
import { aiStore } from "../../core/stores/aiStore";
import { appStore } from "../../core/stores/appStore";
import { pushToast } from "../../core/stores/toastStore";
import { ActionDialog, type ConfirmedTask } from "./ActionDialog";
import type { ProposedAction } from "./chatActions";
import { runAction } from "./chatActionRun";
import type { ShownMessage } from "./chatExchange";
import { ChatComposer } from "./ChatComposer";
import { ChatHeader } from "./ChatHeader";
import { actionKey, ChatMessages } from "./ChatMessages";
import { chatModels, modelToUse, scopeMenuArchives } from "./chatModels";
import { ChatUnavailable, RECOMMENDED_MODEL } from "./ChatUnavailable";
import { ConversationList } from "./ConversationList";
import { useChatAvailability } from "./useChatAvailability";
import { useChatSession } from "./useChatSession";

function Warning({ children }: { children: React.ReactNode }) {
  return (
    <div
      role="status"
      className="flex flex-wrap items-center gap-2 rounded-md border border-warning/40 bg-warning-muted px-3 py-2 text-xs text-warning-muted-foreground"
    >
      <AlertTriangle className="h-4 w-4 shrink-0" />
      {children}
    </div>
  );
}

function DeleteDialog({
  onCancel,
  onDelete,
}: {
  onCancel: () => void;
  onDelete: () => void;
}) {
  const { t } = useTranslation();
  return (
    <Modal open onClose={onCancel} size="sm" labelledBy="delete-conversation">
      <DialogHeader
        id="delete-conversation"
        title={t("ai_chat.delete_conversation_title")}
      />
      <DialogBody>
        <p className="text-sm text-muted-foreground">
          {t("ai_chat.delete_conversation_body")}
        </p>
      </DialogBody>
      <DialogFooter>
        <Button variant="ghost" onClick={onCancel} data-autofocus>
          {t("common.cancel")}
        </Button>
        <Button variant="destructive" onClick={onDelete}>
          {t("common.delete")}
        </Button>
      </DialogFooter>
    </Modal>
  );
}

interface Confirming {
  message: ShownMessage;
  action: ProposedAction;
}

export function AiChatPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const location = useLocation();
  const client = useQueryClient();
  const activeModel = useStore(aiStore, (s) => s.activeModel);
  const recentIds = useStore(appStore, (s) => s.recentArchiveIds);
  const archives = useQuery(sharedQueries.archives());
  const conversations = useQuery(sharedQueries.chatConversations());
  const input = useRef<HTMLTextAreaElement>(null);
  const [busyFlag, setBusyFlag] = useState(false);
  const { availability, installed, check } = useChatAvailability(busyFlag);
  const [manager] = useState(() =>
    createLiveModelManager({
      unreachable: () => t("settings.dl_err_no_ollama"),
      failed: (msg) => t("settings.dl_err_generic", { msg }),
    }),
  );
  const recommended = useStore(
    manager,
    (s) => s.dlStates[RECOMMENDED_MODEL]?.phase,
  );
  const model = modelToUse(activeModel, installed);
  const archiveList = useMemo(() => archives.data ?? [], [archives.data]);
  const session = useChatSession({
    installed,
    model,
    archives: () => archiveList,
    focusInput: () => input.current?.focus(),
  });
  useEffect(() => setBusyFlag(session.busy), [session.busy]);
  const [deleting, setDeleting] = useState<ChatConversation | null>(null);
  const [confirming, setConfirming] = useState<Confirming | null>(null);
  const [actionBusy, setActionBusy] = useState(false);
  const [done, setDone] = useState<ReadonlySet<string>>(new Set());

  const askToConfirm = useCallback(
    (message: ShownMessage, action: ProposedAction) =>
      setConfirming({ message, action }),
    [],
  );

  useEffect(() => {
    if (recommended === "done") void check();
  }, [recommended, check]);

  // Arriving from an archive's "Ask AI": a new chat about that archive.
  useEffect(() => {
    const scopeArchiveId = (location.state as NavigationState | null)
      ?.scopeArchiveId;
    if (!scopeArchiveId) return;
    session.newChat(scopeArchiveId);
    navigate(location.pathname, { replace: true, state: null });
    // Only for the state that brought the page here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [location.key]);

  if (availability !== "ready")
    return (
      <div className="mx-auto max-w-2xl pt-8" data-testid="ai-chat-page">
        <ChatUnavailable
          availability={availability}
          manager={manager}
          onRetry={() => void check()}
        />
      </div>
    );

  const active = conversations.data?.find((c) => c.id === session.activeId);
  const scopeArchive = archiveList.find((a) => a.id === session.scope);
  const menuModels = chatModels(installed);

  const chooseModel = (name: string) => {
    aiStore.getState().setActiveModel(name);
    settingsApi
      .update("active_model", name)
      .catch((error) =>
        console.error("[AI] failed to persist active_model:", errorText(error)),
      );
  };

  const rename = (title: string) => {
    const next = title.trim();
    if (next !== "" && next !== active?.title) session.rename(next);
  };

  const confirm = async (confirmed: ConfirmedTask) => {
    if (!confirming) return;
    setActionBusy(true);
    try {
      await runAction(confirming.action, confirmed, {
        changes: sharedChanges(client),
        client,
        archives: () => archiveList,
        logActivity,
      });
      setDone((set) =>
        new Set(set).add(actionKey(confirming.message.id, confirming.action)),
      );
      pushToast({
        message:
          confirming.action.kind === "create_task"
            ? t("ai_chat.action_task_created")
            : t("ai_chat.action_field_updated"),
      });
      setConfirming(null);
    } catch (error) {
      pushToast({
        message: t("ai_chat.action_failed"),
        detail: errorMessage(error),
        variant: "error",
      });
    } finally {
      setActionBusy(false);
    }
  };

  return (
    <div
      className="mx-auto flex h-full max-w-6xl flex-col gap-3 md:flex-row"
      data-testid="ai-chat-page"
    >
      <ConversationList
        conversations={conversations}
        activeId={session.activeId}
        onNew={() => session.newChat()}
        onChoose={session.choose}
        onDelete={setDeleting}
      />
      <section className="flex min-h-0 min-w-0 flex-1 flex-col gap-3">
        <ChatHeader
          title={active?.title || t("ai_chat.new_chat")}
          canRename={Boolean(active)}
          onRename={rename}
          models={menuModels}
          model={model}
          modelsDisabled={session.busy || menuModels.length === 0}
          onModel={chooseModel}
          scopeArchives={scopeMenuArchives(archiveList, recentIds)}
          scope={scopeArchive}
          onScope={session.chooseScope}
          ephemeral={session.ephemeral}
          onEphemeral={session.setEphemeral}
        />
        {!modelNamesMatch(installed, EMBEDDING_MODEL) && (
          <Warning>
            {t("ai_chat.vector_unavailable")}
            <Button
              variant="secondary"
              size="xs"
              onClick={() => navigate(ROUTES.settings)}
            >
              {t("ai_chat.vector_unavailable_action")}
            </Button>
          </Warning>
        )}
        {!installed.includes(activeModel) && model !== activeModel && (
          <Warning>
            {t("ai_chat.model_fallback", { active: activeModel, model })}
          </Warning>
        )}
        <ChatMessages
          messages={session.messages}
          streaming={session.streaming}
          retrieving={session.retrieving}
          done={done}
          onAction={askToConfirm}
        />
        <ChatComposer
          ref={input}
          busy={session.busy}
          onSend={(text) => void session.send(text)}
          onStop={session.stop}
        />
        <p className="text-center text-xs text-muted-foreground">
          {session.ephemeral
            ? t("ai_chat.ephemeral_footer")
            : t("ai_chat.footer_note", { model })}
        </p>
      </section>
      {deleting && (
        <DeleteDialog
          onCancel={() => setDeleting(null)}
          onDelete={() => {
            session.remove(deleting);
            setDeleting(null);
          }}
        />
      )}
      {confirming && (
        <ActionDialog
          action={confirming.action}
          busy={actionBusy}
          onCancel={() => setConfirming(null)}
          onConfirm={(confirmed) => void confirm(confirmed)}
        />
      )}
    </div>
  );
}
