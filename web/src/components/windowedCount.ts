// How many rows a "Show more" list shows so that the row at `keepVisible`
// (-1 for none) is among them: whole steps of `increment`, never fewer than
// `initial`, and never fewer than already shown.
export function countKeeping(
  count: number,
  keepVisible: number,
  initial: number,
  increment: number,
): number {
  if (keepVisible < count) return count;
  return Math.max(
    initial,
    Math.ceil((keepVisible + 1) / increment) * increment,
  );
}
