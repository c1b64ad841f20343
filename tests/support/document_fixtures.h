#pragma once
// Makers of the small documents the text readers are tested on: rendered
// text as a PNG, PDFs with a text layer or only a picture of their text,
// ZIP packages (docx, xlsx) and compound files (msg). Each throws
// std::runtime_error when it cannot write.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using cairo_t = struct _cairo;

namespace kestrova::testing {

// `lines` drawn black on white in a plain sans-serif face (one with Han
// characters for lines that hold them), large enough to recognise, as a 300
// dpi scan turned `quarter_turns` times clockwise.
void write_text_png(const std::filesystem::path& path, const std::vector<std::string>& lines,
                    int quarter_turns = 0);

// The same scan as a grey JPEG whose EXIF block holds `exif_orientation` (1,
// 3, 6 or 8) and whose pixels are stored as a camera with that tag stores
// them: upright only once turned as the tag says.
void write_text_jpeg(const std::filesystem::path& path, const std::vector<std::string>& lines,
                     int exif_orientation);

// An A4 colour scan of `lines` at `dpi` on cream paper: a PNG when `path`
// ends in ".png", a JPEG otherwise.
void write_colour_scan(const std::filesystem::path& path, const std::vector<std::string>& lines,
                       double dpi);

// A one-page PDF holding only a scan of `lines` turned `scan_turns` times
// clockwise, with `rotate` (0, 90, 180 or 270) as the page's /Rotate. A
// viewer shows it upright when the two make a whole turn.
void write_rotated_scan_pdf(const std::filesystem::path& path,
                            const std::vector<std::string>& lines, int rotate, int scan_turns);

// A one-page PDF `inches_wide` wide (a poster, a plan) covered by one 600
// dpi colour scan of an A4 page of `lines`.
void write_poster_pdf(const std::filesystem::path& path, const std::vector<std::string>& lines,
                      double inches_wide);

struct PdfPage {
  std::vector<std::string> lines;
  bool scanned = false;   // only a picture of the lines, no text layer
  int quarter_turns = 0;  // clockwise: a page scanned sideways lies on a landscape page
  bool ruled = false;     // a rule drawn across the page under the lines
  bool logo = false;      // a logo (a filled disc in a square frame) drawn in the top right corner
  bool picture_logo = false;  // the same logo as a small picture, in the top left corner
  // Lines pasted under the others as a scan of a half page, A4-wide (a receipt,
  // a signed page), its text in no layer.
  std::vector<std::string> pasted_scan = {};
};

// An A4 page per entry, in order; with a `stamp`, that short line of real text
// over the top margin of every page, as a fax or a scanner stamps them.
void write_pdf(const std::filesystem::path& path, const std::vector<PdfPage>& pages,
               const std::string& stamp = "");

// A standard CJK font that a PDF names but does not embed, and the CMap of its
// Adobe character collection its text is shown through: the text reads back
// only where poppler has that collection's CMaps (Debian's poppler-data).
struct CidFont {
  std::string name;      // "STSong-Light"
  std::string encoding;  // a CMap of the collection; one ending in "-V" writes vertically
  std::string ordering;  // the collection: "GB1", "Japan1"
};
inline const CidFont kChineseSong{"STSong-Light", "UniGB-UCS2-H", "GB1"};
inline const CidFont kJapaneseMinchoVertical{"Ryumin-Light", "UniJIS-UCS2-V", "Japan1"};

// A one-page PDF whose `lines` (BMP characters) are shown in `font`: line
// under line from the top left or, written vertically, column after column
// from the top right.
void write_cid_font_pdf(const std::filesystem::path& path, const std::vector<std::string>& lines,
                        const CidFont& font = kChineseSong);

// A PDF written by hand whose page tree holds `pages` A4 pages, each a black
// bar and no text (a page recognition must read), and whose tree claims
// `claimed_pages`: as many, or a count the file does not hold.
void write_page_tree_pdf(const std::filesystem::path& path, int64_t pages, int64_t claimed_pages);

// `lines` as a 300 dpi scan of a page fed `degrees` askew (clockwise, the
// corners white): a PNG when `path` ends in ".png", a TIFF for ".tif",
// otherwise a PDF of that one picture.
void write_askew_scan(const std::filesystem::path& path, const std::vector<std::string>& lines,
                      double degrees);

// `lines` printed on a till roll 80 mm wide, in 8-point type, as a 300 dpi
// PNG held `degrees` askew (clockwise, the corners white): a receipt.
void write_askew_receipt(const std::filesystem::path& path, const std::vector<std::string>& lines,
                         double degrees);

// `lines` on an A4-wide page photographed at `dpi`, held `degrees` askew
// (clockwise, the corners white), stating no resolution: a PNG without a
// pHYs chunk when `path` ends in ".png", otherwise a JPEG whose JFIF density
// has no unit, as phones and screenshots save them. `grain_specks` dark
// specks 4 pixels across, strewn over the page the same way on every call,
// are the grain a phone's camera sees in paper.
void write_unstated_resolution_photo(const std::filesystem::path& path,
                                     const std::vector<std::string>& lines, double dpi,
                                     double degrees, int grain_specks = 0);

// `lines` drawn `text_pixels` high, black on white, in a picture `width` x
// `height` pixels that states no resolution (a PNG without a pHYs chunk): a
// photo of a sign, or a screenshot of a few words at screen size. A `framed`
// picture shows the edge of the sign's board, 3 pixels wide, just inside it.
void write_small_picture(const std::filesystem::path& path, const std::vector<std::string>& lines,
                         int width, int height, double text_pixels, bool framed = false);

// `lines` in black on a transparent background, as a 300 dpi PNG of
// straight alpha whose transparent pixels are black: what a screenshot or an
// exported picture often is.
void write_transparent_png(const std::filesystem::path& path,
                           const std::vector<std::string>& lines);

// A grey TIFF with one 300 dpi page per entry, each holding its lines as a
// scan would, turned clockwise as many times as its entry in `quarter_turns` says.
void write_tiff(const std::filesystem::path& path,
                const std::vector<std::vector<std::string>>& pages,
                const std::vector<int>& quarter_turns = {});

// A PNG whose header announces `width` x `height` grey pixels, `interlaced`
// or not, and whose data is missing: what a reader learns before decoding, at
// no cost to the test.
void write_png_header(const std::filesystem::path& path, uint32_t width, uint32_t height,
                      bool interlaced = false);

// `value` as four bytes, the highest first, as PNG and PDF write numbers.
std::string big_endian(uint32_t value);

// A PNG chunk of `type` holding `data`, with its length and checksum.
std::string png_chunk(const std::string& type, const std::string& data);

// `lines` drawn black in page units (points), under a 60-point margin, one
// every 26 points, in a face that has their characters; the caller's
// transformation of `cr` sets the scale.
void draw_lines(cairo_t* cr, const std::vector<std::string>& lines);

// The height in points of a page just tall enough for `lines` and its margins.
double text_page_height(const std::vector<std::string>& lines);

// A JPEG at quality 90 of `width` x `height` pixels, colour (three bytes a
// pixel, red first) or grey (one), whose row y is `row_at(y)`; the rows are
// asked for in order, from the top.
std::string jpeg_of_rows(int width, int height, bool colour,
                         const std::function<const unsigned char*(int)>& row_at);

// Writes `objects` as the numbered objects of a PDF, object 1 its catalogue,
// with the cross-reference table a reader needs to find them.
void write_pdf_objects(const std::filesystem::path& path, const std::vector<std::string>& objects);

using NamedBytes = std::vector<std::pair<std::string, std::string>>;

// A ZIP file with these entries, deflated, in order.
void write_zip(const std::filesystem::path& path, const NamedBytes& entries);

struct XlsxSheet {
  std::string name;
  std::string rows;  // the <row> elements of its <sheetData>
  std::string doctype =
      "";  // a document type declared before the part's root, as no real part does
};

struct XlsxBook {
  std::vector<XlsxSheet> sheets = {};
  std::string shared_strings = "";  // the <si> items of xl/sharedStrings.xml; empty: no such part
  std::string styles = "";  // the content of xl/styles.xml's <styleSheet>; empty: no such part
  // The workbook names a shared-strings and a styles part even where it holds none.
  bool names_absent_parts = false;
};

// An xlsx package of `book`, its parts where Excel puts them.
void write_xlsx(const std::filesystem::path& path, const XlsxBook& book);

// A compound (OLE) file whose root holds these streams. A name with "/" puts
// the stream into storages of those names, as deep as it goes
// ("__attach_version1.0_#00000000/__substg1.0_3701000D/...").
void write_compound_file(const std::filesystem::path& path, const NamedBytes& streams);

// Points every directory entry named `name` in the compound file at `path`
// at the data of the largest of them, as a file built to be read many times
// over its size does. Throws std::runtime_error when none is so named.
void share_compound_stream(const std::filesystem::path& path, std::string_view name);

// The fixed-size properties stream of a message's storage: a header of
// `header_bytes` (32 for the file's message, 24 for a message attached to it,
// 8 for recipients and attachments), then one entry per {tag, value}.
std::string msg_fixed_properties(size_t header_bytes,
                                 const std::vector<std::pair<uint32_t, uint64_t>>& entries);

// `utf8` as UTF-16 little-endian bytes, the encoding of a message's text streams.
std::string utf16le(std::string_view utf8);

}  // namespace kestrova::testing
