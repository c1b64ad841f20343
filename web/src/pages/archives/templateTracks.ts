import type { Template } from "../../core/bridge/types";
import { fieldsOf, requiredDocumentsOf } from "../../core/library/templates";

const SHOWN_LABELS = 3;

// The line under a template in the form: the labels of its required
// documents, or of its fields when it requires none.
export function templateTracks(
  template: Template,
  t: (key: string, values?: { labels: string }) => string,
): string {
  const required = requiredDocumentsOf(template).filter((d) => d.required);
  const labels = (required.length > 0 ? required : fieldsOf(template))
    .slice(0, SHOWN_LABELS)
    .map((entry) => t(entry.label));
  return labels.length === 0
    ? ""
    : t("archives.tracks", { labels: labels.join(" · ") });
}
