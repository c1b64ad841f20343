import { useLayoutEffect, useState, type RefObject } from "react";

// Whether `box` holds more than it shows, so that it scrolls vertically;
// followed as the box or any of its children changes size, or children come
// and go.
export function useScrollsVertically(box: RefObject<HTMLElement>): boolean {
  const [scrolls, setScrolls] = useState(false);
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const check = () =>
      setScrolls(element.scrollHeight > element.clientHeight + 1);
    const sizes = new ResizeObserver(check);
    const watch = () => {
      sizes.disconnect();
      sizes.observe(element);
      for (const child of element.children) sizes.observe(child);
      check();
    };
    const children = new MutationObserver(watch);
    children.observe(element, { childList: true });
    watch();
    return () => {
      children.disconnect();
      sizes.disconnect();
    };
  }, [box]);
  return scrolls;
}
