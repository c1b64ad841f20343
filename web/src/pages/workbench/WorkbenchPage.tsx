import { Inbox, Upload } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useAddActions } from "../../components/layout/useAddActions";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";

function greetingKey(hour: number): string {
  if (hour < 12) return "workbench.greeting_morning";
  if (hour < 18) return "workbench.greeting_afternoon";
  return "workbench.greeting_evening";
}

// The home page until the workbench itself arrives: a greeting and a way to
// add the first files.
export function WorkbenchPage() {
  const { t } = useTranslation();
  const add = useAddActions();
  return (
    <div className="mx-auto max-w-5xl">
      <h1 className="text-2xl font-semibold tracking-tight">
        {t(greetingKey(new Date().getHours()))}
      </h1>
      <p className="mt-1 text-sm text-muted-foreground">{t("nav.dashboard")}</p>
      <EmptyState
        className="mt-8 bg-card"
        icon={Inbox}
        title={t("workbench.new_user_title")}
        description={t("workbench.new_user_desc")}
        actions={
          <Button onClick={add.uploadFiles}>
            <Upload className="h-4 w-4" />
            {t("workbench.add_files")}
          </Button>
        }
      />
    </div>
  );
}
