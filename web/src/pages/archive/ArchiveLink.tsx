import { useQueryClient } from "@tanstack/react-query";
import { Link, type LinkProps } from "react-router-dom";
import { archivePath } from "../../core/app/routes";
import { ROWS_SHOWN } from "./FilesTab";
import { prefetchArchiveOpen } from "./useArchiveDocuments";

// A link to an archive's page. The click starts the page's first reads, so
// they travel while the page being left is taken down and the new one drawn.
export function ArchiveLink({
  archiveId,
  ...props
}: Omit<LinkProps, "to" | "onClick"> & { archiveId: string }) {
  const client = useQueryClient();
  return (
    <Link
      {...props}
      to={archivePath(archiveId)}
      onClick={() => prefetchArchiveOpen(client, archiveId, ROWS_SHOWN)}
    />
  );
}
