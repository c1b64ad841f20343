import { useQueryClient } from "@tanstack/react-query";
import { Suspense, useEffect, useRef, useState } from "react";
import { Outlet, useLocation, useNavigationType } from "react-router-dom";
import { useStore } from "zustand";
import { refreshes } from "../../core/app/changes";
import { coalescedRefresh } from "../../core/app/coalescedRefresh";
import {
  onJobsChanged,
  startJobRenewal,
  startVectorRebuild,
} from "../../core/processing/engine";
import { sidebarShape } from "../../core/app/sidebar";
import { appStore } from "../../core/stores/appStore";
import { cn } from "../ui/cn";
import { focusWhenShown, pageHeading } from "../ui/focus";
import { CenteredSpinner } from "../ui/Spinner";
import { StartupUpdateCheck } from "../update/StartupUpdateCheck";
import { CommandPalette } from "./CommandPalette";
import { DropOverlay } from "./DropOverlay";
import { Sidebar } from "./Sidebar";
import { MAIN_CONTENT_ID, SkipLink } from "./SkipLink";
import { TopBar } from "./TopBar";
import { useNarrowWindow } from "./useNarrowWindow";

// After a move to another page, a focus left on nothing (its control went
// with the page it left) goes to the new page's heading once it is drawn. A
// page that only rewrites its own address keeps the focus where it is.
function useHeadingAfterPageChange() {
  const { key } = useLocation();
  const navigation = useNavigationType();
  const shown = useRef(key);
  useEffect(() => {
    if (shown.current === key) return;
    shown.current = key;
    if (navigation !== "REPLACE") return focusWhenShown(pageHeading);
  }, [key, navigation]);
}

// The frame around every page: sidebar, top bar, the page, the palette and
// the drop overlay, and the update check after start-up.
export function Layout() {
  const sidebarOpen = useStore(appStore, (s) => s.sidebarOpen);
  const narrow = useNarrowWindow();
  const pushed = sidebarShape(sidebarOpen, narrow, false).pushesPage;
  const [paletteOpen, setPaletteOpen] = useState(false);
  const client = useQueryClient();
  useHeadingAfterPageChange();

  // The processing pill and the sidebar's counts follow the queue without
  // waiting for their next poll, refreshed together while jobs stream by.
  useEffect(
    () =>
      onJobsChanged(() =>
        coalescedRefresh(client).request(refreshes.jobsChanged()),
      ),
    [client],
  );
  useEffect(() => startJobRenewal(), []);
  useEffect(() => startVectorRebuild(), []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (
        (event.metaKey || event.ctrlKey) &&
        !event.altKey &&
        event.key.toLowerCase() === "k"
      ) {
        event.preventDefault();
        setPaletteOpen((open) => !open);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div className="min-h-screen bg-background text-foreground">
      <SkipLink />
      <Sidebar />
      <div
        className={cn(
          "flex h-screen flex-col transition-[margin] duration-200 print:ml-0 print:block print:h-auto",
          pushed ? "ml-56" : "ml-14",
        )}
      >
        <TopBar />
        <main
          id={MAIN_CONTENT_ID}
          tabIndex={-1}
          className="min-h-0 flex-1 overflow-y-auto p-4 focus:outline-none md:p-6 print:overflow-visible print:p-0"
        >
          <Suspense fallback={<CenteredSpinner />}>
            <Outlet />
          </Suspense>
        </main>
      </div>
      <DropOverlay />
      <StartupUpdateCheck />
      {paletteOpen && <CommandPalette onClose={() => setPaletteOpen(false)} />}
    </div>
  );
}
