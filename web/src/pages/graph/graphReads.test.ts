import { QueryClient } from "@tanstack/react-query";
import { afterEach, expect, it, vi } from "vitest";
import { prefetchGraph } from "./graphReads";

afterEach(() => vi.unstubAllGlobals());

it("sends the graph's three reads at once, none waiting for another's answer", async () => {
  const sent: string[] = [];
  const answers: (() => void)[] = [];
  vi.stubGlobal(
    "fetch",
    (url: string) =>
      new Promise<Response>((resolve) => {
        sent.push(decodeURIComponent(url.replace("/ipc/", "")));
        answers.push(() => resolve(new Response("[]", { status: 200 })));
      }),
  );
  const client = new QueryClient();
  prefetchGraph(client);
  await vi.waitFor(() => expect(sent).toHaveLength(3));
  expect([...sent].sort()).toEqual([
    "list_archives",
    "list_relation_suggestions",
    "list_relations",
  ]);
  for (const answer of answers) answer();
  await vi.waitFor(() =>
    expect(client.getQueryData(["relations"])).toEqual([]),
  );
});
