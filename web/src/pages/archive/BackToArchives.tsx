import { ArrowLeft } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { ROUTES } from "../../core/app/routes";

// The link above an archive's name that leads back to the list.
export function BackToArchives() {
  const { t } = useTranslation();
  return (
    <Link
      to={ROUTES.archives}
      className="inline-flex items-center gap-1 text-sm text-muted-foreground hover:text-foreground"
    >
      <ArrowLeft className="h-4 w-4" />
      {t("archive_detail.back")}
    </Link>
  );
}
