import { useCallback, useEffect, useState } from "react";
import { flushSync } from "react-dom";

// Whether the page is being printed: from the print button or the browser's
// own print (beforeprint) until afterprint. The switch is drawn at once, so
// the printout holds every row rather than those on screen.
export function usePrintAll(): { printing: boolean; print: () => void } {
  const [printing, setPrinting] = useState(false);
  useEffect(() => {
    const before = () => flushSync(() => setPrinting(true));
    const after = () => setPrinting(false);
    window.addEventListener("beforeprint", before);
    window.addEventListener("afterprint", after);
    return () => {
      window.removeEventListener("beforeprint", before);
      window.removeEventListener("afterprint", after);
    };
  }, []);
  const print = useCallback(() => {
    flushSync(() => setPrinting(true));
    window.print();
  }, []);
  return { printing, print };
}
