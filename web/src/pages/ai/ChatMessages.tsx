import {
  AlertTriangle,
  Bot,
  Check,
  ListTodo,
  Mail,
  MessagesSquare,
} from "lucide-react";
import { memo, useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { Markdown } from "../../components/Markdown";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { EmptyState } from "../../components/ui/EmptyState";
import { Spinner } from "../../components/ui/Spinner";
import type { ProposedAction } from "./chatActions";
import type { ShownMessage } from "./chatExchange";
import type { ChatSource } from "./chatSources";
import { SourceChip } from "./SourceChip";

export const actionKey = (messageId: string, action: ProposedAction) =>
  `${messageId}:${action.kind}`;

function Bubble({
  role,
  children,
}: {
  role: "user" | "assistant";
  children: React.ReactNode;
}) {
  return (
    <div
      className={cn("flex", role === "user" ? "justify-end" : "justify-start")}
    >
      <div
        data-role={role}
        className={cn(
          "max-w-[85%] rounded-lg px-3.5 py-2.5 text-sm",
          role === "user"
            ? "bg-primary text-primary-foreground"
            : "border border-border bg-card shadow-card",
        )}
      >
        {children}
      </div>
    </div>
  );
}

function AnswerText({ text, streaming }: { text: string; streaming: boolean }) {
  const { t } = useTranslation();
  if (text === "")
    return (
      <span className="flex items-center gap-2 text-muted-foreground">
        <Spinner />
        {t("ai_chat.thinking")}
      </span>
    );
  return (
    <Markdown
      text={text}
      data-testid="answer-text"
      after={
        streaming && (
          <span
            aria-hidden
            className="inline-block h-4 w-1.5 translate-y-0.5 animate-pulse bg-foreground/60"
          />
        )
      }
    />
  );
}

// Said with the answer, in the list's live region, so that a listener hears
// that the text stops where the model server failed.
function CutShort({ failure }: { failure: string }) {
  const { t } = useTranslation();
  return (
    <p
      className="mt-2 flex items-start gap-1.5 text-xs text-danger"
      data-testid="answer-cut-short"
    >
      <AlertTriangle className="mt-px h-3.5 w-3.5 shrink-0" aria-hidden />
      <span className="min-w-0 break-words">
        {t("ai_chat.cut_short", { error: failure })}
      </span>
    </p>
  );
}

function Sources({ sources }: { sources: ChatSource[] | undefined }) {
  const { t } = useTranslation();
  if (!sources || sources.length === 0)
    return (
      <p className="mt-2 text-xs text-muted-foreground">
        {t("ai_chat.no_document_sources")}
      </p>
    );
  return (
    <div className="mt-3">
      <p className="mb-1.5 text-xs font-medium text-muted-foreground">
        {t("ai_chat.sources")}
      </p>
      <ul className="flex flex-wrap gap-1.5">
        {sources.map((source) => (
          <SourceChip key={source.sourceId} source={source} />
        ))}
      </ul>
    </div>
  );
}

function Actions({
  message,
  done,
  onAction,
}: {
  message: ShownMessage;
  done: ReadonlySet<string>;
  onAction: (message: ShownMessage, action: ProposedAction) => void;
}) {
  const { t } = useTranslation();
  if (!message.actions) return null;
  return (
    <div className="mt-3 flex flex-wrap gap-2">
      {message.actions.map((action) => {
        const isDone = done.has(actionKey(message.id, action));
        const Icon = isDone
          ? Check
          : action.kind === "create_task"
            ? ListTodo
            : Mail;
        return (
          <Button
            key={action.kind}
            variant="secondary"
            size="xs"
            disabled={isDone}
            onClick={() => onAction(message, action)}
          >
            <Icon className="h-3.5 w-3.5" />
            {isDone
              ? t("ai_chat.action_done")
              : action.kind === "create_task"
                ? t("ai_chat.action_create_task")
                : t("ai_chat.action_update_field", { field: action.fieldKey })}
          </Button>
        );
      })}
    </div>
  );
}

// The finished messages do not change while an answer streams below them.
const FinishedMessages = memo(function FinishedMessages({
  messages,
  done,
  onAction,
}: {
  messages: ShownMessage[];
  done: ReadonlySet<string>;
  onAction: (message: ShownMessage, action: ProposedAction) => void;
}) {
  return (
    <>
      {messages.map((message) => (
        <Bubble key={message.id} role={message.role}>
          {message.role === "user" ? (
            <p className="whitespace-pre-wrap break-words">{message.content}</p>
          ) : (
            <>
              <AnswerText text={message.content} streaming={false} />
              {message.cutShort !== undefined && (
                <CutShort failure={message.cutShort} />
              )}
              <Sources sources={message.sourceDocs} />
              <Actions message={message} done={done} onAction={onAction} />
            </>
          )}
        </Bubble>
      ))}
    </>
  );
});

export interface Streaming {
  content: string;
  sourceDocs: ChatSource[];
}

// The conversation, scrolled to its end as it grows.
export function ChatMessages({
  messages,
  streaming,
  retrieving,
  done,
  onAction,
}: {
  messages: ShownMessage[];
  streaming: Streaming | null;
  retrieving: boolean;
  done: ReadonlySet<string>;
  onAction: (message: ShownMessage, action: ProposedAction) => void;
}) {
  const { t } = useTranslation();
  const scroller = useRef<HTMLDivElement>(null);
  // Only the list's own scroller moves, not the page around it.
  useEffect(() => {
    const box = scroller.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [messages.length, streaming?.content.length, retrieving]);

  const empty = messages.length === 0 && !streaming && !retrieving;
  return (
    <div ref={scroller} className="min-h-[12rem] flex-1 overflow-y-auto pr-1">
      {empty ? (
        <EmptyState
          icon={MessagesSquare}
          title={t("ai_chat.empty_title")}
          description={t("ai_chat.empty_desc")}
          className="border-none"
        />
      ) : (
        <div
          className="space-y-4"
          aria-live="polite"
          data-testid="chat-messages"
        >
          <FinishedMessages
            messages={messages}
            done={done}
            onAction={onAction}
          />
          {retrieving && (
            <div className="flex items-center gap-2 text-sm text-muted-foreground">
              <Bot className="h-4 w-4" />
              <Spinner />
              {t("ai_chat.searching_docs")}
            </div>
          )}
          {streaming && (
            <Bubble role="assistant">
              <div data-testid="streaming-answer">
                <AnswerText text={streaming.content} streaming />
              </div>
            </Bubble>
          )}
        </div>
      )}
    </div>
  );
}
