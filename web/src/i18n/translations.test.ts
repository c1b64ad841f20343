import { describe, expect, it, vi } from "vitest";
import en from "./en.json";
import fr from "./fr.json";
import zh from "./zh-CN.json";
import {
  createTranslations,
  type DocTypeRecord,
  type Table,
} from "./translations";

function setUp(
  overrides: {
    frLoader?: () => Promise<Table>;
    types?: () => Promise<DocTypeRecord[]>;
    typeLabelKeys?: Array<[string, string]>;
  } = {},
) {
  const frLoader = vi.fn(overrides.frLoader ?? (async () => fr as Table));
  const listDocTypes = vi.fn(
    overrides.types ?? (async () => [] as DocTypeRecord[]),
  );
  const translations = createTranslations({
    english: en,
    loaders: { fr: frLoader, "zh-CN": async () => zh },
    listDocTypes,
    typeLabelKeys: overrides.typeLabelKeys,
  });
  return {
    translations,
    t: translations.i18n.t.bind(translations.i18n),
    frLoader,
    listDocTypes,
  };
}

describe("plural forms", () => {
  it.each([
    {
      language: "en",
      key: "notifications.time_hour",
      count: 0,
      want: "0 hours ago",
    },
    {
      language: "en",
      key: "notifications.time_hour",
      count: 1,
      want: "1 hour ago",
    },
    {
      language: "en",
      key: "notifications.trash_purged",
      count: 1,
      want: "Purged 1 expired item from Trash",
    },
    {
      language: "en",
      key: "notifications.trash_purged",
      count: 4,
      want: "Purged 4 expired items from Trash",
    },
    {
      language: "fr",
      key: "common.selected_count",
      count: 0,
      want: "0 sélectionné",
    },
    {
      language: "fr",
      key: "notifications.time_hour",
      count: 1,
      want: "il y a 1 heure",
    },
    {
      language: "fr",
      key: "notifications.time_hour",
      count: 2,
      want: "il y a 2 heures",
    },
    {
      language: "zh-CN",
      key: "notifications.time_day",
      count: 1,
      want: "1 天前",
    },
    {
      language: "en",
      key: "inbox.saved_toast",
      count: 1,
      want: "1 file saved to Inbox",
    },
    {
      language: "fr",
      key: "inbox.saved_toast",
      count: 1,
      want: "1 fichier enregistré dans la boîte de réception",
    },
    {
      language: "fr",
      key: "inbox.saved_toast",
      count: 3,
      want: "3 fichiers enregistrés dans la boîte de réception",
    },
    {
      language: "en",
      key: "backup.created_damaged",
      count: 1,
      want: "Backup created, but 1 stored file no longer matches its checksum and was copied as it is. Add its original again to repair it.",
    },
    {
      language: "fr",
      key: "backup.created_damaged",
      count: 2,
      want: "Sauvegarde créée, mais 2 fichiers enregistrés ne correspondent plus à leur somme de contrôle et ont été copiés tels quels. Ajoutez de nouveau l'original de chacun pour le réparer.",
    },
    {
      language: "fr",
      key: "archives.chip_missing",
      count: 1,
      want: "1 manquant",
    },
    {
      language: "en",
      key: "drop.pick_title",
      count: 2,
      want: "File 2 files into…",
    },
    {
      language: "zh-CN",
      key: "backup.created_ok",
      count: 1,
      want: "备份已创建：1 个文件，2 KB。",
    },
  ])(
    "$language $key with count $count",
    async ({ language, key, count, want }) => {
      const { translations, t } = setUp();
      await translations.changeLanguage(language);
      expect(t(key, { count, size: "2 KB" })).toBe(want);
    },
  );

  it("puts values in as they are, markup included", () => {
    const { t } = setUp();
    expect(t("palette.search_for", { query: "<b>a&b</b>" })).toBe(
      "Search documents for “<b>a&b</b>”",
    );
  });
});

describe("language change", () => {
  it("loads a language's table once however often it is chosen", async () => {
    const { translations, t, frLoader } = setUp();
    await translations.changeLanguage("fr");
    await translations.changeLanguage("en");
    await translations.changeLanguage("fr");
    expect(frLoader).toHaveBeenCalledTimes(1);
    expect(t("nav.settings")).toBe("Réglages");
  });

  it("falls back to English for keys the language lacks", async () => {
    const { translations, t } = setUp({
      frLoader: async () => ({ nav: { settings: "Réglages" } }),
    });
    await translations.changeLanguage("fr");
    expect(t("nav.settings")).toBe("Réglages");
    expect(t("nav.trash")).toBe("Trash");
  });

  it("switches even when the table cannot be loaded, showing English", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { translations, t } = setUp({
      frLoader: () => Promise.reject(new Error("offline")),
    });
    await translations.changeLanguage("fr");
    expect(translations.i18n.language).toBe("fr");
    expect(t("nav.settings")).toBe("Settings");
  });
});

