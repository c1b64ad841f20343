// The page's one translator, for React through react-i18next.

import { initReactI18next } from "react-i18next";
import { docTypesApi } from "../core/bridge/api";
import { setDialogTitleTranslator } from "../core/bridge/commands";
import { setErrorTranslator } from "../core/bridge/errors";
import { setCustomDocTypeSource } from "../core/ai/classification";
import {
  builtInTemplates,
  requiredDocumentsOf,
} from "../core/library/templates";
import type { Language } from "../core/stores/appStore";
import en from "./en.json";
import { createTranslations, type Table } from "./translations";

export const translations = createTranslations({
  english: en,
  loaders: {
    fr: () => import("./fr.json").then((m) => m.default as Table),
    "zh-CN": () => import("./zh-CN.json").then((m) => m.default as Table),
  },
  listDocTypes: () => docTypesApi.list(),
  typeLabelKeys: builtInTemplates.flatMap((template) =>
    requiredDocumentsOf(template).map(
      (doc) => [doc.documentType, doc.label] as [string, string],
    ),
  ),
  modules: [initReactI18next],
});

export const i18n = translations.i18n;
setErrorTranslator((key, values) => i18n.t(key, values));
setDialogTitleTranslator((key) => i18n.t(key));
export const changeLanguage = (code: Language) =>
  translations.changeLanguage(code);
export const refreshDocTypeLabels = (force?: boolean) =>
  translations.refreshDocTypeLabels(force);
export const forgetDocTypeLabels = () => translations.forgetDocTypeLabels();

// One list of the user's document types serves both the labels and the prompts.
setCustomDocTypeSource({
  load: (force) => refreshDocTypeLabels(force),
  forget: forgetDocTypeLabels,
});

export { isBuiltInDocType, isValidDocTypeKey } from "./docTypeLabels";
