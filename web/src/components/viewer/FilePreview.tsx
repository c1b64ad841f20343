import type { PDFDocumentProxy } from "pdfjs-dist";
import {
  ChevronLeft,
  ChevronRight,
  ExternalLink,
  FileQuestion,
  ZoomIn,
  ZoomOut,
} from "lucide-react";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { systemApi } from "../../core/bridge/api";
import { fileAddress } from "../../core/bridge/commands";
import { withoutCutMarker } from "../../core/processing/cutText";
import type { Document } from "../../core/bridge/types";
import { Button } from "../ui/Button";
import { Spinner } from "../ui/Spinner";
import { highlightPattern, markExcerpt } from "./highlight";
import { fetchPdfBytes, openPdf, renderPage, rendererReady } from "./pdf";
import { useStoredImage } from "./storedImage";

export const ZOOM_STEPS = [0.5, 0.75, 1, 1.25, 1.5, 2] as const;
const START_ZOOM = 2;
export const PDF_STALL_MS = 10_000;
const TEXT_TYPES = new Set(["docx", "xlsx", "eml", "msg"]);
const MIN_PAGE_WIDTH = 200;
const PAGE_PADDING = 32;

// The document's text; one the sidecar read only in part says so at its end.
function ExtractedText({ text }: { text: string }) {
  const { t } = useTranslation();
  const stored = withoutCutMarker(text);
  return (
    <div className="px-4 py-3">
      <pre className="whitespace-pre-wrap break-words font-sans text-sm">
        {stored.text}
      </pre>
      {stored.cut && (
        <p
          className="mt-3 border-t border-border pt-2 text-xs italic text-muted-foreground"
          data-testid="text-cut"
        >
          {t("viewer.text_cut")}
        </p>
      )}
    </div>
  );
}

export interface FilePreviewProps {
  doc: Document;
  path: string; // storage root + "/" + relative path
  initialPage?: number;
  highlight?: string;
}

function usePreviewWidth(ref: React.RefObject<HTMLDivElement>) {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    setWidth(element.clientWidth);
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}

