import { useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "../../components/ui/cn";
import { AdvancedSection } from "./AdvancedSection";
import { BackupSection } from "./BackupSection";
import { DiagnosticsSection } from "./DiagnosticsSection";
import { GeneralSection } from "./GeneralSection";
import { LocalAiSection } from "./LocalAiSection";
import { PrivacySection } from "./PrivacySection";
import {
  keepSection,
  SETTINGS_SECTIONS,
  storedSection,
  type SettingsSection,
} from "./sections";
import { StorageSection } from "./StorageSection";
import { TemplatesSection } from "./TemplatesSection";

const BODIES: Record<SettingsSection, () => JSX.Element> = {
  general: GeneralSection,
  storage: StorageSection,
  backup: BackupSection,
  local_ai: LocalAiSection,
  privacy: PrivacySection,
  templates: TemplatesSection,
  diagnostics: DiagnosticsSection,
  advanced: AdvancedSection,
};

// Settings: a list of sections on the left, the chosen one on the right.
// Arrow keys move along the list; the choice is kept for the next visit.
export default function SettingsPage() {
  const { t } = useTranslation();
  const [section, setSection] = useState<SettingsSection>(() =>
    storedSection(),
  );
  const tabs = useRef<Record<string, HTMLButtonElement | null>>({});
  const choose = (next: SettingsSection) => {
    setSection(next);
    keepSection(next);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    const index = SETTINGS_SECTIONS.indexOf(section);
    const moves: Record<string, number> = {
      ArrowDown: index + 1,
      ArrowUp: index - 1,
      Home: 0,
      End: SETTINGS_SECTIONS.length - 1,
    };
    const target = moves[event.key];
    if (target === undefined) return;
    event.preventDefault();
    const next =
      SETTINGS_SECTIONS[
        (target + SETTINGS_SECTIONS.length) % SETTINGS_SECTIONS.length
      ]!;
    choose(next);
    tabs.current[next]?.focus();
  };
  const Body = BODIES[section];
  return (
    <div className="mx-auto flex max-w-5xl flex-col gap-5">
      <h1 className="text-xl font-semibold">{t("nav.settings")}</h1>
      <div className="flex items-start gap-6">
        <div
          role="tablist"
          aria-orientation="vertical"
          aria-label={t("nav.settings")}
          className="sticky top-0 flex w-48 shrink-0 flex-col gap-0.5"
          onKeyDown={onKeyDown}
        >
          {SETTINGS_SECTIONS.map((id) => (
            <button
              key={id}
              ref={(node) => {
                tabs.current[id] = node;
              }}
              type="button"
              role="tab"
              id={`settings-tab-${id}`}
              aria-selected={id === section}
              aria-controls="settings-panel"
              tabIndex={id === section ? 0 : -1}
              onClick={() => choose(id)}
              className={cn(
                "min-h-9 rounded-md px-3 py-2 text-left text-sm transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40",
                id === section
                  ? "bg-secondary font-medium text-foreground"
                  : "text-muted-foreground hover:bg-secondary/60 hover:text-foreground",
              )}
            >
              {t(`settings.section_${id}`)}
            </button>
          ))}
        </div>
        <div
          id="settings-panel"
          role="tabpanel"
          aria-labelledby={`settings-tab-${section}`}
          className="min-w-0 flex-1 pb-10"
        >
          <Body key={section} />
        </div>
      </div>
    </div>
  );
}
