// What the relation graph reads. Its code is large and loads on first use:
// the reads start together with that loading rather than after it, and none
// waits for another.
import type { QueryClient } from "@tanstack/react-query";
import { sharedQueries } from "../../core/app/queries";

export function prefetchGraph(client: QueryClient): void {
  void client.prefetchQuery(sharedQueries.archives());
  void client.prefetchQuery(sharedQueries.relations());
  void client.prefetchQuery(sharedQueries.relationSuggestions());
}
