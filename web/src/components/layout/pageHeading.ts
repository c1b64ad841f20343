import { isShown } from "../ui/focus";
import { MAIN_CONTENT_ID } from "./SkipLink";

// The heading of the page the frame shows, once it is drawn (a page that is
// still loading has none yet).
export function pageHeading(): HTMLElement | null {
  const headings = document.querySelectorAll<HTMLElement>(
    `#${MAIN_CONTENT_ID} h1`,
  );
  return Array.from(headings).find(isShown) ?? null;
}
