import { Fragment, type ReactNode } from "react";
import { parseMarkdown, type Inline } from "../core/ai/markdown";
import { cn } from "./ui/cn";

function inlines(parts: Inline[]): ReactNode[] {
  return parts.map((part, i) => {
    switch (part.kind) {
      case "text":
        return <Fragment key={i}>{part.text}</Fragment>;
      case "strong":
        return <strong key={i}>{inlines(part.children)}</strong>;
      case "em":
        return <em key={i}>{inlines(part.children)}</em>;
      case "code":
        return (
          <code
            key={i}
            className="rounded bg-muted px-1 font-mono text-[0.9em]"
          >
            {part.text}
          </code>
        );
    }
  });
}

// Text a model wrote, with its Markdown drawn as elements; every piece of it
// is rendered as text. `after` follows the last block (a streaming cursor).
export function Markdown({
  text,
  className,
  after,
  ...rest
}: {
  text: string;
  className?: string;
  after?: ReactNode;
  "data-testid"?: string;
}) {
  const blocks = parseMarkdown(text);
  return (
    <div className={cn("space-y-2 break-words", className)} {...rest}>
      {blocks.map((block, i) => {
        if (block.kind === "code")
          return (
            <pre
              key={i}
              className="overflow-x-auto rounded-md bg-muted px-3 py-2 font-mono text-xs"
            >
              {block.text}
            </pre>
          );
        if (block.kind === "list") {
          const List = block.ordered ? "ol" : "ul";
          return (
            <List
              key={i}
              className={cn(
                "space-y-0.5 pl-5",
                block.ordered ? "list-decimal" : "list-disc",
              )}
            >
              {block.items.map((item, j) => (
                <li key={j}>{inlines(item)}</li>
              ))}
            </List>
          );
        }
        return (
          <p key={i}>
            {block.lines.map((line, j) => (
              <Fragment key={j}>
                {j > 0 && <br />}
                {inlines(line)}
              </Fragment>
            ))}
          </p>
        );
      })}
      {after}
    </div>
  );
}
