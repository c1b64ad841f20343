import { QueryClient } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { queryKeys } from "../../core/app/queries";
import { prefetchArchiveOpen } from "./useArchiveDocuments";

// Answers every command with `answer(command)` and records what was sent.
function captureCommands(answer: (command: string) => unknown) {
  const sent: { command: string; args: unknown }[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const command = decodeURIComponent(url.replace("/ipc/", ""));
    sent.push({ command, args: JSON.parse(String(init.body)) });
    return new Response(JSON.stringify(answer(command)), { status: 200 });
  });
  return sent;
}

const ANSWERS: Record<string, unknown> = {
  get_archive: { id: "a1", name: "Dupont" },
  list_documents: [{ id: "d1" }],
  count_documents: 1,
};

afterEach(() => vi.unstubAllGlobals());

describe("prefetchArchiveOpen", () => {
  it("asks for the archive, its first rows and their number under the keys the page reads", async () => {
    const sent = captureCommands((command) => ANSWERS[command]);
    const client = new QueryClient();
    prefetchArchiveOpen(client, "a1", 40);
    await vi.waitFor(() => expect(client.isFetching()).toBe(0));
    expect(sent).toEqual([
      { command: "get_archive", args: { id: "a1" } },
      { command: "list_documents", args: { archiveId: "a1", limit: 40 } },
      { command: "count_documents", args: { archiveId: "a1" } },
    ]);
    expect([
      client.getQueryData(queryKeys.archive("a1")),
      client.getQueryData(queryKeys.firstDocuments("a1", 40)),
      client.getQueryData(queryKeys.documentCount("a1")),
    ]).toEqual([ANSWERS.get_archive, ANSWERS.list_documents, 1]);
  });

  it("asks only for the archive once its whole list is known", async () => {
    const sent = captureCommands((command) => ANSWERS[command]);
    const client = new QueryClient();
    client.setQueryData(queryKeys.documents("a1"), [{ id: "d1" }]);
    prefetchArchiveOpen(client, "a1", 40);
    await vi.waitFor(() => expect(client.isFetching()).toBe(0));
    expect(sent.map((s) => s.command)).toEqual(["get_archive"]);
  });
});
