import type { Archive } from "../core/bridge/types";
import { cn } from "./ui/cn";
import { ArchiveTypeChip } from "./ui/TypeChip";

// An archive's name, cut short when the row is narrow, then its type chip;
// the parent lays the two out in a row.
export function ArchiveNameAndType({
  archive,
  className,
}: {
  archive: Pick<Archive, "name" | "type">;
  className?: string;
}) {
  return (
    <>
      <span className={cn("min-w-0 flex-1 truncate", className)}>
        {archive.name}
      </span>
      <ArchiveTypeChip type={archive.type} />
    </>
  );
}
