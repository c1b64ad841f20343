// Every test file starts at 20:30 of the run's local day, which the config
// places far west of UTC: there the UTC date is already tomorrow, so a day
// taken from UTC where the user's own is meant shows as a day off. The clock
// keeps running from there, and only `Date` moves: timers wait as usual, and
// a test's own fake timers start from the same evening.
const RealDate = Date;

function eveningOffsetMs(): number {
  const evening = new RealDate();
  evening.setHours(20, 30, 0, 0);
  return evening.getTime() - RealDate.now();
}

const offsetMs = eveningOffsetMs();

// A function rather than a class, so that `Date()` called without `new`
// still answers the time as text; a subclass of `Date` keeps its prototype.
function EveningDate(...args: unknown[]): Date | string {
  const now = RealDate.now() + offsetMs;
  if (!new.target) return new RealDate(now).toString();
  return Reflect.construct(
    RealDate,
    args.length === 0 ? [now] : args,
    new.target,
  );
}
EveningDate.prototype = RealDate.prototype;
EveningDate.now = () => RealDate.now() + offsetMs;
EveningDate.parse = RealDate.parse;
EveningDate.UTC = RealDate.UTC;

globalThis.Date = EveningDate as unknown as DateConstructor;
