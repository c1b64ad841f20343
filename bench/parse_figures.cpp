// What the sidecar costs on real-sized long documents, a workbook parsed and
// a manual's PDF read: the time of one request and the sidecar's peak memory
// beside its peak before it.
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "figures.h"
#include "measure.h"
#include "sidecar_process.h"
#include "support/document_fixtures.h"
#include "utils/decimal_text.h"

namespace kestrova::bench {
namespace {

constexpr const char* kClients[] = {"Dubois SARL", "Li Na", "Müller GmbH", "Harbour Lettings"};
constexpr const char* kCities[] = {"Lyon", "上海", "Bristol"};

// Row `n` of a ledger of eight columns, as Excel writes one: a date, a client
// and a city from the shared strings, an invoice number, amounts, a note.
std::string ledger_row(int n) {
  const std::string r = std::to_string(n + 1);
  const auto number = [&](const char* column, const std::string& value, const char* style = "") {
    return std::string("<c r=\"") + column + r + "\"" + style + "><v>" + value + "</v></c>";
  };
  const double net = 100 + (n * 37 % 9000) / 4.0;
  return "<row r=\"" + r + "\">" + number("A", std::to_string(44927 + n % 700), " s=\"1\"") +
         number("B", std::to_string(n % 4), " t=\"s\"") +
         number("C", std::to_string(4 + n % 3), " t=\"s\"") + "<c r=\"D" + r +
         "\" t=\"inlineStr\"><is><t>F-2024-" + std::to_string(n) + "</t></is></c>" +
         number("E", decimal_text(net, 6)) + number("F", decimal_text(net * 0.2, 6)) +
         number("G", decimal_text(net * 1.2, 6)) + "<c r=\"H" + r +
         "\" t=\"inlineStr\"><is><t>payée le " + std::to_string(n % 28 + 1) +
         "/04</t></is></c></row>";
}

void write_ledger(const std::filesystem::path& file, int rows) {
  testing::XlsxBook book;
  std::string sheet;
  for (int n = 0; n < rows; ++n) sheet += ledger_row(n);
  book.sheets.push_back({"Ledger", std::move(sheet)});
  for (const char* text : kClients)
    book.shared_strings += std::string("<si><t>") + text + "</t></si>";
  for (const char* text : kCities)
    book.shared_strings += std::string("<si><t>") + text + "</t></si>";
  book.styles = "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
  testing::write_xlsx(file, book);
}

// A paragraph as Word writes one: revision marks, properties, runs of
// formatted text with a spelling mark between them.
std::string report_paragraph(int n, const std::string& style, const std::string& text) {
  const std::string mark = std::to_string(10'000'000 + n);
  const auto run = [&](const std::string& words) {
    return "<w:r w:rsidR=\"" + mark +
           "\"><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/>"
           "<w:sz w:val=\"22\"/><w:lang w:val=\"en-GB\"/></w:rPr><w:t xml:space=\"preserve\">" +
           words + "</w:t></w:r>";
  };
  return "<w:p w:rsidR=\"" + mark + "\" w:rsidRDefault=\"" + mark + "\"><w:pPr><w:pStyle w:val=\"" +
         style + "\"/><w:spacing w:after=\"120\"/><w:jc w:val=\"both\"/></w:pPr>" + run(text) +
         "<w:proofErr w:type=\"spellStart\"/>" + run(" and keeps the premises in good repair, ") +
         "<w:proofErr w:type=\"spellEnd\"/>" + run("as the schedule of condition states.") +
         "</w:p>";
}

// A long report: every page a heading, clauses and a table of four rows.
void write_report(const std::filesystem::path& file, int pages) {
  std::string body;
  for (int page = 1; page <= pages; ++page) {
    body += report_paragraph(page, "Heading1", "Section " + std::to_string(page));
    for (int clause = 1; clause <= 8; ++clause)
      body += report_paragraph(page * 10 + clause, "Normal",
                               std::to_string(page) + "." + std::to_string(clause) +
                                   " The tenant pays the rent monthly in advance");
    body += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>";
    for (int row = 0; row < 4; ++row) {
      body += "<w:tr>";
      for (int cell = 0; cell < 4; ++cell)
        body += "<w:tc><w:tcPr><w:tcW w:w=\"2394\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>" +
                std::to_string(page * 100 + row * 4 + cell) + " EUR</w:t></w:r></w:p></w:tc>";
      body += "</w:tr>";
    }
    body += "</w:tbl>";
  }
  testing::write_zip(
      file,
      {{"_rels/.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
        R"(</Relationships>)"},
       {"word/document.xml",
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
            body + "</w:body></w:document>"}});
}

// A born-digital manual: every page a numbered section of dense lines.
void write_manual(const std::filesystem::path& file, int pages) {
  constexpr int kLinesPerPage = 28;
  std::vector<testing::PdfPage> manual;
  for (int page = 1; page <= pages; ++page) {
    testing::PdfPage sheet;
    for (int line = 1; line <= kLinesPerPage; ++line)
      sheet.lines.push_back(std::to_string(page) + "." + std::to_string(line) +
                            " Bleed each radiator from the top valve until water runs clear.");
    manual.push_back(std::move(sheet));
  }
  testing::write_pdf(file, manual);
}

// One request to a fresh sidecar, as the program sends it: its time, held to
// `seconds_limit`, and the sidecar's peak memory beside its idle peak.
struct Request {
  std::string route;
  nlohmann::json body;
  std::string timed_name;   // "sidecar parse of a ..."
  std::string memory_name;  // "sidecar peak resident memory, parsing a ..."
  double seconds_limit;
};

std::vector<Figure> request_figures(const BenchOptions& options, const Request& request) {
  const SidecarProcess sidecar(options.binary_dir / "kestrova-sidecar");
  const double idle_mib = sidecar.peak_resident_mib();
  int status = 0;
  const double seconds =
      seconds_of([&] { status = sidecar.post(request.route, request.body.dump()); });
  if (status != 200)
    throw std::runtime_error(request.timed_name + " answered " + std::to_string(status));
  return {
      {.name = request.timed_name, .value = seconds, .unit = "s", .limit = request.seconds_limit},
      {.name = request.memory_name,
       .value = sidecar.peak_resident_mib(),
       .unit = "MiB",
       .reference_name = "idle sidecar",
       .reference = idle_mib,
       .limit = 300.0}};
}

std::vector<Figure> manual_figures(const BenchOptions& options) {
  const int pages = options.quick ? 300 : 1284;
  const auto file = options.work_dir / "manual.pdf";
  write_manual(file, pages);
  const std::string size = std::to_string(pages) + "-page born-digital PDF";
  return request_figures(options, {"/ocr",
                                   {{"file_path", file.string()}, {"job_id", nullptr}},
                                   "sidecar OCR request of a " + size,
                                   "sidecar peak resident memory, reading a " + size,
                                   60.0});
}

std::string kibibytes(const std::filesystem::path& file) {
  return std::to_string(std::filesystem::file_size(file) >> 10) + " KiB";
}

// A parse request of `file` as `type`, `size` naming what it holds.
std::vector<Figure> parse_request_figures(const BenchOptions& options,
                                          const std::filesystem::path& file,
                                          const std::string& type, const std::string& size,
                                          double seconds_limit) {
  return request_figures(options, {"/parse",
                                   {{"file_path", file.string()}, {"file_type", type}},
                                   "sidecar parse of a " + size,
                                   "sidecar peak resident memory, parsing a " + size,
                                   seconds_limit});
}

std::vector<Figure> workbook_figures(const BenchOptions& options) {
  const int rows = options.quick ? 10'000 : 100'000;
  const auto file = options.work_dir / "ledger.xlsx";
  write_ledger(file, rows);
  return parse_request_figures(
      options, file, "xlsx",
      std::to_string(rows) + "-row workbook (8 columns, " + kibibytes(file) + ")", 10.0);
}

// In full, past the text budget: the reader holds all the text it may keep.
std::vector<Figure> report_figures(const BenchOptions& options) {
  const int pages = options.quick ? 400 : 16'000;
  const auto file = options.work_dir / "report.docx";
  write_report(file, pages);
  return parse_request_figures(
      options, file, "docx", std::to_string(pages) + "-page Word report (" + kibibytes(file) + ")",
      20.0);
}

}  // namespace

std::vector<Figure> parse_figures(const BenchOptions& options) {
  std::vector<Figure> figures = workbook_figures(options);
  for (Figure& figure : report_figures(options)) figures.push_back(std::move(figure));
  for (Figure& figure : manual_figures(options)) figures.push_back(std::move(figure));
  return figures;
}

}  // namespace kestrova::bench
