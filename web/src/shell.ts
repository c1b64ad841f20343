// How the page reaches the program: through the channel the window injects,
// or, under `kestrova --serve`, through the browser bridge's command route.

interface WindowChannel {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __KESTROVA__?: WindowChannel;
  }
}

// Resolves with the command's result; rejects with the program's error text.
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const channel = window.__KESTROVA__;
  if (channel) return (await channel.invoke(command, args)) as T;
  const response = await fetch(`/ipc/${encodeURIComponent(command)}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  const body: unknown = await response.json();
  if (!response.ok) throw body;
  return body as T;
}
