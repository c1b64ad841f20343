/*
 * Times OCR on synthetic pages and bounds the sidecar's memory on heavy inputs. For each page kind
 * a file is written from known lines, read twice by the sidecar's OCR code in this process (the
 * second read timed and scored) and once by the tesseract command, giving a time figure and an
 * accuracy figure, each beside tesseract's. The memory figures write large, hostile or mixed
 * inputs under the work folder and record the peak resident memory of the built kestrova-sidecar
 * program reading them in turn, each held to 300 MiB.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "figures.h"
#include "measure.h"
#include "sidecar/ocr/document_ocr.h"
#include "sidecar_process.h"
#include "support/document_fixtures.h"
#include "support/hostile_pdfs.h"
#include "support/huge_pages.h"
#include "support/sample_pages.h"
#include "support/temp_dir.h"
#include "support/text_accuracy.h"

namespace kestrova::bench {
namespace {

namespace fs = std::filesystem;

using Accuracy = double (*)(std::string_view, std::string_view);

// A kind of page, scanned `pages` times into one TIFF (once when fed askew or
// photographed), and the language the tesseract command is told it is in.
// Its lines fill most of an A4 page.
struct PageKind {
  // Appears in both figure names of the kind.
  std::string name;
  std::vector<std::string> lines;
  // Quarter turns applied to every page, used only when the kind is written as a TIFF; 2 turns it
  // upside down.
  int quarter_turns = 0;
  // Nonzero makes the kind a single askew page.
  double skew_degrees = 0;
  // Passed to tesseract as -l and shown in the reference's name.
  std::string language;
  // Compares the wanted text with the text read and answers a fraction, which accuracy_percent
  // scales to a percent.
  Accuracy accuracy;
  std::string accuracy_unit;
  // The ratio limit of the time figure, held beside tesseract's time.
  double time_ratio_limit = 1.0;
  // Above 0, a phone's photo at this resolution, stating none, as a JPEG.
  double photo_dpi = 0;
};

struct Reading {
  double seconds_per_page = 0;
  double accuracy = 0;  // percent
};

// The wanted text repeats the kind's joined lines once per page, each followed by a newline: with
// 3 pages, three copies.
double accuracy_percent(const PageKind& kind, int pages, const std::string& got) {
  std::string want;
  for (int i = 0; i < pages; ++i) want += testing::joined_lines(kind.lines) + "\n";
  return 100 * kind.accuracy(want, got);
}

// Progress is ignored, and the deadline one hour ahead keeps slow pages from being cut short.
sidecar::OcrResult read_document(const fs::path& file) {
  return sidecar::read_document_text(
      file, [](uint32_t, uint32_t) {}, sidecar::ReadingDeadline::in(std::chrono::hours(1)));
}

// A sidecar that has read such a page before: the languages it needs are loaded.
Reading read_by_sidecar(const PageKind& kind, const fs::path& file, int pages) {
  // Only the second read is timed and scored; the first one's result is discarded.
  read_document(file);
  sidecar::OcrResult result;
  const double seconds = seconds_of([&] { result = read_document(file); });
  return {seconds / pages, accuracy_percent(kind, pages, result.text)};
}

// One run for every page, which loads the language once; on one thread, as
// the sidecar recognises.
Reading read_by_tesseract(const PageKind& kind, const fs::path& file, int pages) {
  // tesseract is given this base name without an extension and writes its text to it with .txt
  // appended, which is read back below.
  const fs::path out = file.parent_path() / "tesseract-out";
  // The time includes starting the program and loading the language, spread over the pages.
  const double seconds = seconds_to_run({{"env", "OMP_THREAD_LIMIT=1", "tesseract", file.string(),
                                          out.string(), "-l", kind.language}});
  return {seconds / pages,
          accuracy_percent(kind, pages, testing::read_file(out.string() + ".txt"))};
}

void add_reading_figures(const BenchOptions& options, const PageKind& kind,
                         std::vector<Figure>& figures) {
  // Askew scans and photos are written as one page, so they and quick runs read one page;
  // otherwise three, the same count dividing both times and building the wanted text.
  const bool single = options.quick || kind.skew_degrees != 0 || kind.photo_dpi > 0;
  const int pages = single ? 1 : 3;
  const fs::path folder = options.work_dir / "ocr-pages";
  fs::create_directories(folder);
  // Every kind writes to the same names in one folder, so the next kind overwrites this file once
  // both readers are done with it.
  const fs::path file = folder / (kind.photo_dpi > 0 ? "photo.jpg" : "scan.tif");
  if (kind.photo_dpi > 0)
    testing::write_unstated_resolution_photo(file, kind.lines, kind.photo_dpi, kind.skew_degrees);
  else if (kind.skew_degrees != 0)
    testing::write_askew_scan(file, kind.lines, kind.skew_degrees);
  else
    testing::write_tiff(file, std::vector<std::vector<std::string>>(pages, kind.lines),
                        std::vector<int>(pages, kind.quarter_turns));
  const Reading ours = read_by_sidecar(kind, file, pages);
  const Reading tool = read_by_tesseract(kind, file, pages);
  const std::string reference = "tesseract -l " + kind.language;
  figures.push_back({.name = "sidecar OCR of " + kind.name,
                     .value = ours.seconds_per_page,
                     .unit = "s/page",
                     .reference_name = reference,
                     .reference = tool.seconds_per_page,
                     .ratio_limit = kind.time_ratio_limit});
  // Accuracy is better higher, and its ratio limit of 0.98 is held beside tesseract's accuracy on
  // the same file.
  figures.push_back({.name = kind.accuracy_unit + " accuracy of the sidecar on " + kind.name,
                     .value = ours.accuracy,
                     .unit = "%",
                     .better = Better::kHigher,
                     .reference_name = reference,
                     .reference = tool.accuracy,
                     .ratio_limit = 0.98});
}

// The peak of the built sidecar program reading `files` one after another, in MiB as every memory
// figure states.
double sidecar_peak_reading(const BenchOptions& options, const std::vector<fs::path>& files) {
  return peak_after_reading(options.binary_dir / "kestrova-sidecar", files);
}

// `extension` keeps its leading dot for the file name; substr(1) drops it for the figure name, so
// ".png" shows as png.
Figure peak_for_colour_page(const BenchOptions& options, const std::string& extension) {
  const fs::path folder = options.work_dir / "ocr-colour";
  fs::create_directories(folder);
  const fs::path page = folder / ("page600" + extension);
  testing::write_colour_scan(page, testing::english_invoice_lines(), 600);
  return {
      .name = "sidecar peak resident memory, one 600 dpi colour A4 page as " + extension.substr(1),
      .value = sidecar_peak_reading(options, {page}),
      .unit = "MiB",
      .limit = 300.0};
}

Figure peak_for_poster(const BenchOptions& options) {
  const fs::path folder = options.work_dir / "ocr-poster";
  fs::create_directories(folder);
  const fs::path poster = folder / "poster.pdf";
  testing::write_poster_pdf(poster, testing::english_invoice_lines(), 200);
  return {.name = "sidecar peak resident memory, a 200-inch-wide PDF page of one colour picture",
          .value = sidecar_peak_reading(options, {poster}),
          .unit = "MiB",
          .limit = 300.0};
}

// A scanned poster of both scripts, 20000 x 30000 pixels in one PDF page:
// read with every language loaded, brought down to what recognition reads.
Figure peak_for_scanned_poster(const BenchOptions& options) {
  const fs::path folder = options.work_dir / "ocr-scanned-poster";
  fs::create_directories(folder);
  const fs::path poster = folder / "poster.pdf";
  std::vector<std::string> lines = testing::english_invoice_lines();
  // English lines then the Chinese ones, so the one page holds both scripts.
  for (const auto& line : testing::chinese_lease_lines()) lines.push_back(line);
  testing::write_huge_page(poster, lines, {});
  return {.name =
              "sidecar peak resident memory, a 20000 x 30000 pixel scan of both scripts in a "
              "PDF page",
          .value = sidecar_peak_reading(options, {poster}),
          .unit = "MiB",
          .limit = 300.0};
}

// English and Chinese 300 dpi pages in turn, each its own request: every
// turn needs the other script's languages.
Figure peak_for_alternating_languages(const BenchOptions& options,
                                      const std::vector<std::string>& english,
                                      const std::vector<std::string>& chinese) {
  const fs::path folder = options.work_dir / "ocr-alternating";
  fs::create_directories(folder);
  testing::write_text_png(folder / "english.png", english);
  testing::write_text_png(folder / "chinese.png", chinese);
  std::vector<fs::path> pages;
  // A quick run reads one English and one Chinese page; a full one three such pairs, six requests
  // in all.
  for (int i = 0; i < (options.quick ? 1 : 3); ++i)
    pages.insert(pages.end(), {folder / "english.png", folder / "chinese.png"});
  return {.name = "sidecar peak resident memory, English and Chinese pages in turn",
          .value = sidecar_peak_reading(options, pages),
          .unit = "MiB",
          .limit = 300.0};
}

// PDFs of a few kilobytes or megabytes whose pages decode to gigabytes: three
// pages of content encoded as black 100000 x 100000 JBIG2 pages (1.25 GB
// each), 2 GB of deflated unknown operators, and a 1.25 GB JBIG2 picture whose
// dictionary claims 100 pixels square.
Figure peak_for_decoding_bombs(const BenchOptions& options) {
  const fs::path folder = options.work_dir / "ocr-bombs";
  fs::create_directories(folder);
  using testing::HostilePage;
  using testing::PageFiller;
  constexpr uint32_t kSide = 100'000;
  const HostilePage jbig2_content{"Chapter 2", PageFiller::kJbig2, "", 0, kSide};
  testing::write_hostile_pdf(folder / "jbig2-content.pdf",
                             {jbig2_content, jbig2_content, jbig2_content});
  // uint64_t{2} << 30 is 2147483648 bytes of the repeated text.
  testing::write_hostile_pdf(
      folder / "deflated.pdf",
      {{"Chapter 1"}, {"Chapter 2", PageFiller::kRepeated, "bomb\n", uint64_t{2} << 30}});
  testing::write_hostile_pdf(folder / "jbig2-picture.pdf",
                             {{"Chapter 1", PageFiller::kNone, "", 0, 0, kSide, 100}});
  return {
      .name =
          "sidecar peak resident memory, PDFs whose pages decode to gigabytes (JBIG2 and "
          "deflate bombs)",
      .value = sidecar_peak_reading(options, {folder / "jbig2-content.pdf", folder / "deflated.pdf",
                                              folder / "jbig2-picture.pdf"}),
      .unit = "MiB",
      .limit = 300.0};
}

// A workbook of `rows` rows, each an invoice's line and its amount.
void write_ledger(const fs::path& file, int rows) {
  // Cells hold inline strings and numbers only, so the book needs no shared strings; rows start at
  // 1 to match cell references such as A1.
  testing::XlsxBook book;
  book.sheets.push_back({"Ledger", ""});
  for (int row = 1; row <= rows; ++row) {
    const std::string r = std::to_string(row);
    book.sheets[0].rows += "<row r=\"" + r + "\"><c r=\"A" + r +
                           "\" t=\"inlineStr\"><is><t>Invoice F-2024-" + r +
                           " paid in Lyon</t></is></c><c r=\"B" + r + "\"><v>412.5</v></c></row>";
  }
  testing::write_xlsx(file, book);
}

// One sidecar that reads pages of every kind in turn, round after round, as
// it does over a session: its peak over them all.
Figure peak_over_a_session(const BenchOptions& options, const std::vector<std::string>& english,
                           const std::vector<std::string>& chinese) {
  const fs::path folder = options.work_dir / "ocr-session";
  fs::create_directories(folder);
  const auto french = testing::full_page(testing::french_certificate_lines());
  testing::write_text_png(folder / "english.png", english);
  testing::write_text_png(folder / "chinese.png", chinese);
  testing::write_tiff(folder / "french.tif", std::vector<std::vector<std::string>>{french, french});
  testing::write_colour_scan(folder / "colour.png", testing::english_invoice_lines(), 600);
  testing::write_colour_scan(folder / "colour.jpg", testing::english_invoice_lines(), 600);
  testing::write_askew_scan(folder / "askew.png", english, 8);
  testing::write_unstated_resolution_photo(folder / "photo.jpg", english, 100, 10);
  testing::write_pdf(folder / "scanned.pdf", {{testing::english_invoice_lines(), true},
                                              {testing::english_invoice_lines(), false}});
  testing::write_poster_pdf(folder / "poster.pdf", testing::english_invoice_lines(), 200);
  write_ledger(folder / "ledger.xlsx", 100'000);
  std::vector<fs::path> files;
  // Ten files per round, one round when quick and four otherwise: 10 or 40 reads, in this order.
  for (int round = 0; round < (options.quick ? 1 : 4); ++round)
    for (const char* name : {"english.png", "chinese.png", "french.tif", "colour.png", "colour.jpg",
                             "askew.png", "photo.jpg", "scanned.pdf", "poster.pdf", "ledger.xlsx"})
      files.push_back(folder / name);
  return {.name =
              "sidecar peak resident memory over a session, pages of every kind and a workbook "
              "read in turn, four times",
          .value = sidecar_peak_reading(options, files),
          .unit = "MiB",
          .limit = 300.0};
}

}  // namespace

// Seven kinds give two figures each, then seven memory figures follow: 21 figures, in this order.
std::vector<Figure> ocr_figures(const BenchOptions& options) {
  const auto english = testing::full_page(testing::english_invoice_lines());
  const auto chinese = testing::full_page(testing::chinese_lease_lines());
  // Fields follow PageKind's order; the upright page alone has a time ratio limit of 1.1, and the
  // photo states the default 1.0 so that it can reach its 100 dpi.
  const PageKind kinds[] = {
      {"an upright English page", english, 0, 0, "eng", testing::word_accuracy, "word", 1.1},
      {"a page scanned upside down", english, 2, 0, "eng", testing::word_accuracy, "word"},
      {"a page fed 8 degrees askew", english, 0, 8, "eng", testing::word_accuracy, "word"},
      {"a French page", testing::full_page(testing::french_certificate_lines()), 0, 0, "fra",
       testing::word_accuracy, "word"},
      {"a Chinese page", chinese, 0, 0, "chi_sim", testing::character_accuracy, "character"},
      {"a Chinese page fed 5 degrees askew", chinese, 0, 5, "chi_sim", testing::character_accuracy,
       "character"},
      {"a 100 dpi photo stating no resolution, 10 degrees askew", english, 0, 10, "eng",
       testing::word_accuracy, "word", 1.0, 100},
  };
  std::vector<Figure> figures;
  for (const auto& kind : kinds) add_reading_figures(options, kind, figures);
  figures.push_back(peak_for_colour_page(options, ".png"));
  figures.push_back(peak_for_colour_page(options, ".jpg"));
  figures.push_back(peak_for_poster(options));
  figures.push_back(peak_for_scanned_poster(options));
  figures.push_back(peak_for_alternating_languages(options, english, chinese));
  figures.push_back(peak_for_decoding_bombs(options));
  figures.push_back(peak_over_a_session(options, english, chinese));
  return figures;
}

}  // namespace kestrova::bench
