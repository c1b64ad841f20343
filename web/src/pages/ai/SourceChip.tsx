import { Check, Copy, ExternalLink, FileText } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import {
  archiveDocumentPath,
  type NavigationState,
} from "../../core/app/routes";
import { commandGroups } from "../../core/bridge/api";
import { appStore } from "../../core/stores/appStore";
import type { ChatSource } from "./chatSources";
import { sourceFilePath } from "./sourceFile";

const MISSING_MS = 2500;
const COPIED_MS = 1500;

// A flag that stays on for `ms` after each `show`.
function useBriefFlag(ms: number): [boolean, () => void] {
  const [on, setOn] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = () => {
    setOn(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setOn(false), ms);
  };
  return [on, show];
}

const iconButton =
  "rounded p-1 text-muted-foreground hover:bg-muted hover:text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring";

// A cited document: opens it at the cited page; opens or copies its file.
export function SourceChip({ source }: { source: ChatSource }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [missing, showMissing] = useBriefFlag(MISSING_MS);
  const [copied, showCopied] = useBriefFlag(COPIED_MS);

  const resolve = () =>
    sourceFilePath(
      commandGroups,
      appStore.getState().storageRoot,
      source.documentId,
    );

  const openCitation = () => {
    const state: NavigationState | undefined =
      source.page !== undefined
        ? { citationExcerpt: source.excerpt }
        : undefined;
    navigate(
      archiveDocumentPath(source.archiveId, source.documentId, source.page),
      {
        state,
      },
    );
  };

  const openExternal = async () => {
    const path = await resolve();
    if (!path) return showMissing();
    await commandGroups.systemApi.openFile(path).catch(showMissing);
  };

  const copy = async () => {
    const path = await resolve();
    if (!path) return showMissing();
    try {
      await commandGroups.systemApi.copyFileToClipboard(path);
    } catch {
      await navigator.clipboard?.writeText(path).catch(() => undefined);
    }
    showCopied();
  };

  return (
    <li className="group inline-flex max-w-full items-center rounded-md border border-border bg-card text-xs shadow-card">
      <button
        type="button"
        onClick={openCitation}
        title={t("ai_chat.source_open_in_archive")}
        data-testid="source-chip"
        className="flex min-w-0 items-center gap-1.5 rounded-l-md py-1 pl-2 pr-1.5 text-left hover:bg-secondary focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        <FileText className="h-3.5 w-3.5 shrink-0 text-muted-foreground" />
        <span className="truncate font-medium">{source.filename}</span>
        {source.page !== undefined && (
          <span className="shrink-0 text-muted-foreground">
            {"· "}
            {t("ai_chat.source_page", { page: source.page })}
          </span>
        )}
        <span
          className={
            missing ? "shrink-0 text-danger" : "truncate text-muted-foreground"
          }
        >
          {missing ? t("ai_chat.source_unavailable") : source.archiveName}
        </span>
      </button>
      <span className="flex max-w-0 items-center gap-0.5 overflow-hidden group-focus-within:max-w-none group-focus-within:pr-1 group-hover:max-w-none group-hover:pr-1">
        <button
          type="button"
          className={iconButton}
          title={t("ai_chat.source_open_external")}
          aria-label={t("ai_chat.source_open_external")}
          onClick={() => void openExternal()}
        >
          <ExternalLink className="h-3.5 w-3.5" />
        </button>
        <button
          type="button"
          className={iconButton}
          title={t("ai_chat.source_copy_file")}
          aria-label={t("ai_chat.source_copy_file")}
          onClick={() => void copy()}
        >
          {copied ? (
            <Check className="h-3.5 w-3.5 text-success" />
          ) : (
            <Copy className="h-3.5 w-3.5" />
          )}
        </button>
      </span>
    </li>
  );
}
