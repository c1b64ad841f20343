import * as Menu from "@radix-ui/react-dropdown-menu";
import type { ReactNode } from "react";
import { cn } from "./cn";

// A drop-down menu that leaves the rest of the page as it is: a modal one
// hides the page from assistive technology while its links stay focusable.
export function MenuRoot({ children }: { children: ReactNode }) {
  return <Menu.Root modal={false}>{children}</Menu.Root>;
}

// The panel of a drop-down menu, under its button's end. The arrow keys wrap
// around at either end, as in every other menu of the page.
export function MenuContent({
  className,
  children,
}: {
  className?: string;
  children: ReactNode;
}) {
  return (
    <Menu.Portal>
      <Menu.Content
        loop
        align="end"
        sideOffset={4}
        className={cn(
          "z-50 rounded-lg border border-border bg-popover p-1 text-popover-foreground shadow-popover",
          className,
        )}
      >
        {children}
      </Menu.Content>
    </Menu.Portal>
  );
}
