// The page's addresses and the states pages hand each other with a route change.

export const ROUTES = {
  workbench: "/",
  archives: "/archives",
  archive: "/archives/:id",
  inbox: "/inbox",
  search: "/search",
  timeline: "/timeline",
  graph: "/graph",
  reminders: "/reminders",
  reports: "/reports",
  insights: "/insights",
  ai: "/ai",
  processing: "/processing",
  settings: "/settings",
  trash: "/trash",
} as const;

// The entry document's own address: a window or a bookmark that names it
// means the home, never a page of its own.
export const ENTRY_DOCUMENT = "/index.html";

// Whether `pathname` is one of the page's addresses (a trailing "/" allowed);
// any other address has no page.
export function isKnownRoute(pathname: string): boolean {
  const path = pathname.length > 1 ? pathname.replace(/\/$/, "") : pathname;
  return Object.values(ROUTES).some((route) =>
    route.includes(":") ? isArchivePage(path) : route === path,
  );
}

export function archivePath(id: string): string {
  return `/archives/${encodeURIComponent(id)}`;
}

// An archive's page with one of its documents open in the viewer, at `page`
// when given.
export function archiveDocumentPath(
  archiveId: string,
  documentId: string,
  page?: number,
): string {
  const params = new URLSearchParams({ tab: "files", doc: documentId });
  if (page !== undefined) params.set("page", String(page));
  return `${archivePath(archiveId)}?${params}`;
}

// An archive's own page: "/archives/" and one more segment.
export function isArchivePage(pathname: string): boolean {
  return /^\/archives\/[^/]+\/?$/.test(pathname);
}

// The workbench's tabs live under their own paths.
export function isWorkbenchActive(pathname: string): boolean {
  return (
    pathname === "/" ||
    ["/inbox", "/processing", "/reminders"].some((p) => pathname.startsWith(p))
  );
}

// Navigation states; a page that consumes one replaces it with none.
export interface NavigationState {
  openForm?: boolean; // /archives: open the new-archive form
  openCreate?: boolean; // /reminders: open the new-reminder form
  filter?: "failed"; // /processing
  tab?: "missing"; // /reports
  expandedDocId?: string; // an archive page: the document to show opened
  scopeArchiveId?: string; // /ai: a chat limited to that archive
  citationExcerpt?: string;
}

// Sent by the top bar and the palette on an archive page, which picks files itself.
export const BROWSE_FILES_EVENT = "kestrova:browse-files";
