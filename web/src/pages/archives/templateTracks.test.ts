import { describe, expect, it } from "vitest";
import { i18n } from "../../i18n";
import { builtInTemplates } from "../../core/library/templates";
import { templateTracks } from "./templateTracks";

const named = (id: string) => builtInTemplates.find((t) => t.id === id)!;

describe("templateTracks", () => {
  it.each([
    ["student", "Tracks: Email · School · Program"],
    ["immigration-client", "Tracks: Valid Passport · Study / Work Permit"],
    ["medical-patient", "Tracks: Health Card · Consent Form"],
  ])("%s", async (id, want) => {
    await i18n.changeLanguage("en");
    expect(templateTracks(named(id), (k) => i18n.t(k))).toBe(want);
  });

  it("is empty for a template with neither documents nor fields", () => {
    const bare = { ...named("student"), fields: [], requiredDocuments: [] };
    expect(templateTracks(bare, (k) => k)).toBe("");
  });
});
