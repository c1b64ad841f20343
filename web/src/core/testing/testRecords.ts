// Search hits and archives for the tests of the pages that show them, with
// every member set; a test overrides what it is about.
import type { Archive, SearchHit } from "../bridge/types";

// A document hit, or an archive hit when `documentId` is null.
export function testHit(
  documentId: string | null,
  over: Partial<SearchHit> = {},
): SearchHit {
  return {
    type: documentId ? "document" : "archive",
    archiveId: "a1",
    archiveName: "Ana Li",
    archiveType: "person",
    documentId,
    documentFilename: documentId ? `${documentId}.pdf` : null,
    fileType: documentId ? "pdf" : null,
    documentDate: null,
    expiryDate: null,
    snippet: "",
    score: 1,
    matchSources: ["ocr"],
    ...over,
  };
}

export function testArchive(id: string, over: Partial<Archive> = {}): Archive {
  return {
    id,
    name: id,
    type: "person",
    avatar: null,
    fields: {},
    tags: [],
    templateId: null,
    createdAt: "",
    updatedAt: "",
    ...over,
  };
}
