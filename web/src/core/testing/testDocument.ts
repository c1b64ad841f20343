// Processed documents for the library's tests, with just the members the
// computations read.
import type { Document } from "../bridge/types";

export const value = (v: string, needsReview = false) => ({
  value: v,
  confidence: 0.9,
  needsReview,
});

export function testDoc(over: Partial<Document> = {}): Document {
  return {
    id: "d1",
    filename: "file.pdf",
    relativePath: "a/file.pdf",
    fileType: "pdf",
    mimeType: "application/pdf",
    sizeBytes: 1000,
    fileHash: "h",
    ocrText: "text",
    ocrStatus: "done",
    ocrLanguages: null,
    summary: null,
    documentType: null,
    autoTags: [],
    extractedFields: {},
    version: 1,
    previousVersionId: null,
    archiveIds: ["a1"],
    uploadedAt: "2026-01-01T00:00:00+00:00",
    fileDate: null,
    expiryDate: null,
    title: null,
    description: null,
    ...over,
  };
}
