import { useTranslation } from "react-i18next";
import { cn } from "./cn";
import { archiveTypeChip } from "./typeColors";
import { WordSpace } from "./WordSpace";

const chipShape =
  "inline-flex items-center rounded-sm px-1.5 py-0.5 text-[11px] font-medium leading-none";

// The archive's type in its colour, named in the current language.
export function ArchiveTypeChip({
  type,
  className,
}: {
  type: string;
  className?: string;
}) {
  const { t } = useTranslation();
  return (
    <span className={cn(chipShape, archiveTypeChip(type), className)}>
      <WordSpace />
      {t(`archive.type.${type}`, { defaultValue: type })}
    </span>
  );
}
