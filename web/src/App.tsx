import { QueryClientProvider } from "@tanstack/react-query";
import { lazy, useEffect, useRef } from "react";
import {
  BrowserRouter,
  Navigate,
  Route,
  Routes,
  useLocation,
} from "react-router-dom";
import { useStore } from "zustand";
import { Layout } from "./components/layout/Layout";
import { Announcer } from "./components/ui/Announcer";
import { focusWhenShown, screenHeading } from "./components/ui/focus";
import { CenteredSpinner } from "./components/ui/Spinner";
import { Toaster } from "./components/ui/Toaster";
import { TooltipProvider } from "./components/ui/Tooltip";
import { createQueryClient } from "./core/app/queries";
import { ENTRY_DOCUMENT, isKnownRoute, ROUTES } from "./core/app/routes";
import {
  openDataFolder,
  retryOpening,
  retryStartup,
  startOverWithEmptyLibrary,
  startupStore,
  unlockLibrary,
  type StartupDeps,
  type StartupState,
} from "./core/app/startup";
import { DbErrorScreen } from "./pages/db-error/DbErrorScreen";
import { LockScreen } from "./pages/lock/LockScreen";
import { ArchivesPage } from "./pages/archives/ArchivesPage";
import { NotFoundPage } from "./pages/not-found/NotFoundPage";
import { OnboardingPage } from "./pages/onboarding/OnboardingPage";
import { WorkbenchPage } from "./pages/workbench/WorkbenchPage";
import { ArchivePage } from "./pages/archive/ArchivePage";
import { InboxPage } from "./pages/inbox/InboxPage";
import { ProcessingPage } from "./pages/processing/ProcessingPage";
import { TrashPage } from "./pages/trash/TrashPage";
import { RemindersPage } from "./pages/reminders/RemindersPage";
import { ReportsPage } from "./pages/reports/ReportsPage";
import { TimelinePage } from "./pages/timeline/TimelinePage";
import { InsightsPage } from "./pages/insights/InsightsPage";
import { SearchPage } from "./pages/search/SearchPage";
import { AiChatPage } from "./pages/ai/AiChatPage";
import { prefetchGraph } from "./pages/graph/graphReads";

const queryClient = createQueryClient();

const SettingsPage = lazy(() => import("./pages/settings/SettingsPage"));
// The graph canvas is large and only this page draws it.
const GraphPage = lazy(() => {
  prefetchGraph(queryClient);
  return import("./pages/graph/GraphPage");
});

// Pages still to come show the frame alone; an address that no page will
// ever have says so.
function OtherAddress() {
  const { pathname } = useLocation();
  return isKnownRoute(pathname) ? null : <NotFoundPage />;
}

function Application() {
  return (
    <BrowserRouter>
      <Routes>
        <Route element={<Layout />}>
          <Route path={ROUTES.workbench} element={<WorkbenchPage />} />
          <Route path={ROUTES.settings} element={<SettingsPage />} />
          <Route path={ROUTES.archive} element={<ArchivePage />} />
          <Route path={ROUTES.inbox} element={<InboxPage />} />
          <Route path={ROUTES.processing} element={<ProcessingPage />} />
          <Route path={ROUTES.archives} element={<ArchivesPage />} />
          <Route path={ROUTES.trash} element={<TrashPage />} />
          <Route path={ROUTES.reminders} element={<RemindersPage />} />
          <Route path={ROUTES.reports} element={<ReportsPage />} />
          <Route path={ROUTES.timeline} element={<TimelinePage />} />
          <Route path={ROUTES.graph} element={<GraphPage />} />
          <Route path={ROUTES.insights} element={<InsightsPage />} />
          <Route path={ROUTES.search} element={<SearchPage />} />
          <Route path={ROUTES.ai} element={<AiChatPage />} />
          <Route
            path={ENTRY_DOCUMENT}
            element={<Navigate to={ROUTES.workbench} replace />}
          />
          <Route path="*" element={<OtherAddress />} />
        </Route>
      </Routes>
    </BrowserRouter>
  );
}

// When a screen gives way to another (the lock screen to the library or the
// first run, the first run to the library), it takes the control that held
// the focus with it: the new screen's heading takes the focus once drawn.
// The first screen after loading leaves the focus alone, as a page does when
// the window opens on it.
function useHeadingAfterScreenChange(state: StartupState) {
  const shown = useRef(state);
  useEffect(() => {
    const before = shown.current;
    shown.current = state;
    if (before !== state && before !== "loading")
      return focusWhenShown(screenHeading);
  }, [state]);
}

// What the window shows for each start-up state.
function Screen({ deps }: { deps: StartupDeps }) {
  const state = useStore(startupStore, (s) => s.state);
  const dbError = useStore(startupStore, (s) => s.dbError);
  useHeadingAfterScreenChange(state);
  switch (state) {
    case "loading":
      return (
        <div className="h-screen">
          <CenteredSpinner />
        </div>
      );
    case "db-error":
      return (
        <DbErrorScreen
          error={dbError ?? ""}
          onOpenDataFolder={() => void openDataFolder()}
          onRetry={() => retryOpening(deps)}
          onRestart={retryStartup}
        />
      );
    case "onboarding":
      return (
        <OnboardingPage
          onComplete={() => startupStore.getState().finishOnboarding()}
        />
      );
    case "locked":
      return (
        <LockScreen
          unlock={(key) => unlockLibrary(key, deps)}
          startOver={() => startOverWithEmptyLibrary(deps)}
          onUnlocked={(next) => startupStore.getState().unlocked(next)}
        />
      );
    case "ready":
      return <Application />;
  }
}

export function App({ deps }: { deps: StartupDeps }) {
  return (
    <QueryClientProvider client={queryClient}>
      <TooltipProvider delayDuration={300}>
        <Screen deps={deps} />
        <Toaster />
        <Announcer />
      </TooltipProvider>
    </QueryClientProvider>
  );
}
