// The page's own texts in one language, read from its translation tables, so
// that a test written against the French page follows the tables it shows.
import { readFileSync } from "node:fs";

const tableUrl = (language) =>
  new URL(`../../web/src/i18n/${language}.json`, import.meta.url);

// `text(key, values)` answers the table's text with its {{placeholders}}
// filled in; with a `count` among the values, the plural form the language
// uses for it, as the page picks it.
export function textsOf(language) {
  const table = JSON.parse(readFileSync(tableUrl(language), "utf8"));
  const plural = new Intl.PluralRules(language);
  const lookup = (key) => {
    const found = key
      .split(".")
      .reduce((node, part) => (node == null ? undefined : node[part]), table);
    return typeof found === "string" ? found : undefined;
  };
  return (key, values = {}) => {
    const form =
      values.count === undefined
        ? undefined
        : (lookup(`${key}_${plural.select(values.count)}`) ??
          lookup(`${key}_other`));
    const text = form ?? lookup(key);
    if (text === undefined)
      throw new Error(`no text "${key}" in the ${language} table`);
    return text.replace(/\{\{(\w+)\}\}/g, (_, name) => {
      if (!(name in values))
        throw new Error(`"${key}" needs a value for {{${name}}}`);
      return String(values[name]);
    });
  };
}
