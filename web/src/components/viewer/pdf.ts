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

// The bytes of the file at `src`, asked for at once so that the download
// overlaps whatever else the preview waits for. A failure is kept for
// whoever reads the bytes, and reported by nothing else.
export function fetchPdfBytes(src: string): Promise<ArrayBuffer> {
  const bytes = fetch(src).then((response) => {
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return response.arrayBuffer();
  });
  bytes.catch(() => undefined);
  return bytes;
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
  // The text is laid out aside while the page is drawn, and shown with it;
  // a render that was stopped leaves the shown layer as it was.
  const staged = document.createElement("div");
  await Promise.all([
    page.render({
      canvasContext: context,
      viewport,
      transform: ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0],
    }).promise,
    new TextLayer({
      textContentSource: page.streamTextContent(),
      container: staged,
      viewport,
    }).render(),
  ]);
  if (cancelled()) return false;
  textLayer.style.setProperty("--scale-factor", String(viewport.scale));
  textLayer.style.width = staged.style.width;
  textLayer.style.height = staged.style.height;
  textLayer.dataset.mainRotation = staged.dataset.mainRotation;
  textLayer.replaceChildren(...staged.childNodes);
  return true;
}
