// Which required documents an archive's template asks for and it lacks.
import type {
  Archive,
  ArchiveType,
  ReportDocument,
  RequiredDocOverride,
  Template,
} from "../bridge/types";
import { requiredDocumentsOf } from "./templates";

// Archive id -> document types marked "not applicable" there.
export type NaOverrides = Map<string, Set<string>>;

export interface MissingDocRow {
  archiveId: string;
  archiveName: string;
  archiveType: ArchiveType;
  templateName: string;
  missingRequired: string[];
  missingOptional: string[];
}

export function naOverrideMap(
  overrides: readonly RequiredDocOverride[],
): NaOverrides {
  const map: NaOverrides = new Map();
  for (const o of overrides) {
    if (o.status !== "na") continue;
    const keys = map.get(o.archiveId) ?? new Set<string>();
    keys.add(o.docKey);
    map.set(o.archiveId, keys);
  }
  return map;
}

export function templatedArchiveCount(
  archives: readonly Pick<Archive, "templateId">[],
): number {
  return archives.filter((a) => a.templateId).length;
}

// The template's entries that neither a present document type nor an "na"
// override fulfils, required and optional apart.
export function missingEntries(
  template: Template,
  presentTypes: ReadonlySet<string>,
  na: ReadonlySet<string> | undefined,
): { required: string[]; optional: string[] } {
  const missing = { required: [] as string[], optional: [] as string[] };
  for (const entry of requiredDocumentsOf(template)) {
    if (presentTypes.has(entry.documentType) || na?.has(entry.documentType))
      continue;
    (entry.required ? missing.required : missing.optional).push(entry.label);
  }
  return missing;
}

export function missingDocRows(
  archives: readonly Pick<Archive, "id" | "name" | "type" | "templateId">[],
  documents: readonly Pick<ReportDocument, "archiveIds" | "documentType">[],
  templates: readonly Template[],
  naOverrides: NaOverrides,
): MissingDocRow[] {
  const present = new Map<string, Set<string>>();
  for (const doc of documents) {
    if (!doc.documentType) continue;
    for (const id of doc.archiveIds) {
      const types = present.get(id) ?? new Set<string>();
      types.add(doc.documentType);
      present.set(id, types);
    }
  }
  const templateById = new Map(templates.map((t) => [t.id, t]));
  const rows: MissingDocRow[] = [];
  for (const archive of archives) {
    const template = archive.templateId
      ? templateById.get(archive.templateId)
      : undefined;
    if (!template) continue;
    const missing = missingEntries(
      template,
      present.get(archive.id) ?? new Set(),
      naOverrides.get(archive.id),
    );
    if (missing.required.length + missing.optional.length === 0) continue;
    rows.push({
      archiveId: archive.id,
      archiveName: archive.name,
      archiveType: archive.type,
      templateName: template.name,
      missingRequired: missing.required,
      missingOptional: missing.optional,
    });
  }
  return rows.sort(
    (a, b) => b.missingRequired.length - a.missingRequired.length,
  );
}
