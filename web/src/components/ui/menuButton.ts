import { inWindow } from "../../core/bridge/commands";

// The aria-haspopup of a button that opens a menu. WebKitGTK, the window's
// engine, reads a button with aria-haspopup as a combo box and passes on
// none of its aria-expanded; without it the button is a push button that
// says whether it is expanded. Browsers read it as a menu button.
export function menuPopup(): "menu" | undefined {
  return inWindow() ? undefined : "menu";
}
