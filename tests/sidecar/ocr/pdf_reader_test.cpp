#include "sidecar/ocr/pdf_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sidecar/ocr/poppler_messages.h"
#include "sidecar/request_error.h"
#include "support/hostile_pdfs.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using testing::HostilePage;
using testing::PageFiller;
using testing::TempDir;

ReadingDeadline far_deadline() { return ReadingDeadline::in(std::chrono::hours(1)); }

DocumentPages read(const std::filesystem::path& file,
                   const ReadingDeadline& deadline = far_deadline()) {
  return read_pdf_file(
      file, [](uint32_t, uint32_t) {}, deadline);
}

const std::string kFirst = "Chapter 1: fitting the boiler";
const std::string kSecond = "Chapter 2: bleeding the radiators";
const std::string kThird = "Chapter 3: reading the gauge";

// A page whose drawing would take gigabytes or hours is read as far as its
// bounds allow and says so; the pages around it are read as any other.
TEST(PdfReader, ReadsThePagesAroundOneWhoseDrawingWouldCostGigabytes) {
  constexpr uint64_t kGigabyte = uint64_t{1} << 30;
  struct Case {
    std::string name;
    HostilePage page;
    std::string text;  // what is kept of the page
    std::string warning;
  };
  const Case cases[] = {
      {"content deflated to 2 GB of unknown operators",
       {kSecond, PageFiller::kRepeated, "bomb\n", 2 * kGigabyte},
       "",
       "page 2 was not read: its content decodes to more than 64 MB"},
      {"content of 8 million unknown operators",
       {kSecond, PageFiller::kRepeated, "bomb\n", 40 << 20},
       kSecond,
       "page 2 draws more than 3000000 operations: only the text shown before them was read"},
      {"content encoded as a black JBIG2 page of 1.25 GB",
       {kSecond, PageFiller::kJbig2, "", 0, 100'000},
       "",
       "page 2 was not read: its content is encoded as a picture, not as drawing"},
      {"a black JBIG2 picture of 1.25 GB",
       {kSecond, PageFiller::kNone, "", 0, 0, 100'000},
       kSecond,
       "page 2 holds a picture that decodes to more than 128 MB: only its text layer was read"},
      {"a JBIG2 picture that claims 100 pixels square and holds 1.25 GB",
       {kSecond, PageFiller::kNone, "", 0, 0, 100'000, 100},
       kSecond,
       "page 2 holds a picture that decodes to more than 128 MB: only its text layer was read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_hostile_pdf(dir / "hostile.pdf", {{kFirst}, c.page, {kThird}});
    const DocumentPages pages = read(dir / "hostile.pdf");
    EXPECT_EQ(pages.count, 3u);
    ASSERT_EQ(pages.read.size(), 3u);
    EXPECT_EQ(pages.read[0].text, kFirst);
    EXPECT_EQ(pages.read[1].text, c.text);
    EXPECT_EQ(pages.read[2].text, kThird);
    EXPECT_EQ(pages.warnings, std::vector<std::string>{c.warning});
  }
}

size_t lines_starting(const std::string& log, const std::string& start) {
  std::istringstream lines(log);
  size_t count = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(start)) ++count;
  return count;
}

// Each of a page's 200,000 unknown operators makes poppler complain, in each
// of the several passes that read the page: the log keeps a few and counts the rest.
TEST(PdfReader, WritesTheFirstPopplerMessagesOfADocumentAndCountsTheRest) {
  TempDir dir;
  testing::write_hostile_pdf(dir / "noisy.pdf",
                             {{kFirst, PageFiller::kRepeated, "bomb\n", 1 << 20}});
  ::testing::internal::CaptureStderr();
  const DocumentPages pages = read(dir / "noisy.pdf");
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(pages.read.size(), 1u);
  EXPECT_EQ(pages.read[0].text, kFirst);
  EXPECT_EQ(lines_starting(log, "[ocr] poppler: "), kMaxPopplerMessagesPerRequest + 1)
      << log.substr(0, 2000);
  std::smatch more;
  ASSERT_TRUE(std::regex_search(
      log, more, std::regex(R"(\[ocr\] poppler: (\d+) more messages about this document)")));
  EXPECT_GT(std::stoul(more[1]), 200'000u);
}

// Drawing a page runs within the request's deadline: a page whose drawing
// outlasts it is stopped, not drawn to its end.
TEST(PdfReader, StopsDrawingAPageAtTheDeadline) {
  TempDir dir;
  testing::write_hostile_pdf(dir / "slow.pdf",
                             {{kFirst, PageFiller::kRepeated, "bomb\n", 14 << 20}});
  try {
    read(dir / "slow.pdf", ReadingDeadline::in(std::chrono::milliseconds(100)));
    ADD_FAILURE() << "read the page past its deadline";
  } catch (const RequestError& e) {
    EXPECT_EQ(e.status(), 422);
    EXPECT_STREQ(e.what(), "the document takes too long to read: stopped at page 1 of 1");
  }
}

}  // namespace
}  // namespace kestrova::sidecar
