import { useEffect, useState } from "react";
import {
  createUpdateMachine,
  startupSchedule,
  type UpdatePhase,
} from "../../core/app/update";
import { UpdateDialog } from "./UpdateDialog";

const SHOWN: readonly UpdatePhase[] = [
  "available",
  "downloading",
  "installing",
  "ready",
];

// The silent check a while after the frame first shows; it speaks only when
// an update is offered.
export function StartupUpdateCheck() {
  const [machine] = useState(() => createUpdateMachine());
  useEffect(
    () => startupSchedule.onMount(() => void machine.getState().checkNow(true)),
    [machine],
  );
  return <UpdateDialog machine={machine} phases={SHOWN} />;
}
