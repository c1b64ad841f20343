import type { UseQueryResult } from "@tanstack/react-query";
import { MessageSquarePlus, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { QueryFailure } from "../../components/QueryFailure";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { Skeleton } from "../../components/ui/Skeleton";
import type { ChatConversation } from "../../core/bridge/types";

export function ConversationList({
  conversations,
  activeId,
  onNew,
  onChoose,
  onDelete,
}: {
  conversations: UseQueryResult<ChatConversation[]>;
  activeId: string | null;
  onNew: () => void;
  onChoose: (conversation: ChatConversation) => void;
  onDelete: (conversation: ChatConversation) => void;
}) {
  const { t } = useTranslation();
  return (
    <nav
      aria-label={t("ai_chat.conversations")}
      className="flex min-h-0 flex-col gap-2 border-b border-border pb-3 md:w-60 md:shrink-0 md:border-b-0 md:border-r md:pb-0 md:pr-3"
    >
      <Button variant="secondary" onClick={onNew} className="justify-start">
        <MessageSquarePlus className="h-4 w-4" />
        {t("ai_chat.new_chat")}
      </Button>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {conversations.isPending ? (
          <div className="space-y-2 pt-1">
            {[0, 1, 2].map((i) => (
              <Skeleton key={i} className="h-8 w-full" />
            ))}
          </div>
        ) : conversations.isError ? (
          <QueryFailure
            error={conversations.error}
            onRetry={() => void conversations.refetch()}
          />
        ) : conversations.data.length === 0 ? (
          <p className="px-2 py-3 text-xs text-muted-foreground">
            {t("ai_chat.no_conversations")}
          </p>
        ) : (
          <ul className="space-y-0.5">
            {conversations.data.map((c) => (
              <li key={c.id} className="group flex items-center gap-1">
                <button
                  type="button"
                  onClick={() => onChoose(c)}
                  aria-current={c.id === activeId || undefined}
                  className={cn(
                    "min-w-0 flex-1 truncate rounded-md px-2 py-1.5 text-left text-sm hover:bg-secondary focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
                    c.id === activeId && "bg-secondary font-medium",
                  )}
                >
                  {c.title || t("ai_chat.untitled")}
                </button>
                <button
                  type="button"
                  aria-label={`${t("common.delete")}: ${c.title || t("ai_chat.untitled")}`}
                  title={t("common.delete")}
                  onClick={() => onDelete(c)}
                  className="rounded-md p-1.5 text-muted-foreground opacity-0 hover:bg-secondary hover:text-danger focus-visible:opacity-100 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring group-hover:opacity-100"
                >
                  <Trash2 className="h-3.5 w-3.5" />
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </nav>
  );
}
