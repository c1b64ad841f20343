import { useQuery } from "@tanstack/react-query";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { Input, Label, Select, Textarea } from "../../components/ui/Input";
import {
  DialogBody,
  DialogFooter,
  DialogHeader,
  Modal,
} from "../../components/ui/Modal";
import type { SharedChanges } from "../../core/app/changes";
import { sharedQueries } from "../../core/app/queries";
import type { Reminder } from "../../core/bridge/types";
import { localDateIn } from "../../core/library/expiry";
import { TASK_TYPES } from "./taskViews";

// The dialog that creates a task (`editing` absent) or edits one. It stays
// open on a failure and cannot be closed while it saves; once saved, it
// tells `onSaved` the task's id and closes.
export function TaskForm({
  editing,
  changes,
  onClose,
  onSaved,
}: {
  editing?: Reminder;
  changes: SharedChanges;
  onClose: () => void;
  onSaved: (id: string) => void;
}) {
  const { t } = useTranslation();
  const archives = useQuery({
    ...sharedQueries.archives(),
    enabled: !editing,
  });
  const [archiveId, setArchiveId] = useState("");
  const [type, setType] = useState<string>("follow_up");
  const [title, setTitle] = useState(editing?.title ?? "");
  const [dueDate, setDueDate] = useState(editing?.dueDate ?? localDateIn(0));
  const [notes, setNotes] = useState(editing?.notes ?? "");
  const [saving, setSaving] = useState(false);

  const canSave =
    title.trim() !== "" && dueDate !== "" && (editing || archiveId !== "");
  const close = () => {
    if (!saving) onClose();
  };
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSave || saving) return;
    setSaving(true);
    const trimmedNotes = notes.trim() || undefined;
    try {
      let id: string;
      if (editing) {
        await changes.updateReminder(
          editing.id,
          title.trim(),
          dueDate,
          trimmedNotes,
        );
        id = editing.id;
      } else
        id = await changes.createReminder({
          archiveId,
          reminderType: type,
          title: title.trim(),
          dueDate,
          notes: trimmedNotes,
        });
      setSaving(false);
      onSaved(id);
      onClose();
    } catch (error) {
      console.error("[tasks] could not save the task", error);
      setSaving(false);
    }
  };

  const titleId = "task-form-title";
  return (
    <Modal open onClose={close} labelledBy={titleId}>
      <form onSubmit={(e) => void submit(e)} className="flex min-h-0 flex-col">
        <DialogHeader
          id={titleId}
          title={t(
            editing ? "tasks.form_edit_title" : "tasks.form_create_title",
          )}
          onClose={saving ? undefined : close}
        />
        <DialogBody className="space-y-4">
          {!editing && (
            <>
              <div className="space-y-1.5">
                <Label htmlFor="task-archive">
                  {t("reminders.form_archive")}
                </Label>
                {archives.isSuccess && archives.data.length === 0 ? (
                  <p className="text-sm text-muted-foreground">
                    {t("reminders.form_no_archives")}
                  </p>
                ) : (
                  <Select
                    id="task-archive"
                    value={archiveId}
                    onChange={(e) => setArchiveId(e.target.value)}
                  >
                    <option value="">
                      {t("reminders.form_archive_placeholder")}
                    </option>
                    {(archives.data ?? []).map((a) => (
                      <option key={a.id} value={a.id}>
                        {a.name}
                      </option>
                    ))}
                  </Select>
                )}
              </div>
              <div className="space-y-1.5">
                <Label htmlFor="task-type">{t("tasks.form_type")}</Label>
                <Select
                  id="task-type"
                  value={type}
                  onChange={(e) => setType(e.target.value)}
                >
                  {TASK_TYPES.map((key) => (
                    <option key={key} value={key}>
                      {t(`tasks.type.${key}`)}
                    </option>
                  ))}
                </Select>
              </div>
            </>
          )}
          <div className="space-y-1.5">
            <Label htmlFor="task-title">
              {t("reminders.form_title_label")}
            </Label>
            <Input
              id="task-title"
              data-autofocus={editing ? "" : undefined}
              value={title}
              placeholder={t("reminders.form_title_placeholder")}
              onChange={(e) => setTitle(e.target.value)}
            />
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="task-due">{t("reminders.form_due")}</Label>
            <Input
              id="task-due"
              type="date"
              value={dueDate}
              onChange={(e) => setDueDate(e.target.value)}
            />
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="task-notes">{t("reminders.form_notes")}</Label>
            <Textarea
              id="task-notes"
              value={notes}
              placeholder={t("reminders.form_notes_placeholder")}
              onChange={(e) => setNotes(e.target.value)}
            />
          </div>
        </DialogBody>
        <DialogFooter>
          <Button
            type="button"
            variant="secondary"
            disabled={saving}
            onClick={close}
          >
            {t("common.cancel")}
          </Button>
          <Button type="submit" disabled={!canSave || saving} loading={saving}>
            {t("common.save")}
          </Button>
        </DialogFooter>
      </form>
    </Modal>
  );
}
