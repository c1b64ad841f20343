import { MapPinOff } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Link, useLocation } from "react-router-dom";
import { EmptyState } from "../../components/ui/EmptyState";
import { ROUTES } from "../../core/app/routes";

// What the frame shows for an address that has no page.
export function NotFoundPage() {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  return (
    <EmptyState
      icon={MapPinOff}
      title={t("not_found.title")}
      description={t("not_found.desc", { path: pathname })}
      className="mx-auto mt-16 max-w-lg"
      level={1}
      actions={
        <Link
          to={ROUTES.workbench}
          className="inline-flex h-10 items-center rounded-md bg-primary px-4 text-sm font-medium text-primary-foreground shadow-card hover:bg-primary/90 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
        >
          {t("not_found.home")}
        </Link>
      }
    />
  );
}
