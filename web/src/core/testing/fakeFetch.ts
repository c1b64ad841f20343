// A stand-in for the local services in unit tests: each route ("POST
// /extract", or a prefix ending in "/" such as "GET /ocr/progress/") answers
// a Response built from the request. Other addresses fail as an unreachable
// server does. Every request is recorded in order.
import type { ShellFetch } from "../bridge/shellFetch";

export interface FakeRequest {
  method: string;
  path: string;
  body: unknown;
}

// `signal` is the caller's abort signal, for routes that stream.
export type FakeRoute = (
  request: FakeRequest,
  signal?: AbortSignal,
) => Response | Promise<Response>;

export interface FakeServices {
  fetch: ShellFetch;
  requests: FakeRequest[];
  paths(): string[];
}

export const json = (value: unknown, status = 200) =>
  new Response(JSON.stringify(value), {
    status,
    headers: { "Content-Type": "application/json" },
  });

export function fakeServices(
  routes: Record<string, FakeRoute>,
  onRequest: (label: string) => void = () => undefined,
): FakeServices {
  const requests: FakeRequest[] = [];
  const fetch: ShellFetch = async (url, init = {}) => {
    const method = init.method ?? "GET";
    const path = new URL(url).pathname;
    const body = init.body === undefined ? undefined : JSON.parse(init.body);
    const request = { method, path, body };
    requests.push(request);
    onRequest(`${method} ${path}`);
    const key = `${method} ${path}`;
    const route =
      routes[key] ??
      Object.entries(routes).find(
        ([prefix]) => prefix.endsWith("/") && key.startsWith(prefix),
      )?.[1];
    if (!route) throw new TypeError(`Failed to fetch: ${url}`);
    return route(request, init.signal);
  };
  return {
    fetch,
    requests,
    paths: () => requests.map((r) => `${r.method} ${r.path}`),
  };
}
