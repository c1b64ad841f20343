import {
  useEffect,
  useRef,
  type KeyboardEvent as ReactKeyboardEvent,
  type RefObject,
} from "react";
import {
  focusableIn,
  focusLost,
  nextFocus,
  refocusRow,
  rowPlaceOf,
  type RowPlace,
} from "./focus";

// The element that last held the focus until it went busy. A button that is
// disabled while it works (a check, a backup) drops the focus to the page
// before the dialog it ends in opens; that dialog still gives it back there.
// Focus the user sends to the page on purpose is not remembered.
let lastFocused: HTMLElement | null = null;

// The button of the open drop-down menu that holds `element`, if any.
function menuButtonOf(element: HTMLElement): HTMLElement | null {
  const menu = element.closest<HTMLElement>("[role='menu']");
  if (!menu?.id) return null;
  return document.querySelector<HTMLElement>(
    `[aria-controls="${CSS.escape(menu.id)}"]`,
  );
}
if (typeof document !== "undefined") {
  document.addEventListener(
    "focusin",
    (event) => {
      if (event.target instanceof HTMLElement)
        lastFocused = menuButtonOf(event.target) ?? event.target;
    },
    true,
  );
  document.addEventListener(
    "focusout",
    (event) => {
      const left = event.target;
      const busy = left instanceof HTMLButtonElement && left.disabled;
      if (event.relatedTarget === null && left === lastFocused && !busy)
        lastFocused = null;
    },
    true,
  );
}

// Where the focus goes back to when what opens now closes. An item of a
// drop-down menu goes with the menu, so a dialog it opens gives the focus
// back to the menu's button, remembered while the menu named it.
function focusOrigin(): HTMLElement | null {
  const active = document.activeElement;
  const inMenu =
    active instanceof HTMLElement && active.closest("[role='menu']");
  if (active instanceof HTMLElement && active !== document.body && !inMenu)
    return active;
  return lastFocused?.isConnected ? lastFocused : null;
}

// The open dialogs, innermost last: only the innermost one answers keys and
// holds the focus.
const openDialogs: HTMLElement[] = [];

const innermost = (panel: HTMLElement) =>
  openDialogs[openDialogs.length - 1] === panel;

// Whether `target` lies before the dialog's layer in the page, that is in
// the page behind it. Popups a dialog opens are placed after it.
const behind = (layer: HTMLElement, target: Node) =>
  (layer.compareDocumentPosition(target) & Node.DOCUMENT_POSITION_PRECEDING) !==
  0;

// The focus goes to the first control rather than to a body that scrolls
// around it; the body takes it only when it holds no control.
function enter(panel: HTMLElement) {
  const marked = panel.querySelector<HTMLElement>("[data-autofocus]");
  const focusable = focusableIn(panel);
  const control = focusable.find((el) => !el.hasAttribute("data-dialog-body"));
  (marked ?? control ?? focusable[0] ?? panel).focus();
}

// Escape closes the dialog; Tab and Shift+Tab cycle through what is focusable
// inside it.
function answerKey(
  panel: HTMLElement,
  event: KeyboardEvent | ReactKeyboardEvent,
  close: () => void,
) {
  if (event.key === "Escape") {
    event.stopPropagation();
    event.preventDefault();
    close();
  } else if (event.key === "Tab") {
    event.preventDefault();
    nextFocus(
      focusableIn(panel),
      document.activeElement,
      event.shiftKey,
    )?.focus();
  }
}

// Where the focus goes back to: the opener, and the row of a list it stood
// in, for when the row went away meanwhile (a task edited into another
// view, an item deleted for good).
interface Origin {
  opener: HTMLElement | null;
  place: RowPlace | null;
}
const originAt = (opener: HTMLElement | null): Origin => ({
  opener,
  place: opener && rowPlaceOf(opener),
});

// Moves the focus into `box`; answers where it came from.
function takeFocus(box: HTMLElement): Origin {
  const origin = originAt(focusOrigin());
  enter(box);
  return origin;
}

// Gives the focus back to the opener as `box` closes, or to what took the
// place of its row, unless the user has meanwhile put it elsewhere.
function giveFocusBack(box: HTMLElement, { opener, place }: Origin) {
  if (!focusLost() && !box.contains(document.activeElement)) return;
  if (opener?.isConnected) opener.focus();
  else if (place) refocusRow(place);
}

// `box` (a form that opens in place, mounted only while open) holds the
// focus as a dialog does: on mounting it takes it, on the element marked
// `data-autofocus` else the first focusable one; on unmounting it gives it back.
export function useReturnFocus(box: RefObject<HTMLElement>) {
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const origin = takeFocus(element);
    return () => giveFocusBack(element, origin);
  }, [box]);
}

// Makes `panel` (inside `layer`, which covers the page) a modal dialog while
// `open`: on opening it focuses the first element marked `data-autofocus`,
// else the first focusable one; the keys stay inside it, and focus that
// leaves for the page behind comes back. On closing the focus returns to the
// opener, unless `returnFocus` (asked as it closes) says the focus goes
// elsewhere, as it does when the dialog leads to another page. Answers the key
// handler for the panel itself, so that controls inside it that handle a key
// first (a field's own Escape) keep it.
export function useDialogFocus(
  panel: RefObject<HTMLElement>,
  layer: RefObject<HTMLElement>,
  open: boolean,
  onClose: () => void,
  returnFocus: () => boolean = () => true,
) {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const returnRef = useRef(returnFocus);
  returnRef.current = returnFocus;

  useEffect(() => {
    const box = panel.current;
    const cover = layer.current ?? box;
    if (!open || !box || !cover) return;
    openDialogs.push(box);
    // Taken before the listeners below start, so that a menu still holding
    // the focus as it closes does not fight the dialog for it.
    let origin = takeFocus(box);

    // Keys that reach the page while the focus is outside the dialog.
    const onKeyDown = (event: KeyboardEvent) => {
      if (!innermost(box) || event.defaultPrevented) return;
      if (event.target instanceof Node && cover.contains(event.target)) return;
      answerKey(box, event, () => closeRef.current());
    };
    // Whoever moves the focus behind the dialog while it is open (a menu
    // that closed as it opened the dialog gives the focus back to its
    // button) names where the focus goes back to when it closes.
    const onFocusIn = (event: FocusEvent) => {
      const target = event.target;
      if (!innermost(box) || !(target instanceof HTMLElement)) return;
      if (!behind(cover, target)) return;
      origin = originAt(target);
      enter(box);
    };
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("focusin", onFocusIn);
      openDialogs.splice(openDialogs.indexOf(box), 1);
      if (returnRef.current()) giveFocusBack(box, origin);
    };
  }, [open, panel, layer]);

  return (event: ReactKeyboardEvent) => {
    if (panel.current && innermost(panel.current))
      answerKey(panel.current, event, () => closeRef.current());
  };
}
