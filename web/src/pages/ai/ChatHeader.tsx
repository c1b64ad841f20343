import * as Menu from "@radix-ui/react-dropdown-menu";
import { MenuContent, MenuRoot } from "../../components/ui/MenuContent";
import { menuPopup } from "../../components/ui/menuButton";
import {
  Check,
  ChevronDown,
  Cpu,
  FolderClosed,
  Ghost,
  Pencil,
} from "lucide-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { Input } from "../../components/ui/Input";
import type { Archive } from "../../core/bridge/types";
import { modelTierKey } from "./chatModels";

const item =
  "flex cursor-default select-none items-center gap-2 rounded-md px-2.5 py-1.5 text-sm outline-none data-[highlighted]:bg-secondary";

// A menu button showing its value; `name` says what it chooses as well.
function Dropdown({
  label,
  name,
  icon,
  disabled,
  children,
}: {
  label: string;
  name: string;
  icon: ReactNode;
  disabled?: boolean;
  children: ReactNode;
}) {
  return (
    <MenuRoot>
      <Menu.Trigger asChild disabled={disabled} aria-haspopup={menuPopup()}>
        <Button
          variant="secondary"
          size="sm"
          className="max-w-[14rem]"
          aria-label={name}
        >
          {icon}
          <span className="truncate">{label}</span>
          <ChevronDown className="h-3.5 w-3.5 shrink-0" />
        </Button>
      </Menu.Trigger>
      <MenuContent className="max-h-80 w-64 overflow-y-auto">
        {children}
      </MenuContent>
    </MenuRoot>
  );
}

function Choice({
  chosen,
  onSelect,
  children,
}: {
  chosen: boolean;
  onSelect: () => void;
  children: ReactNode;
}) {
  return (
    <Menu.Item className={item} onSelect={onSelect}>
      <Check className={cn("h-3.5 w-3.5", !chosen && "invisible")} />
      <span className="min-w-0 truncate">{children}</span>
    </Menu.Item>
  );
}

function useModelLabel() {
  const { t } = useTranslation();
  return (name: string) => {
    const key = modelTierKey(name);
    return key ? t(key) : name;
  };
}

function TitleEditor({
  title,
  canRename,
  onRename,
}: {
  title: string;
  canRename: boolean;
  onRename: (title: string) => void;
}) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState<string | null>(null);
  if (editing !== null)
    return (
      <Input
        autoFocus
        aria-label={t("ai_chat.rename")}
        value={editing}
        className="h-8 max-w-xs"
        onChange={(e) => setEditing(e.target.value)}
        onBlur={() => {
          onRename(editing);
          setEditing(null);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            e.currentTarget.blur();
          } else if (e.key === "Escape") {
            e.preventDefault();
            setEditing(null);
          }
        }}
      />
    );
  return (
    <div className="flex min-w-0 items-center gap-1">
      <h1 className="truncate text-lg font-semibold tracking-tight">{title}</h1>
      {canRename && (
        <Button
          variant="ghost"
          size="icon"
          aria-label={t("ai_chat.rename")}
          title={t("ai_chat.rename")}
          onClick={() => setEditing(title)}
        >
          <Pencil className="h-3.5 w-3.5" />
        </Button>
      )}
    </div>
  );
}

export interface ChatHeaderProps {
  title: string;
  canRename: boolean;
  onRename: (title: string) => void;
  models: string[];
  model: string;
  modelsDisabled: boolean;
  onModel: (name: string) => void;
  scopeArchives: Archive[];
  scope: Archive | undefined;
  onScope: (archiveId: string | null) => void;
  ephemeral: boolean;
  onEphemeral: (on: boolean) => void;
}

export function ChatHeader(props: ChatHeaderProps) {
  const { t } = useTranslation();
  const label = useModelLabel();
  const scopeLabel = props.scope?.name ?? t("ai_chat.scope_all");
  return (
    <header className="flex flex-wrap items-center gap-2 border-b border-border pb-3">
      <div className="min-w-0 flex-1">
        <TitleEditor
          key={props.title}
          title={props.title}
          canRename={props.canRename}
          onRename={props.onRename}
        />
      </div>
      <Dropdown
        label={label(props.model)}
        name={t("ai_chat.model_menu", { model: label(props.model) })}
        icon={<Cpu className="h-4 w-4" />}
        disabled={props.modelsDisabled}
      >
        {props.models.map((name) => (
          <Choice
            key={name}
            chosen={name === props.model}
            onSelect={() => props.onModel(name)}
          >
            {label(name)}
            {label(name) !== name && (
              <span className="ml-1.5 text-xs text-muted-foreground">
                {name}
              </span>
            )}
          </Choice>
        ))}
      </Dropdown>
      <Dropdown
        label={scopeLabel}
        name={t("ai_chat.scope_menu", { archive: scopeLabel })}
        icon={<FolderClosed className="h-4 w-4" />}
      >
        <Choice chosen={!props.scope} onSelect={() => props.onScope(null)}>
          {t("ai_chat.scope_all")}
        </Choice>
        {props.scopeArchives.length > 0 && (
          <Menu.Separator className="my-1 h-px bg-border" />
        )}
        {props.scopeArchives.map((archive) => (
          <Choice
            key={archive.id}
            chosen={archive.id === props.scope?.id}
            onSelect={() => props.onScope(archive.id)}
          >
            {archive.name}
          </Choice>
        ))}
      </Dropdown>
      <Button
        variant={props.ephemeral ? "primary" : "secondary"}
        size="sm"
        aria-pressed={props.ephemeral}
        title={t("ai_chat.ephemeral_hint")}
        onClick={() => props.onEphemeral(!props.ephemeral)}
      >
        <Ghost className="h-4 w-4" />
        {t("ai_chat.ephemeral")}
      </Button>
    </header>
  );
}
