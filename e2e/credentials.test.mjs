// The page's proof of access stays with the page's own address. A browser
// sends the cookies of 127.0.0.1 to every port there, whatever program
// listens on it; such a program, visited in the same browser, must receive
// nothing that the bridge then accepts.
import assert from "node:assert/strict";
import { once } from "node:events";
import { createServer, request } from "node:http";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { newSession } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// A page that asks its own server for a picture and, with credentials, for
// data, as any page on loopback may.
const OTHER_PAGE = `<!doctype html><title>Another program</title>
<img src="/picture.png" alt="">
<script>fetch("/data", { credentials: "include" });</script>`;

// Another program's server, recording the headers of every request.
async function otherProgram(t) {
  const received = [];
  let dataAsked;
  const asked = new Promise((resolve) => (dataAsked = resolve));
  const server = createServer((req, res) => {
    received.push({ url: req.url, headers: req.headers });
    if (req.url === "/data") dataAsked();
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end(req.url === "/" ? OTHER_PAGE : "");
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  t.after(() => new Promise((resolve) => server.close(resolve)));
  return {
    address: `http://127.0.0.1:${server.address().port}/`,
    received,
    dataAsked: asked,
  };
}

// What the bridge answers a call that carries `headers` as another program
// received them, less those naming that program's own address.
function replay(kestrova, headers) {
  const carried = { ...headers };
  for (const name of [
    "host",
    "origin",
    "referer",
    "content-length",
    "connection",
  ])
    delete carried[name];
  return new Promise((resolve, reject) => {
    const req = request(
      `${kestrova.origin}/ipc/get_storage_root`,
      { method: "POST", headers: carried },
      (res) => {
        res.resume();
        resolve(res.statusCode);
      },
    );
    req.on("error", reject);
    req.end("{}");
  });
}

test("another program on loopback, visited in the same browser, receives nothing the bridge accepts", async (t) => {
  const session = await newSession(t, browser);
  const { page, context, errors } = await session.open();
  // The page runs, and its calls were accepted.
  await page.getByRole("heading", { name: "Choose your language" }).waitFor();

  const other = await otherProgram(t);
  const tab = await context.newPage();
  await tab.goto(other.address);
  await other.dataAsked;
  await page.goto(other.address);

  assert.ok(other.received.length >= 3, JSON.stringify(other.received));
  for (const { url, headers } of other.received) {
    assert.ok(
      !JSON.stringify(headers).includes(session.kestrova.token),
      `${url} brought the bridge token: ${JSON.stringify(headers)}`,
    );
    assert.equal(await replay(session.kestrova, headers), 401, url);
  }
  assert.deepEqual(errors, []);
});
