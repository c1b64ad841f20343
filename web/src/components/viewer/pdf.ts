// The PDF renderer as the viewer uses it: a worker served from the page's own
// files, the character maps and standard fonts shipped beside it (Chinese,
// Japanese and Korean PDFs need them), and no code built from strings.
import {
  getDocument,
  GlobalWorkerOptions,
  PDFWorker,
  TextLayer,
  type PDFDocumentProxy,
} from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";

GlobalWorkerOptions.workerSrc = workerUrl;

export const CMAP_URL = "/pdfjs/cmaps/";
export const STANDARD_FONTS_URL = "/pdfjs/standard_fonts/";

// One worker serves every document the viewer opens: starting one loads and
// compiles the renderer's 1.4 MB worker script again.
let sharedWorker: PDFWorker | null = null;
const worker = () => (sharedWorker ??= new PDFWorker());

// Resolves once the worker runs; a busy machine may take seconds to compile
// it, which is no fault of the document being opened.
export function rendererReady(): Promise<void> {
  return worker().promise;
}

export async function openPdf(bytes: ArrayBuffer): Promise<PDFDocumentProxy> {
  return getDocument({
    worker: worker(),
    data: new Uint8Array(bytes),
    cMapUrl: CMAP_URL,
    cMapPacked: true,
    standardFontDataUrl: STANDARD_FONTS_URL,
    isEvalSupported: false,
  }).promise;
}

// Draws page `number` at `width` CSS pixels into `canvas`, with its text
// layer in `textLayer`. Answers a function that stops a render still going.
export async function renderPage(
  pdf: PDFDocumentProxy,
  number: number,
  width: number,
  canvas: HTMLCanvasElement,
  textLayer: HTMLDivElement,
  cancelled: () => boolean,
): Promise<boolean> {
  const page = await pdf.getPage(number);
  const base = page.getViewport({ scale: 1 });
  const viewport = page.getViewport({ scale: width / base.width });
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.floor(viewport.width * ratio);
  canvas.height = Math.floor(viewport.height * ratio);
  canvas.style.width = `${Math.floor(viewport.width)}px`;
  canvas.style.height = `${Math.floor(viewport.height)}px`;
  const context = canvas.getContext("2d");
  if (!context || cancelled()) return false;
  await page.render({
    canvasContext: context,
    viewport,
    transform: ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0],
  }).promise;
  if (cancelled()) return false;
  textLayer.replaceChildren();
  textLayer.style.setProperty("--scale-factor", String(viewport.scale));
  await new TextLayer({
    textContentSource: page.streamTextContent(),
    container: textLayer,
    viewport,
  }).render();
  return !cancelled();
}
