// How wide the sidebar is drawn. A wide window follows the user's choice and
// moves the page aside; a narrow one (a small window, or 200% zoom) keeps it
// to its icons, and opening it there lays it over the page for the moment.

// At 200% zoom a 1280-pixel window is 640 CSS pixels wide.
export const NARROW_WINDOW_QUERY = "(max-width: 899px)";

export interface SidebarShape {
  // Names beside the icons.
  expanded: boolean;
  // The page starts after the expanded sidebar rather than under it.
  pushesPage: boolean;
}

export function sidebarShape(
  chosenOpen: boolean,
  narrow: boolean,
  openedWhileNarrow: boolean,
): SidebarShape {
  if (narrow) return { expanded: openedWhileNarrow, pushesPage: false };
  return { expanded: chosenOpen, pushesPage: chosenOpen };
}
