import { useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useRef, useState } from "react";
import type { ChatAnswer } from "../../core/ai/chatAnswer";
import { EMBEDDING_MODEL, modelNamesMatch } from "../../core/ai/models";
import { refresh } from "../../core/app/changes";
import { queryKeys } from "../../core/app/queries";
import { aiApi, chatApi } from "../../core/bridge/api";
import { errorText } from "../../core/bridge/errors";
import type { Archive, ChatConversation } from "../../core/bridge/types";
import {
  retrieveChatSources,
  streamChatAnswer,
} from "../../core/processing/engine";
import { appStore } from "../../core/stores/appStore";
import {
  answerQuestion,
  scopeOf,
  shownFromStored,
  storeExchange,
  type ShownMessage,
} from "./chatExchange";
import { cleanAnswer } from "./chatSources";
import type { Streaming } from "./ChatMessages";

const log = (...parts: unknown[]) => console.error(...parts);

// Shows the latest raw answer cleaned, at most once per frame.
function useFramedText(
  setStreaming: (update: (s: Streaming | null) => Streaming | null) => void,
) {
  const latest = useRef("");
  const frame = useRef<number | null>(null);
  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    },
    [],
  );
  const show = useCallback(
    (raw: string) => {
      latest.current = raw;
      if (frame.current !== null) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = null;
        const content = cleanAnswer(latest.current);
        setStreaming((s) => (s ? { ...s, content } : s));
      });
    },
    [setStreaming],
  );
  const cancel = useCallback(() => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
  }, []);
  return { show, cancel };
}

export interface ChatSessionOptions {
  installed: string[];
  model: string;
  archives: () => readonly Archive[];
  focusInput: () => void;
}

// The conversation on screen: its messages, the answer being streamed, the
// scope, the ephemeral mode, and the store it is kept in.
export function useChatSession(options: ChatSessionOptions) {
  const client = useQueryClient();
  const [activeId, setActiveId] = useState<string | null>(null);
  const [messages, setMessages] = useState<ShownMessage[]>([]);
  const [scope, setScope] = useState<string | null>(null);
  const [ephemeral, setEphemeralFlag] = useState(false);
  const [retrieving, setRetrieving] = useState(false);
  const [streaming, setStreaming] = useState<Streaming | null>(null);
  const answer = useRef<ChatAnswer | null>(null);
  const loading = useRef<string | null>(null);
  const framed = useFramedText(setStreaming);
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const busy = retrieving || streaming !== null;

  const refreshList = () => refresh(client, [queryKeys.chatConversations()]);

  const newChat = (scopeArchiveId: string | null = null) => {
    loading.current = null;
    setActiveId(null);
    setMessages([]);
    setScope(scopeArchiveId);
    setEphemeralFlag(false);
    optionsRef.current.focusInput();
  };

  const choose = (conversation: ChatConversation) => {
    loading.current = conversation.id;
    setActiveId(conversation.id);
    setEphemeralFlag(false);
    setScope(
      conversation.scopeKind === "archives"
        ? (conversation.scopeArchiveIds[0] ?? null)
        : null,
    );
    setMessages([]);
    chatApi.listMessages(conversation.id).then(
      (stored) => {
        if (loading.current !== conversation.id) return;
        setMessages(stored.map(shownFromStored));
      },
      () => undefined,
    );
  };

  const setEphemeral = (on: boolean) => {
    setEphemeralFlag(on);
    if (on) {
      loading.current = null;
      setActiveId(null);
      setMessages([]);
    }
  };

  const chooseScope = (archiveId: string | null) => {
    setScope(archiveId);
    if (!activeId) return;
    const next = scopeOf(archiveId);
    chatApi
      .updateScope(activeId, next.kind, next.archiveIds)
      .then(refreshList)
      .catch((error) => log("[AI] scope update failed:", errorText(error)));
  };

  const send = async (text: string) => {
    const question = text.trim();
    if (question === "" || busy) return;
    const { installed, model } = optionsRef.current;
    const userMessage: ShownMessage = {
      id: crypto.randomUUID(),
      role: "user",
      content: question,
      createdAt: new Date().toISOString(),
    };
    const shown = messages;
    setMessages((list) => [...list, userMessage]);
    setRetrieving(true);
    const { storageRoot, sidecarPort } = appStore.getState();
    const reply = await answerQuestion(
      { text: question, shown, scopeArchiveId: scope, model },
      {
        retrieve: (q, scopeArchiveId) =>
          retrieveChatSources({
            query: q,
            limit: 10,
            storageRoot,
            sidecarPort,
            bgeInstalled: modelNamesMatch(installed, EMBEDDING_MODEL),
            archiveId: scopeArchiveId ?? undefined,
            priority: "high",
            label: "chat-vector-search",
          }),
        stream: streamChatAnswer,
        archives: optionsRef.current.archives,
        now: () => new Date().toISOString(),
        newId: () => crypto.randomUUID(),
        log,
      },
      {
        onSources: (sourceDocs) => {
          setRetrieving(false);
          setStreaming({ content: "", sourceDocs });
        },
        onRaw: framed.show,
        onStream: (handle) => (answer.current = handle),
      },
    );
    framed.cancel();
    answer.current = null;
    setMessages((list) => [...list, reply]);
    setStreaming(null);
    try {
      const id = await storeExchange(chatApi, {
        ephemeral,
        conversationId: activeId,
        question,
        answer: reply,
        scopeArchiveId: scope,
        model,
      });
      if (id && id !== activeId) {
        loading.current = id;
        setActiveId(id);
      }
      if (id) await refreshList();
    } catch (error) {
      log("[AI] storing the exchange failed:", errorText(error));
    }
    optionsRef.current.focusInput();
  };

  // A stop while documents are still retrieved asks the program all the same;
  // the answer that follows clears that request when it starts.
  const stop = () => {
    if (answer.current) answer.current.stop();
    else
      aiApi
        .abortChat()
        .catch((error) => log("[AI] stop failed:", errorText(error)));
  };

  const rename = (title: string) => {
    if (!activeId) return;
    chatApi
      .rename(activeId, title)
      .then(refreshList)
      .catch(() => undefined);
  };

  const remove = (conversation: ChatConversation) => {
    chatApi
      .delete(conversation.id)
      .then(refreshList)
      .catch(() => undefined);
    if (conversation.id === activeId) newChat();
  };

  return {
    activeId,
    messages,
    scope,
    ephemeral,
    retrieving,
    streaming,
    busy,
    newChat,
    choose,
    setEphemeral,
    chooseScope,
    send,
    stop,
    rename,
    remove,
  };
}
