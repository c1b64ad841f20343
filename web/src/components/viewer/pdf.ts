// The PDF renderer as the viewer uses it: a worker served from the page's own
// files, the character maps and standard fonts shipped beside it (Chinese,
// Japanese and Korean PDFs need them), and no code built from strings.
import {
  getDocument,
  GlobalWorkerOptions,
  PDFWorker,
  RenderingCancelledException,
  TextLayer,
  type PDFDocumentProxy,
  type RenderTask,
} from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import { fetchFile } from "../../core/bridge/commands";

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
  const bytes = fetchFile(src).then((response) => {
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

// A render of one page into one canvas: `done` answers true once the page
// is shown, false when the render was cancelled, and fails on any other
// error of the renderer.
export interface PageRender {
  done: Promise<boolean>;
  cancel: () => void;
}

// The render each canvas runs. The renderer refuses a second render on a
// canvas that is still being drawn, so a new one cancels the one going and
// waits for it to let go before it even resizes the canvas.
const rendering = new WeakMap<HTMLCanvasElement, PageRender>();

// Draws page `number` at `width` CSS pixels into `canvas`, with its text
// layer in `textLayer`, after the render still going on that canvas ends.
export function renderPage(
  pdf: PDFDocumentProxy,
  number: number,
  width: number,
  canvas: HTMLCanvasElement,
  textLayer: HTMLDivElement,
): PageRender {
  const previous = rendering.get(canvas);
  previous?.cancel();
  let cancelled = false;
  let task: RenderTask | null = null;
  const done = (async () => {
    await previous?.done.catch(() => undefined);
    if (cancelled) return false;
    const page = await pdf.getPage(number);
    if (cancelled) return false;
    const base = page.getViewport({ scale: 1 });
    const viewport = page.getViewport({ scale: width / base.width });
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.floor(viewport.width * ratio);
    canvas.height = Math.floor(viewport.height * ratio);
    canvas.style.width = `${Math.floor(viewport.width)}px`;
    canvas.style.height = `${Math.floor(viewport.height)}px`;
    const context = canvas.getContext("2d");
    if (!context) return false;
    // The text is laid out aside while the page is drawn, and shown with it;
    // a render that was stopped leaves the shown layer as it was.
    const staged = document.createElement("div");
    task = page.render({
      canvasContext: context,
      viewport,
      transform: ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0],
    });
    try {
      await Promise.all([
        task.promise,
        new TextLayer({
          textContentSource: page.streamTextContent(),
          container: staged,
          viewport,
        }).render(),
      ]);
    } catch (error) {
      if (cancelled || error instanceof RenderingCancelledException)
        return false;
      throw error;
    }
    if (cancelled) return false;
    textLayer.style.setProperty("--scale-factor", String(viewport.scale));
    textLayer.style.width = staged.style.width;
    textLayer.style.height = staged.style.height;
    textLayer.dataset.mainRotation = staged.dataset.mainRotation;
    textLayer.replaceChildren(...staged.childNodes);
    return true;
  })();
  const render: PageRender = {
    done,
    cancel: () => {
      cancelled = true;
      task?.cancel();
    },
  };
  rendering.set(canvas, render);
  return render;
}
