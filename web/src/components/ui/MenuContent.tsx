import * as Menu from "@radix-ui/react-dropdown-menu";
import type { ReactNode } from "react";
import { cn } from "./cn";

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
