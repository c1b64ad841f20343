import { describe, expect, it } from "vitest";
import { changeLanguage, i18n } from "../../i18n";
import type { Language } from "../../core/stores/appStore";
import { builtInTemplates } from "../../core/library/templates";
import { templateTracks } from "./templateTracks";

const named = (id: string) => builtInTemplates.find((t) => t.id === id)!;

describe("templateTracks", () => {
  it.each([
    ["en", "student", "Tracks: Email · School · Program"],
    [
      "en",
      "immigration-client",
      "Tracks: Valid Passport · Study / Work Permit",
    ],
    ["en", "medical-patient", "Tracks: Health Card · Consent Form"],
    // French sets its colon apart with a no-break space.
    [
      "fr",
      "medical-patient",
      "Suit\u00a0: Carte santé · Formulaire de consentement",
    ],
  ])("%s: %s", async (language, id, want) => {
    await changeLanguage(language as Language);
    expect(templateTracks(named(id), (k, v) => i18n.t(k, v))).toBe(want);
  });

  it("is empty for a template with neither documents nor fields", () => {
    const bare = { ...named("student"), fields: [], requiredDocuments: [] };
    expect(templateTracks(bare, (k) => k)).toBe("");
  });
});
