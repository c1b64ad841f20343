import type { UseQueryResult } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { useStore } from "zustand";
import { ArchiveNameAndType } from "../../components/ArchiveNameAndType";
import { archivePath } from "../../core/app/routes";
import type { Archive } from "../../core/bridge/types";
import { appStore } from "../../core/stores/appStore";
import { Panel, PanelContent } from "./Panel";
import { recentArchives } from "./workbenchData";

export function RecentArchivesPanel({
  query,
}: {
  query: UseQueryResult<Archive[]>;
}) {
  const { t } = useTranslation();
  const recentIds = useStore(appStore, (s) => s.recentArchiveIds);
  const recent = recentArchives(query.data ?? [], recentIds);
  return (
    <Panel
      title={t("workbench.recent_archives")}
      viewAllTo="/archives"
      testId="recent-archives"
    >
      <PanelContent
        query={query}
        empty={recent.length === 0}
        emptyNote={t("workbench.no_archives")}
      >
        <ul className="divide-y divide-border">
          {recent.map((archive) => (
            <li key={archive.id}>
              <Link
                to={archivePath(archive.id)}
                className="flex items-center gap-3 px-4 py-2.5 hover:bg-secondary focus-visible:bg-secondary focus-visible:outline-none"
              >
                <ArchiveNameAndType archive={archive} className="text-sm" />
              </Link>
            </li>
          ))}
        </ul>
      </PanelContent>
    </Panel>
  );
}
