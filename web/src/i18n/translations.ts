// The page's translator: English compiled in and the fallback for every key,
// French and Chinese loaded the first time they are chosen, and the labels of
// custom document types merged into all three tables.

import i18next, {
  type i18n as I18n,
  type Module,
  type ThirdPartyModule,
} from "i18next";
import { docTypeLabelsByLanguage } from "./docTypeLabels";

export type Table = { [key: string]: string | Table };

export interface DocTypeRecord {
  key: string;
  labels: string;
}

export interface TranslationsOptions {
  english: Table;
  // A table per language that ships in a chunk of its own.
  loaders: Partial<Record<string, () => Promise<Table>>>;
  listDocTypes: () => Promise<DocTypeRecord[]>;
  // Document types that the tables do not name under `document.type.`, each
  // with the key of a text that names it (a template's required document).
  typeLabelKeys?: ReadonlyArray<[type: string, labelKey: string]>;
  modules?: Array<Module | ThirdPartyModule>;
}

export interface Translations {
  readonly i18n: I18n;
  // Loads the language's table when it has one not yet loaded, then makes the
  // language current. A table that fails to load leaves English showing.
  changeLanguage(code: string): Promise<void>;
  // The custom document types, fetched on the first call or with `force`; each
  // fetch puts their labels into the tables. A failed fetch answers the list
  // held before, or none.
  refreshDocTypeLabels(force?: boolean): Promise<DocTypeRecord[]>;
  forgetDocTypeLabels(): void;
}

const NAMESPACE = "translation";

export function createTranslations(options: TranslationsOptions): Translations {
  const i18n = i18next.createInstance();
  for (const module of options.modules ?? []) i18n.use(module);
  void i18n.init({
    resources: { en: { [NAMESPACE]: options.english } },
    lng: "en",
    fallbackLng: "en",
    initImmediate: false,
    // Texts reach the screen as text nodes, never as markup: escaping here
    // would show "&amp;" for every "&" in a file name.
    interpolation: { escapeValue: false },
    react: { bindI18nStore: "added", useSuspense: false },
  });

  const loaded = new Set<string>();
  let held: DocTypeRecord[] | undefined;

  // A type the table does not name, and no custom type has labelled, takes
  // the text that names it elsewhere in the same table.
  function nameTypesFromLabels(code: string): void {
    for (const [type, labelKey] of options.typeLabelKeys ?? []) {
      const key = `document.type.${type}`;
      const label = i18n.getResource(code, NAMESPACE, labelKey);
      if (typeof label !== "string") continue;
      if (i18n.getResource(code, NAMESPACE, key) !== undefined) continue;
      i18n.addResource(code, NAMESPACE, key, label);
    }
  }
  nameTypesFromLabels("en");

  async function loadTable(code: string): Promise<void> {
    const load = options.loaders[code];
    if (!load || loaded.has(code)) return;
    try {
      const table = await load();
      // Labels of custom types added before the table arrived win over it.
      i18n.addResourceBundle(code, NAMESPACE, table, true, false);
      nameTypesFromLabels(code);
      loaded.add(code);
    } catch (error) {
      console.error(`[i18n] the ${code} texts could not be loaded`, error);
    }
  }

  function addDocTypeLabels(types: DocTypeRecord[]): void {
    for (const type of types) {
      for (const [language, label] of docTypeLabelsByLanguage(type.labels)) {
        i18n.addResource(
          language,
          NAMESPACE,
          `document.type.${type.key}`,
          label,
        );
      }
    }
  }

  return {
    i18n,
    async changeLanguage(code) {
      await loadTable(code);
      await i18n.changeLanguage(code);
    },
    async refreshDocTypeLabels(force = false) {
      if (held && !force) return held;
      try {
        const types = await options.listDocTypes();
        addDocTypeLabels(types);
        held = types;
      } catch (error) {
        console.error(
          "[i18n] custom document types could not be listed",
          error,
        );
      }
      return held ?? [];
    },
    forgetDocTypeLabels() {
      held = undefined;
    },
  };
}
