// Calendar dates as the page and the program write them.

// The local calendar date `days` from today, as "%Y-%m-%d".
export function dateIn(days) {
  const d = new Date();
  d.setDate(d.getDate() + days);
  const pad = (n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}
