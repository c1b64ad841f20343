import { afterEach, describe, expect, it, vi } from "vitest";
import {
  appDataDir,
  fileAddress,
  fileAddressFor,
  openDialog,
  pickFiles,
  pickFolder,
} from "./commands";

// The program as the bridge shows it: each operation answers `reply`.
function program(
  reply: (command: string, args: unknown) => { status: number; body: unknown },
) {
  const sent: { command: string; args: unknown }[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const command = decodeURIComponent(url.replace("/ipc/", ""));
    const args = JSON.parse(String(init.body));
    sent.push({ command, args });
    const { status, body } = reply(command, args);
    return new Response(JSON.stringify(body), { status });
  });
  return sent;
}

const answering = (body: unknown) => program(() => ({ status: 200, body }));
const noNativeDialogs = () =>
  program(() => ({ status: 400, body: "native dialogs are unavailable" }));

afterEach(() => vi.unstubAllGlobals());

describe("native dialogs", () => {
  it.each([
    { name: "dismissed", answer: null, want: [] },
    { name: "one file", answer: "/tmp/a.pdf", want: ["/tmp/a.pdf"] },
    {
      name: "several files",
      answer: ["/tmp/a.pdf", "/tmp/b.png"],
      want: ["/tmp/a.pdf", "/tmp/b.png"],
    },
  ])("pickFiles with $name", async ({ answer, want }) => {
    const sent = answering(answer);
    expect(await pickFiles()).toEqual(want);
    expect(sent).toEqual([
      { command: "plugin:dialog|open", args: { options: { multiple: true } } },
    ]);
  });

  it("asks for one folder", async () => {
    const sent = answering("/home/me/Docs");
    expect(await pickFolder("Choose")).toBe("/home/me/Docs");
    expect(sent[0].args).toEqual({
      options: { directory: true, multiple: false, title: "Choose" },
    });
  });

  it.each([
    {
      name: "a typed path",
      typed: "  /srv/docs  ",
      folder: "/srv/docs",
      files: ["/srv/docs"],
    },
    { name: "a cancelled prompt", typed: null, folder: null, files: [] },
    { name: "an empty answer", typed: "   ", folder: null, files: [] },
  ])(
    "asks for $name in a browser without native dialogs",
    async ({ typed, folder, files }) => {
      noNativeDialogs();
      const asked: string[] = [];
      vi.stubGlobal("window", {
        prompt: (title: string) => {
          asked.push(title);
          return typed;
        },
      });
      expect(await pickFolder()).toBe(folder);
      expect(await pickFiles()).toEqual(files);
      expect(asked).toEqual(["Select Folder", "Open File"]);
    },
  );

  it("passes any other failure on", async () => {
    program(() => ({ status: 400, body: "plugin:dialog|open not allowed" }));
    await expect(openDialog({})).rejects.toBe("plugin:dialog|open not allowed");
  });
});

describe("paths", () => {
  it("asks the shell for the application-data folder", async () => {
    const sent = answering("/home/me/.local/share/com.kestrova.app");
    expect(await appDataDir()).toBe("/home/me/.local/share/com.kestrova.app");
    expect(sent).toEqual([
      { command: "plugin:path|resolve_directory", args: { directory: 14 } },
    ]);
  });

  it("a page outside the window asks the bridge for stored files", () => {
    expect(fileAddress("/srv/a.pdf")).toBe("/files/%2Fsrv%2Fa.pdf");
  });

  it.each([
    [
      "window",
      "/srv/docs/a b.pdf",
      "asset://localhost/%2Fsrv%2Fdocs%2Fa%20b.pdf",
    ],
    ["window", "/srv/d#1?.pdf", "asset://localhost/%2Fsrv%2Fd%231%3F.pdf"],
    [
      "window",
      "/srv/文件/a b.pdf",
      "asset://localhost/%2Fsrv%2F%E6%96%87%E4%BB%B6%2Fa%20b.pdf",
    ],
    [
      "bridge",
      "/srv/文件/a b.pdf",
      "/files/%2Fsrv%2F%E6%96%87%E4%BB%B6%2Fa%20b.pdf",
    ],
    ["bridge", "/srv/../etc/x#?", "/files/%2Fsrv%2F..%2Fetc%2Fx%23%3F"],
  ] as const)("file address through the %s of %s", (kind, path, want) => {
    expect(fileAddressFor(kind, path)).toBe(want);
  });
});
