// A stand-in for the program in unit tests: each command answers a value,
// rejects with a text, or runs a function of its arguments. Unknown commands
// reject as the program does. Every call is recorded in order.
import type { Invoke } from "../bridge/commands";
import type { CommandArgs } from "../bridge/transport";

export type FakeAnswer =
  | { value: unknown }
  | { error: string }
  | ((args: CommandArgs) => unknown | Promise<unknown>);

export interface FakeCall {
  command: string;
  args: CommandArgs;
}

export interface FakeProgram {
  invoke: Invoke;
  calls: FakeCall[];
  commands(): string[];
  argsOf(command: string): CommandArgs[];
}

export function fakeProgram(answers: Record<string, FakeAnswer>): FakeProgram {
  const calls: FakeCall[] = [];
  const invoke = (async (command: string, args: CommandArgs = {}) => {
    calls.push({ command, args });
    const answer = answers[command];
    if (answer === undefined) throw `command ${command} not found`;
    if (typeof answer === "function") return answer(args);
    if ("error" in answer) throw answer.error;
    return answer.value;
  }) as Invoke;
  return {
    invoke,
    calls,
    commands: () => calls.map((c) => c.command),
    argsOf: (command) =>
      calls.filter((c) => c.command === command).map((c) => c.args),
  };
}
