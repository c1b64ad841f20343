// Files of the kinds a person brings besides PDFs: a Word document and a
// scanned page, each holding the text lines it is given.
import { execFile } from "node:child_process";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

const escapeXml = (text) =>
  text.replace(
    /[<>&"]/g,
    (c) => `&${{ "<": "lt", ">": "gt", "&": "amp", '"': "quot" }[c]};`,
  );

const W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const PACKAGE = {
  "[Content_Types].xml":
    '<?xml version="1.0" encoding="UTF-8"?>' +
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>' +
    "</Types>",
  "_rels/.rels":
    '<?xml version="1.0" encoding="UTF-8"?>' +
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>' +
    "</Relationships>",
};

// A Word document at `path` with one paragraph per line.
export async function writeDocx(path, lines) {
  const body = lines
    .map(
      (line) =>
        `<w:p><w:r><w:t xml:space="preserve">${escapeXml(line)}</w:t></w:r></w:p>`,
    )
    .join("");
  const parts = {
    ...PACKAGE,
    "word/document.xml": `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${W}"><w:body>${body}</w:body></w:document>`,
  };
  const folder = await mkdtemp(join(dirname(path), ".docx-"));
  try {
    for (const [name, text] of Object.entries(parts)) {
      await mkdir(dirname(join(folder, name)), { recursive: true });
      await writeFile(join(folder, name), text);
    }
    await run("zip", ["-q", "-X", "-r", path, ...Object.keys(parts)], {
      cwd: folder,
    });
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

// A PNG at `path` of a paper page holding `lines`, drawn by the browser as a
// scanner would see it: dark print on a greyish sheet, no text layer.
export async function writeScan(browser, path, lines) {
  const page = await browser.newPage({ viewport: { width: 900, height: 600 } });
  try {
    await page.setContent(
      `<body style="margin:0;background:#d9d6cf">
        <div style="margin:24px;padding:40px;background:#f4f1ea;color:#1c1c1c;
                    font:30px/1.6 'DejaVu Sans',sans-serif;min-height:440px"></div>
      </body>`,
    );
    await page.locator("div").evaluate((sheet, lines) => {
      for (const line of lines)
        sheet.appendChild(document.createElement("p")).textContent = line;
      for (const p of sheet.querySelectorAll("p")) p.style.margin = "0";
    }, lines);
    await page.screenshot({ path, type: "png" });
  } finally {
    await page.close();
  }
}
