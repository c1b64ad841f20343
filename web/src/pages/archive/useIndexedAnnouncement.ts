import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import type { Document } from "../../core/bridge/types";
import { announce } from "../../core/stores/announcerStore";
import { newlyIndexed, statusesOf, type Statuses } from "./indexedNews";

// Says when documents of the archive shown become indexed: one by its name,
// several together by their number.
export function useIndexedAnnouncement(
  archiveId: string,
  docs: readonly Document[] | undefined,
) {
  const { t } = useTranslation();
  const seen = useRef<{ archiveId: string; statuses: Statuses } | null>(null);
  useEffect(() => {
    if (!docs) return;
    const last = seen.current;
    seen.current = { archiveId, statuses: statusesOf(docs) };
    const news = newlyIndexed(
      last?.archiveId === archiveId ? last.statuses : null,
      docs,
    );
    if (news.length === 1)
      announce(
        t("archive_detail.indexed", {
          name: news[0].title || news[0].filename,
        }),
      );
    else if (news.length > 1)
      announce(t("archive_detail.indexed_many", { count: news.length }));
  }, [archiveId, docs, t]);
}
