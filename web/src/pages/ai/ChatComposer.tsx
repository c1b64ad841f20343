import { Send, Square } from "lucide-react";
import { forwardRef, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";

const MAX_INPUT_PX = 128;

// The question box: Enter sends, Shift+Enter breaks the line; while an answer
// is under way the send button becomes the stop button.
export const ChatComposer = forwardRef<
  HTMLTextAreaElement,
  { busy: boolean; onSend: (text: string) => void; onStop: () => void }
>(function ChatComposer({ busy, onSend, onStop }, ref) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const own = useRef<HTMLTextAreaElement | null>(null);

  useLayoutEffect(() => {
    const box = own.current;
    if (!box) return;
    box.style.height = "auto";
    box.style.height = `${Math.min(box.scrollHeight, MAX_INPUT_PX)}px`;
  }, [text]);

  const send = () => {
    if (busy || text.trim() === "") return;
    onSend(text);
    setText("");
  };

  return (
    <div className="flex items-end gap-2 rounded-lg border border-input bg-card p-2 shadow-card focus-within:border-ring focus-within:ring-2 focus-within:ring-ring/30">
      <textarea
        ref={(node) => {
          own.current = node;
          if (typeof ref === "function") ref(node);
          else if (ref) ref.current = node;
        }}
        rows={1}
        value={text}
        disabled={busy}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
            e.preventDefault();
            send();
          }
        }}
        placeholder={t("ai_chat.input_placeholder")}
        aria-label={t("ai_chat.input_placeholder")}
        className="max-h-32 min-h-[2.25rem] flex-1 resize-none bg-transparent px-2 py-1.5 text-sm outline-none placeholder:text-muted-foreground/80 disabled:opacity-60"
      />
      {busy ? (
        <Button
          variant="secondary"
          size="icon"
          title={t("ai_chat.stop_generating")}
          aria-label={t("ai_chat.stop_generating")}
          onClick={onStop}
        >
          <Square className="h-3.5 w-3.5 fill-current" />
        </Button>
      ) : (
        <Button
          size="icon"
          title="Send (Enter)"
          aria-label="Send"
          disabled={text.trim() === ""}
          onClick={send}
        >
          <Send className="h-4 w-4" />
        </Button>
      )}
    </div>
  );
});
