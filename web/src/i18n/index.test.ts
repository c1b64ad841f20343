import { describe, expect, it, vi } from "vitest";
import {
  forgetCustomDocTypes,
  loadCustomDocTypes,
} from "../core/ai/classification";
import { forgetDocTypeLabels, i18n } from "./index";

// The program as the bridge reaches it: only the list of custom types answers.
function serveTypes(list: () => unknown[]) {
  const asked: string[] = [];
  vi.stubGlobal("fetch", async (url: string) => {
    asked.push(url);
    if (url !== "/ipc/list_custom_doc_types")
      return new Response(JSON.stringify("unknown command"), { status: 404 });
    return new Response(JSON.stringify(list()), { status: 200 });
  });
  return asked;
}

describe("the page's one list of custom document types", () => {
  it.each([
    { name: "the prompts forget it", forget: forgetCustomDocTypes },
    { name: "the labels forget it", forget: forgetDocTypeLabels },
  ])(
    "is read again by the next classification once $name",
    async ({ forget }) => {
      const lease = { key: "lease", labels: '{"en":"Lease"}' };
      const memo = { key: "memo", labels: '{"en":"Memo","fr":"Note"}' };
      let stored = [lease];
      const asked = serveTypes(() => stored);
      forget();

      expect(await loadCustomDocTypes()).toEqual([lease]);
      stored = [lease, memo];
      expect(await loadCustomDocTypes()).toEqual([lease]);
      expect(asked).toHaveLength(1);

      forget();
      expect(await loadCustomDocTypes()).toEqual([lease, memo]);
      expect(asked).toHaveLength(2);
      expect(i18n.t("document.type.memo")).toBe("Memo");
    },
  );
});
