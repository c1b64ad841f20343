import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Commands = typeof import("./commands");
// Each test loads the module afresh: it reads the shell's features once.
let commands: Commands;
beforeEach(async () => {
  vi.resetModules();
  commands = await import("./commands");
});

const FEATURES = "plugin:app|shell_features";

// The program as the bridge shows it: the shell tells `features` (a status
// and body), and each other operation answers `reply`. `sent` holds the calls
// of operations other than the features; `featureCalls` counts those.
let featureCalls = 0;
function program(
  reply: (command: string, args: unknown) => { status: number; body: unknown },
  features: { status: number; body: unknown } = {
    status: 200,
    body: { updateAddress: false, nativeDialogs: true },
  },
) {
  const sent: { command: string; args: unknown }[] = [];
  featureCalls = 0;
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const command = decodeURIComponent(url.replace("/ipc/", ""));
    const args = JSON.parse(String(init.body));
    if (command === FEATURES) featureCalls += 1;
    else sent.push({ command, args });
    const { status, body } =
      command === FEATURES ? features : reply(command, args);
    return new Response(JSON.stringify(body), { status });
  });
  return sent;
}

const answering = (body: unknown) => program(() => ({ status: 200, body }));
const noNativeDialogs = () =>
  program(() => ({ status: 400, body: "native dialogs are unavailable" }));

// A person at the prompt answering `typed`; `asked` collects its titles.
function promptAnswering(typed: string | null) {
  const asked: string[] = [];
  vi.stubGlobal("window", {
    prompt: (title: string) => {
      asked.push(title);
      return typed;
    },
  });
  return asked;
}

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
    expect(await commands.pickFiles()).toEqual(want);
    expect(sent).toEqual([
      {
        command: "plugin:dialog|open",
        args: { options: { multiple: true, title: "Open File" } },
      },
    ]);
  });

  it.each([
    {
      name: "a folder",
      pick: (c: Commands) => c.pickFolder(),
      key: "file_dialog.select_folder",
    },
    {
      name: "files",
      pick: (c: Commands) => c.pickFiles(),
      key: "file_dialog.open_file",
    },
    {
      name: "a place to save",
      pick: (c: Commands) => c.saveDialog(),
      key: "file_dialog.save_file",
    },
  ])(
    "titles the dialog for $name in the page's language",
    async ({ pick, key }) => {
      const sent = answering(null);
      commands.setDialogTitleTranslator((k) => `fr:${k}`);
      await pick(commands);
      expect(sent[0].args).toMatchObject({ options: { title: `fr:${key}` } });
    },
  );

  it.each([
    { name: "no current folder", current: undefined, start: {} },
    { name: "an empty current folder", current: "", start: {} },
    {
      name: "the current folder",
      current: "/media/usb/Docs",
      start: { defaultPath: "/media/usb/Docs" },
    },
  ])("asks for one folder, starting in $name", async ({ current, start }) => {
    const sent = answering("/home/me/Docs");
    expect(await commands.pickFolder("Choose", current)).toBe("/home/me/Docs");
    expect(sent[0].args).toEqual({
      options: { directory: true, multiple: false, title: "Choose", ...start },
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
      const asked = promptAnswering(typed);
      expect(await commands.pickFolder()).toBe(folder);
      expect(await commands.pickFiles()).toEqual(files);
      expect(asked).toEqual(["Select Folder", "Open File"]);
    },
  );

  it.each([
    { name: "open", pick: (c: Commands) => c.pickFile(), title: "Open File" },
    { name: "save", pick: (c: Commands) => c.saveDialog(), title: "Save File" },
  ])(
    "a shell known to lack native dialogs is never asked to $name one",
    async ({ pick, title }) => {
      const sent = program(
        () => ({ status: 500, body: "must not be called" }),
        {
          status: 200,
          body: { updateAddress: false, nativeDialogs: false },
        },
      );
      const asked = promptAnswering("/srv/a.pdf");
      expect(await pick(commands)).toBe("/srv/a.pdf");
      expect(await pick(commands)).toBe("/srv/a.pdf");
      expect(sent).toEqual([]);
      expect(featureCalls).toBe(1);
      expect(asked).toEqual([title, title]);
    },
  );

  it("a program that cannot tell its features is asked for the dialog", async () => {
    const sent = program(() => ({ status: 200, body: "/srv/b.pdf" }), {
      status: 404,
      body: "command plugin:app|shell_features not found",
    });
    expect(await commands.pickFile()).toBe("/srv/b.pdf");
    expect(sent.map((call) => call.command)).toEqual(["plugin:dialog|open"]);
  });

  it("passes any other failure on", async () => {
    program(() => ({ status: 400, body: "plugin:dialog|open not allowed" }));
    await expect(commands.openDialog({})).rejects.toBe(
      "plugin:dialog|open not allowed",
    );
  });
});

describe("paths", () => {
  it("asks the shell for the application-data folder", async () => {
    const sent = answering("/home/me/.local/share/com.kestrova.app");
    expect(await commands.appDataDir()).toBe(
      "/home/me/.local/share/com.kestrova.app",
    );
    expect(sent).toEqual([
      { command: "plugin:path|resolve_directory", args: { directory: 14 } },
    ]);
  });

  it("a page outside the window asks the bridge for stored files", () => {
    expect(commands.fileAddress("/srv/a.pdf")).toBe("/files/%2Fsrv%2Fa.pdf");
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
    expect(commands.fileAddressFor(kind, path)).toBe(want);
  });
});