function PdfView({
  bytes,
  width,
  zoom,
  initialPage,
  highlight,
  onPages,
  page,
  setPage,
}: {
  bytes: Promise<ArrayBuffer>;
  width: number;
  zoom: number;
  initialPage?: number;
  highlight?: string;
  onPages: (count: number) => void;
  page: number;
  setPage: (page: number) => void;
}) {
  const { t } = useTranslation();
  const [pdf, setPdf] = useState<PDFDocumentProxy | null>(null);
  const [failed, setFailed] = useState(false);
  const [shown, setShown] = useState<number | null>(null);
  const everShown = useRef(false);
  const canvas = useRef<HTMLCanvasElement>(null);
  const textLayer = useRef<HTMLDivElement>(null);

  // A PDF that shows no page within the limit counts as failed, even if it
  // would load later. The clock starts once the renderer itself runs.
  useEffect(() => {
    let gone = false;
    let stall: ReturnType<typeof setTimeout> | undefined;
    everShown.current = false;
    setPdf(null);
    setFailed(false);
    setShown(null);
    (async () => {
      await rendererReady();
      if (gone) return;
      stall = setTimeout(() => {
        if (!everShown.current) {
          gone = true;
          setFailed(true);
        }
      }, PDF_STALL_MS);
      const opened = await openPdf(await bytes);
      if (gone) return void opened.destroy();
      onPages(opened.numPages);
      const start =
        initialPage && initialPage >= 1 && initialPage <= opened.numPages
          ? initialPage
          : 1;
      setPage(start);
      setPdf(opened);
    })().catch((error: unknown) => {
      console.error("[viewer] PDF failed to load:", error);
      if (!gone) setFailed(true);
    });
    return () => {
      gone = true;
      clearTimeout(stall);
    };
    // The document is opened again only for another file.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bytes]);

  useEffect(() => () => void pdf?.destroy(), [pdf]);

  const pageWidth = Math.max(MIN_PAGE_WIDTH, (width - PAGE_PADDING) * zoom);
  // The page follows the preview's width, so a scrollbar that comes or goes
  // starts another render; the one it replaces is cancelled, which is no
  // failure. Only loading, or the stall limit, fails the preview.
  useEffect(() => {
    if (!pdf || failed || !canvas.current || !textLayer.current || width === 0)
      return;
    const layer = textLayer.current;
    const render = renderPage(pdf, page, pageWidth, canvas.current, layer);
    render.done
      .then((done) => {
        if (!done) return;
        if (highlight && page === initialPage) {
          const pattern = highlightPattern(highlight);
          if (pattern) markExcerpt(layer, pattern);
        }
        everShown.current = true;
        setShown(page);
      })
      .catch((error: unknown) => {
        console.error("[viewer] PDF page failed:", error);
      });
    return render.cancel;
  }, [pdf, page, pageWidth, failed, width, highlight, initialPage]);

  if (failed)
    return (
      <p role="alert" className="px-4 py-10 text-center text-sm text-danger">
        {t("viewer.pdf_failed")}
      </p>
    );
  return (
    <div
      className="relative mx-auto w-fit"
      data-testid="pdf-page"
      data-rendered-page={shown ?? ""}
    >
      {shown === null && (
        <div className="absolute inset-0 flex min-h-40 items-center justify-center">
          <Spinner label={t("common.loading")} />
        </div>
      )}
      <canvas ref={canvas} className="block bg-white shadow-card" />
      <div ref={textLayer} className="textLayer" />
    </div>
  );
}

export default function FilePreview({
  doc,
  path,
  initialPage,
  highlight,
}: FilePreviewProps) {
  const { t } = useTranslation();
  const [exists, setExists] = useState<boolean | null>(null);
  const [zoomAt, setZoomAt] = useState(START_ZOOM);
  const [pages, setPages] = useState<number | null>(null);
  const [page, setPage] = useState(1);
  const area = useRef<HTMLDivElement>(null);
  const width = usePreviewWidth(area);
  const type = doc.fileType.toLowerCase();
  const isPdf = type === "pdf";
  const isImage = type === "image";
  const zoom = ZOOM_STEPS[zoomAt];

  useEffect(() => {
    let current = true;
    setExists(null);
    setPages(null);
    setPage(1);
    systemApi.fileExists(path).then(
      (found) => current && setExists(found),
      () => current && setExists(false),
    );
    return () => {
      current = false;
    };
  }, [path]);

  const src = `${fileAddress(path)}?v=${doc.version}`;
  // A PDF's bytes and the renderer are asked for while the file's presence
  // is checked, not after.
  const pdfBytes = useMemo(
    () => (isPdf ? fetchPdfBytes(src) : null),
    [isPdf, src],
  );
  useEffect(() => {
    if (isPdf) rendererReady().catch(() => undefined);
  }, [isPdf]);
  const image = useStoredImage(isImage ? src : null);
  const openExternal = () =>
    void systemApi.openFile(path).catch(() => undefined);

  const loading = (
    <div className="flex h-40 items-center justify-center">
      <Spinner label={t("common.loading")} />
    </div>
  );
  let body;
  if (exists === null) body = loading;
  else if (!exists)
    body = (
      <div
        className="flex flex-col items-center gap-1 px-4 py-12 text-center"
        role="status"
      >
        <FileQuestion className="h-6 w-6 text-muted-foreground" />
        <p className="text-sm font-medium">{t("viewer.file_missing")}</p>
        <p className="text-xs text-muted-foreground">
          {t("viewer.file_missing_hint")}
        </p>
      </div>
    );
  else if (pdfBytes)
    body = (
      <PdfView
        bytes={pdfBytes}
        width={width}
        zoom={zoom}
        initialPage={initialPage}
        highlight={highlight}
        onPages={setPages}
        page={page}
        setPage={setPage}
      />
    );
  else if (isImage && image.state === "shown")
    body = (
      <img
        src={image.address}
        alt={doc.filename}
        style={{ width: `${zoom * 100}%` }}
        className="mx-auto block"
      />
    );
  else if (isImage && image.state === "loading") body = loading;
  else if (TEXT_TYPES.has(type))
    body = doc.ocrText ? (
      <ExtractedText text={doc.ocrText} />
    ) : (
      <p className="px-4 py-10 text-center text-sm text-muted-foreground">
        {t("viewer.no_text")}
      </p>
    );
  else
    body = (
      <p className="px-4 py-10 text-center text-sm text-muted-foreground">
        {t("viewer.no_preview")}
      </p>
    );

  return (
    <section
      className="flex min-w-0 flex-col rounded-lg border border-border bg-muted/30"
      aria-label={t("viewer.preview")}
    >
      <div className="flex flex-wrap items-center gap-1 border-b border-border px-2 py-1.5">
        {exists && isPdf && (
          <>
            <Button
              variant="ghost"
              size="icon"
              aria-label={t("viewer.previous_page")}
              title={t("viewer.previous_page")}
              disabled={page <= 1}
              onClick={() => setPage(page - 1)}
            >
              <ChevronLeft className="h-4 w-4" />
            </Button>
            <span
              className="min-w-16 text-center text-xs tabular-nums"
              data-testid="page-count"
            >
              {t("viewer.page_of", { page, total: pages ?? "…" })}
            </span>
            <Button
              variant="ghost"
              size="icon"
              aria-label={t("viewer.next_page")}
              title={t("viewer.next_page")}
              disabled={pages === null || page >= pages}
              onClick={() => setPage(page + 1)}
            >
              <ChevronRight className="h-4 w-4" />
            </Button>
          </>
        )}
        {exists && (isPdf || isImage) && (
          <>
            <Button
              variant="ghost"
              size="icon"
              aria-label={t("viewer.zoom_out")}
              title={t("viewer.zoom_out")}
              disabled={zoomAt === 0}
              onClick={() => setZoomAt(zoomAt - 1)}
            >
              <ZoomOut className="h-4 w-4" />
            </Button>
            <span className="w-12 text-center text-xs tabular-nums">
              {Math.round(zoom * 100)}%
            </span>
            <Button
              variant="ghost"
              size="icon"
              aria-label={t("viewer.zoom_in")}
              title={t("viewer.zoom_in")}
              disabled={zoomAt === ZOOM_STEPS.length - 1}
              onClick={() => setZoomAt(zoomAt + 1)}
            >
              <ZoomIn className="h-4 w-4" />
            </Button>
          </>
        )}
        <Button
          variant="ghost"
          size="sm"
          className="ml-auto"
          onClick={openExternal}
        >
          <ExternalLink className="h-4 w-4" />
          {t("viewer.open_external")}
        </Button>
      </div>
      {/* The box scrolls on its own, so it takes focus: a keyboard user
          scrolls it with the arrow keys. */}
      <div
        ref={area}
        tabIndex={0}
        role="region"
        aria-label={
          TEXT_TYPES.has(type)
            ? t("viewer.extracted_text")
            : t("viewer.preview")
        }
        className="max-h-[520px] overflow-auto p-4 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-ring"
      >
        {body}
      </div>
    </section>
  );
}