// The label a document type gets in `language` once the types are read.
async function typeLabel(
  overrides: Parameters<typeof setUp>[0],
  language: string,
  key: string,
) {
  const { translations, t } = setUp(overrides);
  await translations.refreshDocTypeLabels();
  await translations.changeLanguage(language);
  return t(`document.type.${key}`);
}

describe("types named by a template's required documents", () => {
  const typeLabelKeys: Array<[string, string]> = [
    ["address_proof", "templates.immigration_client.docs.address_proof"],
    ["passport", "templates.immigration_client.docs.passport"],
    ["language_test", "templates.immigration_client.docs.language_test"],
  ];
  const custom: DocTypeRecord[] = [
    { key: "language_test", labels: JSON.stringify({ fr: "Test de langue" }) },
  ];

  it.each([
    { language: "en", key: "address_proof", want: "Proof of Address" },
    { language: "fr", key: "address_proof", want: "Justificatif de domicile" },
    { language: "zh-CN", key: "address_proof", want: "地址证明" },
    // The tables' own name and a custom type's label come first.
    { language: "fr", key: "passport", want: "Passeport" },
    { language: "fr", key: "language_test", want: "Test de langue" },
    { language: "en", key: "language_test", want: "Test de langue" },
  ])("$key in $language reads $want", async ({ language, key, want }) => {
    const label = await typeLabel(
      { typeLabelKeys, types: async () => custom },
      language,
      key,
    );
    expect(label).toBe(want);
  });
});

describe("custom document-type labels", () => {
  const types: DocTypeRecord[] = [
    { key: "visa_stamp", labels: JSON.stringify({ "zh-CN": "签证页" }) },
    { key: "lease", labels: JSON.stringify({ en: "Lease", fr: "Bail" }) },
    { key: "payslip", labels: JSON.stringify({ de: "Lohnzettel", fr: 3 }) },
    { key: "broken", labels: "{not json" },
    { key: "listed", labels: JSON.stringify(["Lease"]) },
  ];

  it.each([
    { language: "en", key: "visa_stamp", want: "签证页" },
    { language: "fr", key: "visa_stamp", want: "签证页" },
    { language: "zh-CN", key: "lease", want: "Lease" },
    { language: "fr", key: "lease", want: "Bail" },
    { language: "en", key: "payslip", want: "Lohnzettel" },
    { language: "en", key: "broken", want: "document.type.broken" },
    { language: "fr", key: "listed", want: "document.type.listed" },
    { language: "fr", key: "contract", want: "Contrat" },
  ])("$key in $language reads $want", async ({ language, key, want }) => {
    const label = await typeLabel({ types: async () => types }, language, key);
    expect(label).toBe(want);
  });

  it("keeps a label added before the French table arrives", async () => {
    const { translations, t } = setUp({
      types: async () => [
        { key: "contract", labels: JSON.stringify({ fr: "Convention" }) },
      ],
    });
    await translations.refreshDocTypeLabels();
    await translations.changeLanguage("fr");
    expect(t("document.type.contract")).toBe("Convention");
    expect(t("nav.settings")).toBe("Réglages");
  });

  it("fetches on the first call, on force and after forgetting, else answers the held list", async () => {
    const { translations, listDocTypes } = setUp({ types: async () => types });
    await translations.refreshDocTypeLabels();
    expect(await translations.refreshDocTypeLabels()).toBe(
      await translations.refreshDocTypeLabels(),
    );
    expect(listDocTypes).toHaveBeenCalledTimes(1);
    await translations.refreshDocTypeLabels(true);
    translations.forgetDocTypeLabels();
    await translations.refreshDocTypeLabels();
    expect(listDocTypes).toHaveBeenCalledTimes(3);
  });

  it("answers the list held before when a fetch fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    let fail = false;
    const { translations } = setUp({
      types: async () => {
        if (fail) throw "Query failed";
        return types.slice(0, 1);
      },
    });
    expect(await translations.refreshDocTypeLabels()).toEqual(
      types.slice(0, 1),
    );
    fail = true;
    expect(await translations.refreshDocTypeLabels(true)).toEqual(
      types.slice(0, 1),
    );
    translations.forgetDocTypeLabels();
    expect(await translations.refreshDocTypeLabels()).toEqual([]);
  });
});
