import { useCallback, useEffect, useRef, useState } from "react";
import { aiApi } from "../../core/bridge/api";
import { errorText } from "../../core/bridge/errors";

export type Availability = "checking" | "not-running" | "no-model" | "ready";

// Whether the model server answers and what it holds: asked on mount, on
// every window focus while no answer is under way, and on demand.
export function useChatAvailability(busy: boolean) {
  const [availability, setAvailability] = useState<Availability>("checking");
  const [installed, setInstalled] = useState<string[]>([]);
  const busyRef = useRef(busy);
  busyRef.current = busy;

  const check = useCallback(async () => {
    setAvailability("checking");
    try {
      const names = await aiApi.checkOllama();
      setInstalled(names);
      setAvailability(names.length > 0 ? "ready" : "no-model");
    } catch (error) {
      console.error("[AI] check_ollama failed:", errorText(error));
      setAvailability("not-running");
    }
  }, []);

  useEffect(() => {
    void check();
    const onFocus = () => {
      if (!busyRef.current) void check();
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [check]);

  return { availability, installed, check };
}
