import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router-dom";
import { pickFiles } from "../../core/bridge/commands";
import { errorMessage } from "../../core/bridge/errors";
import { ingestIntoInbox } from "../../core/processing/intake";
import { BROWSE_FILES_EVENT, isArchivePage } from "../../core/app/routes";
import { pushToast } from "../../core/stores/toastStore";

// The three ways to add something, shared by the "Add" menu and the palette.
export function useAddActions() {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const client = useQueryClient();
  const { t } = useTranslation();

  const uploadFiles = async () => {
    // An archive page picks and uploads files itself.
    if (isArchivePage(pathname)) {
      window.dispatchEvent(new Event(BROWSE_FILES_EVENT));
      return;
    }
    let paths: string[];
    try {
      paths = await pickFiles();
    } catch (error) {
      pushToast({ message: errorMessage(error), variant: "error" });
      return;
    }
    if (paths.length === 0) return;
    const saved = await ingestIntoInbox(paths, client, t);
    if (saved > 0) navigate("/inbox");
  };

  return {
    newArchive: () => navigate("/archives", { state: { openForm: true } }),
    uploadFiles: () => void uploadFiles(),
    newTask: () => navigate("/reminders", { state: { openCreate: true } }),
  };
}
