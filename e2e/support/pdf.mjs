// Small PDFs written by the tests, with correct cross-reference tables so
// that every reader takes them as they are.

const escapePdf = (line) => line.replace(/[\\()]/g, "\\$&");

// A PDF with one page per entry of `pages`, each a list of text lines drawn
// over `drawing` (page content operators, none by default).
export function textPdfPages(pages, drawing = "") {
  const pageIds = pages.map((_, i) => 4 + 2 * i);
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    `<< /Type /Pages /Kids [${pageIds.map((id) => `${id} 0 R`).join(" ")}] /Count ${pages.length} >>`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  ];
  pages.forEach((lines, i) => {
    const stream = `${drawing && `${drawing} `}BT /F1 14 Tf 72 720 Td 18 TL ${lines
      .map((line) => `(${escapePdf(line)}) Tj T*`)
      .join(" ")} ET`;
    objects.push(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " +
        `/Resources << /Font << /F1 3 0 R >> >> /Contents ${pageIds[i] + 1} 0 R >>`,
      `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
    );
  });
  let pdf = "%PDF-1.4\n";
  const offsets = objects.map((body, i) => {
    const at = pdf.length;
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) pdf += `${String(at).padStart(10, "0")} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\n`;
  pdf += `startxref\n${xref}\n%%EOF\n`;
  return pdf;
}

// A one-page PDF whose text layer holds `lines`.
export function textPdf(lines) {
  return textPdfPages([lines]);
}

// A PDF of `count` pages, each titled "Page N" and covered in `marks` tiny
// squares, so that drawing one page takes the renderer many frames.
export function slowPdfPages(count, marks = 20_000) {
  const squares = [];
  for (let i = 0; i < marks; i += 1)
    squares.push(
      `${36 + (i % 270) * 2} ${60 + Math.floor(i / 270) * 2} 1 1 re`,
    );
  const drawing = `0.8 g ${squares.join(" ")} f`;
  const pages = Array.from({ length: count }, (_, i) => [`Page ${i + 1}`]);
  return textPdfPages(pages, drawing);
}
