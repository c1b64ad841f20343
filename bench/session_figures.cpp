// What one sidecar holds over a session of the files a user drops in a day:
// pictures and scans in English, French and Chinese, a small photo of a
// Chinese sign, mails with attachments. Its peak over the session beside the
// largest peak of any of its requests read alone: what stays between requests
// shows as the difference.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "figures.h"
#include "sidecar_process.h"
#include "support/document_fixtures.h"
#include "support/mail_fixtures.h"
#include "support/sample_pages.h"
#include "support/temp_dir.h"

namespace kestrova::bench {
namespace {

namespace fs = std::filesystem;

// A mail of these MIME parts, each its headers, a blank line and its content.
std::string mail_of_parts(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) joined += (joined.empty() ? "" : "\r\n--b\r\n") + part;
  return testing::mail_of_one_part(joined);
}

std::string text_part(const std::vector<std::string>& lines) {
  return "Content-Type: text/plain; charset=utf-8\r\n\r\n" + testing::joined_lines(lines);
}

// A letter with its scans attached (a photo, a PDF), and a reply that
// forwards it as an attached message beside a winmail.dat.
void write_mails(const fs::path& folder) {
  const std::string letter =
      mail_of_parts({text_part(testing::french_certificate_lines()),
                     testing::attached_part("facture.jpg", "image/jpeg",
                                            testing::read_file(folder / "colour.jpg")),
                     testing::attached_part("releve.pdf", "application/pdf",
                                            testing::read_file(folder / "scanned.pdf"))});
  testing::write_file(folder / "letter.eml", letter);
  const std::string tnef = testing::tnef(testing::tnef_attachment(
      "notes.txt", testing::joined_lines(testing::english_invoice_lines())));
  testing::write_file(folder / "reply.eml",
                      mail_of_parts({text_part(testing::english_invoice_lines()),
                                     testing::attached_part("letter.eml", "message/rfc822", letter),
                                     testing::winmail_part(tnef)}));
}

// The session's files in the order they are read; the sign comes early, so
// that the largest pages are read after it.
std::vector<fs::path> write_session(const fs::path& folder) {
  const auto english = testing::full_page(testing::english_invoice_lines());
  const auto french = testing::full_page(testing::french_certificate_lines());
  testing::write_text_png(folder / "english.png", english);
  // Two Han characters the Latin languages read as letters.
  testing::write_small_picture(folder / "sign.png", {"入口"}, 200, 100, 40);
  testing::write_tiff(folder / "french.tif", std::vector<std::vector<std::string>>{french, french});
  testing::write_text_png(folder / "chinese.png",
                          testing::full_page(testing::chinese_lease_lines()));
  testing::write_colour_scan(folder / "colour.jpg", testing::english_invoice_lines(), 600);
  testing::write_askew_receipt(folder / "receipt.png", testing::cafe_receipt_lines(), 3);
  testing::write_pdf(folder / "scanned.pdf", {{testing::english_invoice_lines(), true},
                                              {testing::french_certificate_lines(), false}});
  testing::write_unstated_resolution_photo(folder / "photo.jpg", english, 100, 10);
  testing::write_colour_scan(folder / "colour.png", testing::english_invoice_lines(), 600);
  testing::write_poster_pdf(folder / "poster.pdf", testing::english_invoice_lines(), 200);
  testing::write_askew_scan(folder / "askew.png", english, 8);
  write_mails(folder);
  std::vector<fs::path> files;
  for (const char* name : {"english.png", "sign.png", "french.tif", "letter.eml", "chinese.png",
                           "colour.jpg", "receipt.png", "scanned.pdf", "photo.jpg", "reply.eml",
                           "colour.png", "poster.pdf", "askew.png"})
    files.push_back(folder / name);
  return files;
}

}  // namespace

std::vector<Figure> session_figures(const BenchOptions& options) {
  const fs::path folder = options.work_dir / "sidecar-session";
  fs::create_directories(folder);
  const std::vector<fs::path> files = write_session(folder);
  const fs::path sidecar = options.binary_dir / "kestrova-sidecar";
  Figure figure{.name = "sidecar peak resident memory over a session of " +
                        std::to_string(files.size()) +
                        " pictures, scans and mails, a small photo of a Chinese sign among them",
                .value = peak_after_reading(sidecar, files),
                .unit = "MiB",
                .limit = 300.0,
                // A session needs what its largest request needs, little more.
                .ratio_limit = 1.05};
  // Each request alone in a fresh sidecar: a smoke run leaves it out.
  if (!options.quick) {
    double largest = 0;
    for (const auto& file : files) largest = std::max(largest, peak_after_reading(sidecar, {file}));
    figure.reference_name = "the largest request alone";
    figure.reference = largest;
  }
  return {figure};
}

}  // namespace kestrova::bench
