// Carrying out a confirmed action: the change through the shared changes,
// its activity entry and the archive's activity read again.
import type { QueryClient } from "@tanstack/react-query";
import { refresh, type SharedChanges } from "../../core/app/changes";
import { queryKeys } from "../../core/app/queries";
import type { NewActivity } from "../../core/bridge/api";
import type { Archive } from "../../core/bridge/types";
import type { ConfirmedTask } from "./ActionDialog";
import type { ProposedAction } from "./chatActions";

export interface ActionRunDeps {
  changes: Pick<SharedChanges, "createReminder" | "updateArchive">;
  client: QueryClient;
  archives(): readonly Archive[];
  logActivity(entry: NewActivity): void;
}

// Rejects when the change fails; nothing is logged then.
export async function runAction(
  action: ProposedAction,
  confirmed: ConfirmedTask,
  deps: ActionRunDeps,
): Promise<void> {
  if (action.kind === "create_task") {
    const title = confirmed.title.trim() || action.title;
    const dueDate = confirmed.dueDate || action.dueDate;
    await deps.changes.createReminder({
      archiveId: action.archiveId,
      reminderType: "follow_up",
      title,
      dueDate,
      suggested: false,
    });
    deps.logActivity({
      archiveId: action.archiveId,
      kind: "task_created",
      detail: { title, dueDate },
    });
  } else {
    const archive = deps.archives().find((a) => a.id === action.archiveId);
    await deps.changes.updateArchive(action.archiveId, {
      fields: { ...(archive?.fields ?? {}), email: action.newValue },
    });
    deps.logActivity({
      archiveId: action.archiveId,
      kind: "field_changed",
      detail: {
        field: action.fieldKey,
        from: action.oldValue ?? null,
        to: action.newValue,
      },
    });
  }
  await refresh(deps.client, [queryKeys.activity(action.archiveId)]);
}
