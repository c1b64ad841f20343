// The program's component report hashes the bundled programs, so the page
// reads it once for its whole life (not once per visit of the section) and
// again only when the user asks for a refresh. A failed read is tried again
// next time.
export function holdOnce<T>(
  read: () => Promise<T>,
): (refresh: boolean) => Promise<T> {
  let held: Promise<T> | null = null;
  return (refresh) => {
    if (refresh || !held) {
      const fetched = read();
      held = fetched;
      fetched.catch(() => {
        if (held === fetched) held = null;
      });
    }
    return held;
  };
}
