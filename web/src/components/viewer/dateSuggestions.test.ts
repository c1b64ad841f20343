import { describe, expect, it } from "vitest";
import {
  createDateSuggester,
  readDateReply,
  type Suggestion,
} from "./dateSuggestions";

describe("readDateReply", () => {
  it.each([
    [
      "a fenced reply",
      '<think>hm</think>\n```json\n{"date": " 2029-03-12 "}\n```',
      "2029-03-12",
    ],
    ["a date that is not text", '{"date": 20290312}', "2O29-O3-l2"],
    ["an empty date", '{"date": ""}', "2O29-O3-l2"],
  ])("%s", (_name, reply, want) => {
    expect(readDateReply(reply, "2O29-O3-l2")).toBe(want);
  });

  it("fails on a reply that is not JSON", () => {
    expect(() => readDateReply("sure! 2029-03-12", "x")).toThrow();
  });
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("createDateSuggester", () => {
  it("drops answers for a document no longer shown and asks each row once", async () => {
    const replies: ReturnType<typeof deferred<string>>[] = [];
    const seen: Record<string, Suggestion>[] = [];
    const suggester = createDateSuggester({
      available: async () => true,
      ask: () => {
        const d = deferred<string>();
        replies.push(d);
        return d.promise;
      },
      log: () => undefined,
      onChange: (s) => seen.push(s),
    });
    const first = suggester.show("doc-a", [{ id: "dates:0", value: "2O29" }]);
    await Promise.resolve();
    await Promise.resolve();
    const second = suggester.show("doc-b", [{ id: "dates:0", value: "l999" }]);
    await Promise.resolve();
    await Promise.resolve();
    replies[0].resolve('{"date": "2029"}');
    replies[1].resolve('{"date": "1999"}');
    await Promise.all([first, second]);
    expect(seen.at(-1)).toEqual({
      "dates:0": { state: "ready", value: "1999" },
    });
    expect(
      seen.some(
        (s) =>
          s["dates:0"]?.state === "ready" &&
          (s["dates:0"] as { value: string }).value === "2029",
      ),
    ).toBe(false);

    await suggester.show("doc-b", [{ id: "dates:0", value: "l999" }]);
    expect(replies).toHaveLength(2);
  });

  it("marks every row unavailable when the model server does not answer", async () => {
    let last: Record<string, Suggestion> = {};
    const suggester = createDateSuggester({
      available: async () => false,
      ask: () => Promise.reject("not called"),
      log: () => undefined,
      onChange: (s) => (last = s),
    });
    await suggester.show("d", [
      { id: "dates:0", value: "x" },
      { id: "expiryDate:0", value: "y" },
    ]);
    expect(last).toEqual({
      "dates:0": { state: "unavailable" },
      "expiryDate:0": { state: "unavailable" },
    });
  });
});
