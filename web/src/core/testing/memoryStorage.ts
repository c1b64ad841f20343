// Local storage for unit tests: a map, or one that refuses every access.
export function memoryStorage(
  initial: Record<string, string> = {},
  options: { throwing?: boolean } = {},
): Storage {
  const items = new Map(Object.entries(initial));
  const guard = () => {
    if (options.throwing) throw new DOMException("denied", "SecurityError");
  };
  return {
    get length() {
      guard();
      return items.size;
    },
    key: (index) => (guard(), [...items.keys()][index] ?? null),
    getItem: (key) => (guard(), items.get(key) ?? null),
    setItem: (key, value) => (guard(), void items.set(key, String(value))),
    removeItem: (key) => (guard(), void items.delete(key)),
    clear: () => (guard(), items.clear()),
  };
}
