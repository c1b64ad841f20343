import { useTranslation } from "react-i18next";
import { Skeleton } from "../../components/ui/Skeleton";
import { DocumentViewer } from "../../components/viewer/DocumentViewer";
import type { Document } from "../../core/bridge/types";

export type Preview =
  | { state: "loading"; documentId: string; archiveId: string }
  | { state: "shown"; documentId: string; archiveId: string; doc: Document };

// The document of the chosen hit beside the list, or its placeholder while
// it is read.
export function SearchPreview({
  preview,
  storageRoot,
  onClose,
  onOpenInArchive,
}: {
  preview: Preview;
  storageRoot: string;
  onClose: () => void;
  onOpenInArchive: () => void;
}) {
  const { t } = useTranslation();
  if (preview.state === "loading")
    return (
      <div
        role="status"
        aria-label={t("common.loading")}
        className="space-y-3 rounded-lg border border-border p-5"
      >
        <Skeleton className="h-6 w-2/3" />
        <Skeleton className="h-72 w-full" />
      </div>
    );
  return (
    <DocumentViewer
      key={preview.doc.id}
      inline
      doc={preview.doc}
      storageRoot={storageRoot}
      onClose={onClose}
      onOpenInArchive={onOpenInArchive}
    />
  );
}
