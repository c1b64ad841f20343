/*
 * Tests LanServer, a local HTTP server that takes uploads from a phone for one archive through a
 * tokened link with a lifetime. It writes each upload into a private temporary folder, imports it
 * into the library and announces the stored document through a callback. The fixture builds a real
 * library with archive "a", a clock the test moves through an atomic, and a record of every
 * announced document kept under a mutex. Helpers build multipart bodies by hand or produce them
 * while sending, so tests control boundaries, sizes and pacing. Checks cover status, body and
 * content type, what the library stored, and that the upload folder ends up empty.
 */
#include "services/lan_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "db/queries/trash_queries.h"
#include "services/lan_form_file.h"
#include "services/lan_upload_page.h"
#include "support/held_connection.h"
#include "support/paced_sender.h"
#include "support/service_fakes.h"
#include "support/test_library.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fixed boundary shared by part_head and kFormEnd; part contents must not contain it.
constexpr std::string_view kBoundary = "kvtestboundary";
const std::string kFormType = "multipart/form-data; boundary=" + std::string(kBoundary);
// 2024-03-05 12:00:00 UTC, where every test's clock starts.
const Clock::time_point kStart = std::chrono::sys_days(std::chrono::year{2024} / 3 / 5) + 12h;

struct Part {
  std::optional<std::string> filename;  // none: a plain form field
  std::string content;
  // Parts are sent as field "file" unless a case names another field, as the "comment" note does.
  std::string field = "file";
};

// Builds the delimiter line and the part's headers up to the blank line; a file part also gets a
// filename and a Content-Type, while a plain field gets only its name.
std::string part_head(const Part& p) {
  std::string head = "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data; name=\"" +
                     p.field + "\"";
  if (p.filename) head += "; filename=\"" + *p.filename + "\"\r\nContent-Type: application/pdf";
  return head + "\r\n\r\n";
}

const std::string kFormEnd = "\r\n--" + std::string(kBoundary) + "--\r\n";

// The CRLF before each later part belongs to its delimiter, so every part's content ends exactly
// where the next "--boundary" line starts.
std::string form(const std::vector<Part>& parts) {
  std::string body;
  for (std::size_t i = 0; i < parts.size(); ++i)
    body += (i == 0 ? "" : "\r\n") + part_head(parts[i]) + parts[i].content;
  return body + kFormEnd;
}

std::size_t files_in(const fs::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
  return n;
}

// A real library with archive "a", a shared connection to it and a clock the
// test moves; every upload the server announces is recorded.
class LanServerTest : public ::testing::Test {
 protected:
  LanServerTest()
      : connection(db::open_db((library.data_dir() / "kestrova.db").string(), std::nullopt)) {
    library.add_archive("a");
  }

  std::unique_ptr<LanServer> start(const std::string& archive_id = "a",
                                   std::chrono::seconds lifetime = kLanLinkLifetime,
                                   const std::optional<BodyPace>& pace = std::nullopt) {
    LanServerOptions options;
    if (pace) options.upload_pace = *pace;
    options.bind_host = "127.0.0.1";
    options.lifetime = lifetime;
    // The clock reads the atomic on every call, so set_clock takes effect on a server that is
    // already running.
    options.clock = [this] { return Clock::time_point(Clock::duration(now.load())); };
    options.temp_parent = temp.path();
    return std::make_unique<LanServer>(
        connection,
        [this](const db::Document& document) {
          // The callback may run on server threads, so received is only touched under the mutex.
          std::lock_guard lock(mutex);
          received.push_back(document);
        },
        archive_id, library.storage_root().string(), options);
  }

  void set_clock(Clock::time_point t) { now = t.time_since_epoch().count(); }

  static httplib::Client client_of(const LanServer& server) {
    httplib::Client client("127.0.0.1", server.port());
    // Long timeouts let a body of about 50 MB go through without the client giving up.
    client.set_read_timeout(120, 0);
    client.set_write_timeout(120, 0);
    return client;
  }

  static httplib::Result post(const LanServer& server, const std::string& body,
                              const std::string& type = kFormType,
                              const std::optional<std::string>& token = std::nullopt) {
    // Without a token the server's own is used, so tests pass one only to try a wrong token.
    return client_of(server).Post("/upload/" + token.value_or(server.token()), body, type);
  }

  static httplib::Result upload(const LanServer& server, const std::string& filename,
                                const std::string& content) {
    return post(server, form({{filename, content}}));
  }

  // One file part of `size` bytes of `fill`, produced as it is sent.
  static httplib::Result upload_streamed(const LanServer& server, const std::string& filename,
                                         uint64_t size, char fill) {
    const std::string head = part_head({filename, ""});
    const uint64_t total = head.size() + size + kFormEnd.size();
    return client_of(server).Post(
        "/upload/" + server.token(), total,
        [&](size_t offset, size_t length, httplib::DataSink& sink) {
          std::string chunk;
          // Each call fills [offset, end), at most 256 KiB, taking bytes from head, fill or form
          // end by where at falls. With a 150-byte head, offset 100 and length 1000, the first
          // pass adds head bytes 100 to 149 and the second adds 950 fill bytes, ending at 1100.
          const uint64_t end = offset + std::min<uint64_t>(length, 256 * 1024);
          for (uint64_t at = offset; at < end;) {
            if (at < head.size()) {
              // substr clamps to the end of the head, so a chunk never copies past it.
              chunk += head.substr(at, end - at);
            } else if (at < head.size() + size) {
              chunk.append(std::min(end, head.size() + size) - at, fill);
            } else {
              // The offset is counted from the start of the form end, past the head and the file
              // bytes.
              chunk += kFormEnd.substr(at - head.size() - size, end - at);
            }
            at = offset + chunk.size();
          }
          sink.write(chunk.data(), chunk.size());
          return true;
        },
        kFormType);
  }

  // A one-file form of 4096 bytes of `fill`: its head and the first 1000
  // bytes are sent, the rest once `released` is ready.
  static std::future<httplib::Result> upload_paused(const LanServer& server, char fill,
                                                    std::shared_future<void> released) {
    // The task holds server by reference, so the server must outlive the returned future.
    return std::async(std::launch::async, [&server, fill, released] {
      testing::block_sigpipe_in_this_thread();  // the rest may go to a closed server
      const std::string head = part_head({std::string(1, fill) + ".bin", ""});
      const std::string body = head + std::string(4096, fill) + kFormEnd;
      return client_of(server).Post(
          "/upload/" + server.token(), body.size(),
          [&, head](size_t offset, size_t length, httplib::DataSink& sink) {
            // The head and 1000 bytes, then wait: the upload stays under way.
            if (offset >= head.size() + 1000) released.wait();
            // Early calls are cut at the head plus 1000 bytes, so that much arrives before the
            // provider blocks.
            const size_t n = offset < head.size() + 1000
                                 ? std::min(length, head.size() + 1000 - offset)
                                 : length;
            sink.write(body.data() + offset, n);
            return true;
          },
          kFormType);
    });
  }

  // Names of the documents linked to the archive, in insertion order.
  std::vector<std::string> stored_names(const std::string& archive_id = "a") {
    return db::query_all(
        library.db(),
        "SELECT d.filename FROM documents d JOIN archive_documents l ON l.document_id = d.id "
        "WHERE l.archive_id = ?1 ORDER BY d.rowid",
        [](const db::Statement& st) { return st.text(0); }, archive_id);
  }

  std::vector<db::Document> events() {
    std::lock_guard lock(mutex);
    return received;
  }

  testing::TestLibrary library;
  db::DbConnection connection;
  testing::TempDir temp;
  // Holds the clock's tick count, so test code and server threads share it without a lock.
  std::atomic<Clock::rep> now{kStart.time_since_epoch().count()};
  std::mutex mutex;
  std::vector<db::Document> received;
};

// Checks that an answer arrived, then its status, its body and a plain-text content type; the
// ASSERT ends the test when there is no answer.
#define EXPECT_ANSWER(result, want_status, want_body)                             \
  do {                                                                            \
    const auto& r_ = (result);                                                    \
    ASSERT_TRUE(r_) << "no answer: " << httplib::to_string(r_.error());           \
    EXPECT_EQ(r_->status, want_status);                                           \
    EXPECT_EQ(r_->body, want_body);                                               \
    EXPECT_EQ(r_->get_header_value("Content-Type"), std::string(kPlainTextType)); \
  } while (false)

// The page is served at the root and at any upload path, whether or not it carries the right
// token.
TEST_F(LanServerTest, ServesTheUploadPageAtTheRootAndAtAnyUploadPath) {
  const auto server = start();
  for (const std::string& path :
       {std::string("/"), "/upload/" + server->token(), std::string("/upload/anything")}) {
    SCOPED_TRACE(path);
    const auto page = client_of(*server).Get(path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), kLanUploadPagePolicy);
    EXPECT_EQ(page->body, lan_upload_page());
  }
}

TEST_F(LanServerTest, PageShowsItsTextsAndWritesStatusesOnlyAsText) {
  const std::string page(lan_upload_page());
  const std::string_view wanted[] = {
      "<title>Kestrova Upload</title>",
      "content=\"width=device-width,initial-scale=1,maximum-scale=1,user-scalable=no\"",
      "<meta name=\"theme-color\" content=\"#0f172a\">",
      ">KESTROVA<",
      ">Upload to Archive<",
      ">Send a photo or file from your phone<",
      "</svg>Take Photo</button>",
      ">or<",
      "</svg>Choose File</button>",
      "accept=\"image/*\" capture=\"environment\" hidden>",
      "accept=\"*/*\" multiple hidden>",
      ".busy{background:#0c1a2e;color:#93c5fd;border-color:#1e40af}",
      ".ok{background:#052e16;color:#86efac;border-color:#166534}",
      ".dup{background:#2d2106;color:#fcd34d;border-color:#78350f}",
      ".err{background:#450a0a;color:#fca5a5;border-color:#991b1b}",
      "fetch(location.pathname, { method: 'POST', body: form })",
      "form.append('file', file, file.name)",
      "'Already in archive: ' + file.name, 'dup'",
      "'Network error: ' + e.message, 'err'",
      "statusLine.textContent = text",
  };
  for (const auto& w : wanted) EXPECT_NE(page.find(w), std::string::npos) << w;
  // Statuses are set only through textContent, so a file name can never become markup on the page.
  for (const std::string_view markup : {"innerHTML", "outerHTML", "insertAdjacentHTML", "write("})
    EXPECT_EQ(page.find(markup), std::string::npos) << markup;
}

TEST_F(LanServerTest, OtherMethodsAndPathsGetEmptyStandardAnswers) {
  const auto server = start();
  struct Case {
    std::string method, path;
    int want;
  };
  // Wrong methods on known paths get 405, unknown paths and an empty token get 404, all with empty
  // bodies and nothing stored.
  const Case cases[] = {
      {"POST", "/", 405},       {"PUT", "/upload/x", 405}, {"DELETE", "/", 405},
      {"GET", "/nothing", 404}, {"POST", "/upload/", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    request.body = form({{"x.pdf", "x"}});
    request.set_header("Content-Type", kFormType);
    const auto result = client_of(*server).send(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.want);
    EXPECT_EQ(result->body, "");
  }
  EXPECT_TRUE(stored_names().empty());
}

TEST_F(LanServerTest, LinkIsCheckedBeforeAnyPartIsRead) {
  const auto server = start();
  const std::string good = form({{"scan.pdf", "scan"}});
  const std::string broken = "--" + std::string(kBoundary) + "\r\nthis is no part header";
  const std::string wrong(32, '0');
  const auto late = server->expires_at() + 1s;
  struct Case {
    std::string name, body, type;
    std::optional<std::string> token;
    Clock::time_point clock;
    int want_status;
    std::string want_body;
  };
  // The cases fix the order of checks: first the content type and its boundary (400 even with a
  // wrong token), then the token (403, before expiry and before any part is parsed), then expiry
  // (410), and only then the form itself.
  const Case cases[] = {
      {"not a form, wrong token", good, "application/pdf", wrong, kStart, 400,
       "Invalid `boundary` for `multipart/form-data` request"},
      {"form without boundary", good, "multipart/form-data", std::nullopt, kStart, 400,
       "Invalid `boundary` for `multipart/form-data` request"},
      {"wrong token, unreadable form", broken, kFormType, wrong, kStart, 403,
       "Invalid upload link"},
      {"wrong token after the expiry", good, kFormType, wrong, late, 403, "Invalid upload link"},
      {"token cut short", good, kFormType, server->token().substr(0, 31), kStart, 403,
       "Invalid upload link"},
      {"right token after the expiry", good, kFormType, std::nullopt, late, 410,
       "Upload link expired. Reopen the QR code in Kestrova."},
      {"right token, unreadable form", broken, kFormType, std::nullopt, kStart, 400,
       "Error parsing `multipart/form-data` request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_clock(c.clock);
    EXPECT_ANSWER(post(*server, c.body, c.type, c.token), c.want_status, c.want_body);
    EXPECT_EQ(files_in(server->upload_folder()), 0u);
  }
  EXPECT_TRUE(stored_names().empty());
  EXPECT_TRUE(events().empty());
}

TEST_F(LanServerTest, TakesAnUploadAtTheExpiryInstantButNotAfterIt) {
  const auto server = start();
  // The default lifetime ends 900 seconds after the start.
  EXPECT_EQ(server->expires_at(), kStart + 900s);
  set_clock(server->expires_at());
  EXPECT_ANSWER(upload(*server, "in-time.pdf", "in time"), 200, "OK");
  // At the exact expiry instant the upload is taken, but one tick later it is refused, so only a
  // time after expiry counts as expired.
  set_clock(server->expires_at() + Clock::duration(1));
  EXPECT_ANSWER(upload(*server, "late.pdf", "late"), 410,
                "Upload link expired. Reopen the QR code in Kestrova.");
  EXPECT_EQ(stored_names(), std::vector<std::string>{"in-time.pdf"});
}

TEST_F(LanServerTest, TakesExactlyTheLimitAndRefusesOneByteMore) {
  const auto server = start();
  // The limit applies to the file part, not to the whole body: a part of exactly kMaxUploadBytes
  // passes and one byte more gets 413.
  EXPECT_ANSWER(upload_streamed(*server, "limit.bin", kMaxUploadBytes, 'a'), 200, "OK");
  EXPECT_ANSWER(upload_streamed(*server, "over.bin", kMaxUploadBytes + 1, 'b'), 413,
                "File is too large. Limit is 50 MB.");
  EXPECT_EQ(files_in(server->upload_folder()), 0u);
  EXPECT_EQ(stored_names(), std::vector<std::string>{"limit.bin"});
  // The stored size equals the limit exactly.
  EXPECT_EQ(library.scalar("SELECT size_bytes FROM documents"), std::to_string(kMaxUploadBytes));
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].size_bytes, static_cast<int64_t>(kMaxUploadBytes));
}

// Sends a one-file upload whose file is `file_bytes` of request lines, as
// fast as the server takes it, and answers all the server sent back until it
// closed the connection; "timed out" when it kept it open.
std::string send_request_lines_as_a_file(const LanServer& server, const std::string& token,
                                         uint64_t file_bytes) {
  // The file is made of valid HTTP requests, so a server that read a refused body's remainder as
  // new requests would answer each with its own status line.
  const std::string lines = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string head = part_head({"lines.txt", ""});
  const uint64_t length = head.size() + file_bytes + kFormEnd.size();
  const int sock = testing::connect_to_loopback(server.port());
  // A negative socket means the connection could not be made.
  if (sock < 0) return "no connection";
  std::thread sender([&] {
    testing::block_sigpipe_in_this_thread();  // the server may close before the end
    const auto send_all = [&](std::string_view bytes) {
      for (ssize_t sent = 0; !bytes.empty(); bytes.remove_prefix(static_cast<size_t>(sent))) {
        // MSG_NOSIGNAL keeps a send to a closed server from raising SIGPIPE.
        sent = ::send(sock, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
      }
      return true;
    };
    std::string chunk;
    while (chunk.size() < 256 * 1024) chunk += lines;
    bool open = send_all("POST /upload/" + token +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + kFormType +
                         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + head);
    // Sending stops at the first failed send, which is the server closing the connection.
    for (uint64_t left = file_bytes; open && left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
      open = send_all(std::string_view(chunk).substr(0, n));
      left -= n;
    }
    if (open) send_all(kFormEnd);
  });
  std::string answers;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::recv(sock, buffer, sizeof buffer, 0)) > 0)
    answers.append(buffer, static_cast<size_t>(got));
  // recv returning 0 means the server closed; an error with EAGAIN or EWOULDBLOCK means receiving
  // timed out while the connection stayed open.
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) answers += "timed out";
  ::shutdown(sock, SHUT_RDWR);
  sender.join();
  ::close(sock);
  return answers;
}

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  // Searching resumes one past each hit, so overlapping occurrences are counted too.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What is left of a refused upload is never read as requests, whatever it
// holds: one answer, then the connection closes.
TEST_F(LanServerTest, ARefusedUploadIsAnsweredOnceAndItsConnectionClosed) {
  const auto server = start();
  struct Case {
    std::string name;
    std::string token;
    uint64_t file_bytes;
    std::string want_status_line;
  };
  // The too-large file is 1 MiB over the limit, and the wrong-token file is 64 KiB, far below it.
  const Case cases[] = {
      {"too large", server->token(), kMaxUploadBytes + 1024 * 1024,
       "HTTP/1.1 413 Payload Too Large\r\n"},
      {"wrong token", std::string(32, '0'), 64 * 1024, "HTTP/1.1 403 Forbidden\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answers = send_request_lines_as_a_file(*server, c.token, c.file_bytes);
    EXPECT_TRUE(answers.starts_with(c.want_status_line)) << answers.substr(0, 200);
    // Exactly one status line shows that the rest of the body was never parsed as requests.
    EXPECT_EQ(count_of(answers, "HTTP/1.1 "), 1u) << answers.substr(0, 2000);
    EXPECT_NE(answers.find("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_FALSE(answers.ends_with("timed out")) << "the connection stayed open";
  }
  EXPECT_EQ(files_in(server->upload_folder()), 0u);
  EXPECT_TRUE(stored_names().empty());
}

TEST_F(LanServerTest, FirstPartWithContentIsTheFile) {
  // The name the server gives to content that arrives with no filename: "photo_", the clock in
  // milliseconds, and ".jpg".
  const std::string photo = "photo_" +
                            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               kStart.time_since_epoch())
                                               .count()) +
                            ".jpg";
  struct Case {
    std::string name;
    std::vector<Part> parts;
    int want_status;
    std::string want_body;
    std::vector<std::string> want_stored;
    std::string want_content;  // of the stored file
  };
  // Empty parts are skipped and the first part with content is stored, later parts being ignored;
  // a plain field with content counts as the file and gets the photo name; when no part has
  // content the answer is 400.
  const std::vector<Case> cases = {
      {"empty part before the file",
       {{"empty.pdf", ""}, {"real.pdf", "real"}},
       200,
       "OK",
       {"real.pdf"},
       "real"},
      {"two files", {{"one.pdf", "first"}, {"two.pdf", "second"}}, 200, "OK", {"one.pdf"}, "first"},
      {"text field before the file",
       {{std::nullopt, "a note", "comment"}, {"scan.pdf", "scan"}},
       200,
       "OK",
       {photo},
       "a note"},
      {"only empty parts", {{"a.pdf", ""}, {std::nullopt, ""}}, 400, "No file field found", {}, ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    // A fresh archive for each case, so stored_names shows only what that case imported.
    const std::string archive_id = "case" + std::to_string(i);
    library.add_archive(archive_id);
    const auto server = start(archive_id);
    EXPECT_ANSWER(post(*server, form(c.parts)), c.want_status, c.want_body);
    EXPECT_EQ(stored_names(archive_id), c.want_stored);
    if (!c.want_stored.empty()) {
      EXPECT_EQ(testing::read_file(library.file_of(archive_id + "/" + c.want_stored[0])),
                c.want_content);
    }
    EXPECT_EQ(files_in(server->upload_folder()), 0u);
  }
}

TEST_F(LanServerTest, NamesFromThePhoneBecomeSafeFileNames) {
  const auto server = start();
  struct Case {
    std::string sent, want;
  };
  // Path parts are dropped, spaces and '#' become '_', a precomposed é is kept while a combining
  // accent becomes '_', and a backslash or ':' becomes '_'; the relative path is the archive id
  // plus the name.
  const Case cases[] = {
      {"../../x.pdf", "x.pdf"},
      {"My Scan #1.pdf", "My_Scan__1.pdf"},
      {"Relev\u00e9.pdf", "Relev\u00e9.pdf"},
      {"Releve\u0301.pdf", "Releve_.pdf"},
      {"C:\\scans\\a.pdf", "C__scans_a.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_ANSWER(upload(*server, c.sent, "bytes of " + c.sent), 200, "OK");
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().back().filename, c.want);
    EXPECT_EQ(events().back().relative_path, "a/" + c.want);
  }
}

// Such names once answered 500: the import refused "." and "..", and a long
// name did not fit the temporary file's entry.
TEST_F(LanServerTest, NamesThatNameNoFileOrDoNotFitAreReducedNotRefused) {
  // With the clock at 1700000000123 ms, names that name no file fall back to upload_1700000000123.
  set_clock(Clock::time_point(std::chrono::milliseconds(1700000000123)));
  const auto server = start();
  struct Case {
    std::string sent, want;
  };
  // A long name is cut to 180 characters: 176 'a' plus ".pdf" keeps the extension, and a name
  // without a dot becomes 180 'b'.
  const Case cases[] = {
      {"..", "upload_1700000000123"},
      {".", "upload_1700000000123"},
      {std::string(300, 'a') + ".pdf", std::string(176, 'a') + ".pdf"},
      {std::string(300, 'b'), std::string(180, 'b')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_ANSWER(upload(*server, c.sent, "bytes of " + c.sent), 200, "OK");
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().back().filename, c.want);
  }
  EXPECT_EQ(files_in(server->upload_folder()), 0u);
}

TEST_F(LanServerTest, SameFileTwiceIsTakenThenRefusedAndAnnouncedOnce) {
  const auto server = start();
  EXPECT_ANSWER(upload(*server, "scan.pdf", "the same bytes"), 200, "OK");
  // The duplicate is found by content, not by name: 409, no second row and no second announcement.
  EXPECT_ANSWER(upload(*server, "again.pdf", "the same bytes"), 409, "Already in archive");
  EXPECT_EQ(stored_names(), std::vector<std::string>{"scan.pdf"});
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].filename, "scan.pdf");
  EXPECT_EQ(events()[0].archive_ids, std::vector<std::string>{"a"});
  // The announced document carries the stored row's id and its archive list.
  EXPECT_EQ(events()[0].id, library.scalar("SELECT id FROM documents"));
  EXPECT_EQ(files_in(server->upload_folder()), 0u);
}

TEST_F(LanServerTest, FailedImportsAnswer500AndAnnounceNothing) {
  struct Case {
    std::string name, archive_id, filename;
    bool poison;
    std::string want_prefix;
  };
  // An unknown archive and a poisoned lock both give 500 with the error text, store nothing and
  // leave no temporary file.
  const Case cases[] = {
      {"archive that does not exist", "ghost", "x.pdf", false, "Archive not found: ghost"},
      {"poisoned connection", "a", "y.pdf", true, "db lock poisoned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.poison) {
      // A throw inside with() poisons the shared connection, so the server's later use of it
      // fails.
      EXPECT_ANY_THROW(connection.with([](db::Db&) -> int { throw std::logic_error("fault"); }));
    }
    const auto server = start(c.archive_id);
    const auto result = upload(*server, c.filename, "bytes for " + c.name);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500);
    EXPECT_TRUE(result->body.starts_with(c.want_prefix)) << result->body;
    EXPECT_EQ(files_in(server->upload_folder()), 0u);
  }
  EXPECT_TRUE(stored_names().empty());
  EXPECT_TRUE(events().empty());
}

// The link was opened before the archive went to the trash, and is still open.
TEST_F(LanServerTest, AnArchiveTrashedBehindAnOpenLinkTakesNoUpload) {
  const auto server = start();
  // The archive is trashed after the server starts, so the check at upload time must give 410 and
  // write nothing to storage.
  db::trash_archive(library.db(), "a");
  EXPECT_ANSWER(upload(*server, "late.pdf", "filed too late"), 410,
                "This archive is in the trash: restore it first.");
  EXPECT_TRUE(stored_names().empty());
  EXPECT_FALSE(fs::exists(library.file_of("a/late.pdf")));
  EXPECT_EQ(files_in(server->upload_folder()), 0u);
  EXPECT_TRUE(events().empty());
}

TEST_F(LanServerTest, RunsAtMostFourUploadsAtOnce) {
  const auto server = start();
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::vector<std::future<httplib::Result>> paused;
  // Four paused uploads take every slot, each with its temporary file already started.
  for (char fill : {'p', 'q', 'r', 's'}) paused.push_back(upload_paused(*server, fill, released));
  ASSERT_TRUE(testing::eventually([&] { return files_in(server->upload_folder()) == 4; }));
  ASSERT_EQ(files_in(server->upload_folder()), 4u);
  for (const auto& entry : fs::directory_iterator(server->upload_folder())) {
    // A temporary name is "kv_lan_", a 36-character id, '_' and the sent name, and each file is
    // readable and writable by its owner only.
    EXPECT_TRUE(std::regex_match(entry.path().filename().string(),
                                 std::regex("kv_lan_[0-9a-f-]{36}_[pqrs]\\.bin")))
        << entry.path();
    EXPECT_EQ(fs::status(entry.path()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
  }

  // A fifth upload while four are held gets 503; after the release all four get 200, and the fifth
  // then succeeds.
  EXPECT_ANSWER(upload(*server, "fifth.pdf", "fifth"), 503, "Too many uploads at once. Try again.");
  release.set_value();
  for (auto& pending : paused) EXPECT_ANSWER(pending.get(), 200, "OK");
  EXPECT_EQ(stored_names().size(), 4u);
  EXPECT_ANSWER(upload(*server, "fifth.pdf", "fifth"), 200, "OK");
}

// Four phones that trickle each hold an upload slot; they are cut, never
// imported, and the next phone's upload is taken.
TEST_F(LanServerTest, UploadsBelowThePaceAreCutAndTheNextOneIsTaken) {
  const auto server =
      start("a", kLanLinkLifetime, BodyPace{.min_bytes = 4000, .window = std::chrono::seconds(1)});
  const std::string body = form({{"slow.pdf", std::string(100000, 's')}});
  const std::string head = "POST /upload/" + server->token() +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                           "Content-Type: " +
                           kFormType + "\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n";
  std::vector<std::future<std::string>> slow;
  // kMaxConcurrentUploads slow phones take every slot; each must be cut with 408, which frees the
  // slots for the next upload.
  for (int i = 0; i < kMaxConcurrentUploads; ++i) {
    slow.push_back(std::async(std::launch::async, [&] {
      return testing::send_paced(server->port(), head, body, {.first = 0, .per_tick = 100});
    }));
  }
  for (auto& phone : slow) {
    const std::string answer = phone.get();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 408 Request Timeout\r\n")) << answer.substr(0, 200);
  }

  EXPECT_ANSWER(upload(*server, "next.pdf", "sent at a good pace"), 200, "OK");
  EXPECT_EQ(stored_names(), std::vector<std::string>{"next.pdf"});
  // Removing a cut upload's file may trail its answer, hence the wait.
  EXPECT_TRUE(testing::eventually([&] { return files_in(server->upload_folder()) == 0; }));
}

TEST_F(LanServerTest, CloseCutsAnUploadUnderWayAndImportsNothing) {
  const auto server = start();
  std::promise<void> release;
  auto paused = upload_paused(*server, 'c', release.get_future().share());
  ASSERT_TRUE(testing::eventually([&] { return files_in(server->upload_folder()) == 1; }));

  // Closing during an upload removes its file and stops the listener, but the phone gets no answer
  // until its provider is released.
  server->close();
  // The handler's read ends with the connection, while the phone still waits.
  EXPECT_TRUE(testing::eventually([&] { return files_in(server->upload_folder()) == 0; }));
  // The phone is still waiting, with no answer yet.
  EXPECT_EQ(paused.wait_for(0s), std::future_status::timeout);
  release.set_value();
  const auto result = paused.get();
  // Whatever the phone finally gets, it is not a 200, and nothing is imported or announced.
  EXPECT_FALSE(result && result->status == 200) << "the upload was answered as taken";
  EXPECT_TRUE(stored_names().empty());
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(client_of(*server).Get("/")) << "the server still listens";
}

// Its form was whole, but the import waited for another command's hold on
// the connection while the link closed.
TEST_F(LanServerTest, AnUploadWaitingForTheConnectionWhenTheLinkClosesIsDropped) {
  const auto server = start();
  // Holding the connection makes the import wait; whole_upload_under waits until the complete
  // upload is on disk.
  testing::HeldConnection held(connection);
  auto sent = std::async(std::launch::async, [&] { return upload(*server, "late.pdf", "late"); });
  ASSERT_TRUE(testing::whole_upload_under(server->upload_folder()));

  server->close();
  // The hold is released only after the close, so the waiting import must see the link closed and
  // drop its upload.
  EXPECT_TRUE(held.release());
  const auto result = sent.get();
  EXPECT_FALSE(result && result->status == 200) << "the upload was answered as taken";
  EXPECT_TRUE(testing::eventually([&] { return files_in(server->upload_folder()) == 0; }));
  EXPECT_TRUE(stored_names().empty());
  EXPECT_TRUE(events().empty());
}

TEST_F(LanServerTest, KeepsAPrivateFolderOnlyWhileItRuns) {
  auto server = start();
  const fs::path folder = server->upload_folder();
  EXPECT_EQ(folder.parent_path(), temp.path());
  // The folder sits under temp_parent with owner-only access, and destroying the server removes
  // it.
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  server.reset();
  EXPECT_FALSE(fs::exists(folder));
}

// The phone must read why its link no longer takes files, not lose the server.
TEST_F(LanServerTest, AnExpiredLinkStillServesItsPageAndTellsWhyUploadsAreRefused) {
  // A zero lifetime expires as soon as the clock moves one second on; the pages still answer 200
  // and only uploads get 410.
  const auto server = start("a", 0s);
  set_clock(server->expires_at() + 1s);
  for (const std::string& path : {std::string("/"), "/upload/" + server->token()}) {
    SCOPED_TRACE(path);
    const auto page = client_of(*server).Get(path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("Upload to Archive"), std::string::npos);
  }
  EXPECT_ANSWER(upload(*server, "late.pdf", "late"), 410,
                "Upload link expired. Reopen the QR code in Kestrova.");
  EXPECT_TRUE(stored_names().empty());
}

// What servers killed mid-upload leave, beside things that are not theirs.
TEST(LanUploadsCutShort, RemovesOnlyUploadFilesInServerFoldersAndThenTheEmptiedFolders) {
  // The folder names stand for server folders; "photos" is not a server folder and "outside" is
  // reached only through a link.
  testing::TempDir parent;
  const fs::path cut = parent / "kestrova-lan-Ab12Cd";
  const fs::path shared = parent / "kestrova-lan-Ef34Gh";
  const fs::path elsewhere = parent / "photos";
  const fs::path outside = parent / "outside";
  testing::write_file(cut / "kv_lan_0f9e_scan.pdf", "half an upload");
  testing::write_file(cut / "kv_lan_1a2b_photo.jpg", "another half");
  testing::write_file(shared / "kv_lan_3c4d_bill.pdf", "half a bill");
  testing::write_file(shared / "notes.txt", "someone's notes");
  testing::write_file(elsewhere / "kv_lan_5e6f_kept.pdf", "not in a server's folder");
  testing::write_file(outside / "kv_lan_7a8b_kept.pdf", "behind a link");
  fs::create_directory_symlink(outside, parent / "kestrova-lan-Link00");

  // Three files match, "kv_lan_" files directly in real server folders; the link named like a
  // server folder is not followed, and notes.txt keeps its folder from being removed.
  EXPECT_EQ(remove_uploads_cut_short(parent.path()), 3u);

  EXPECT_FALSE(fs::exists(cut));
  EXPECT_FALSE(fs::exists(shared / "kv_lan_3c4d_bill.pdf"));
  EXPECT_TRUE(fs::exists(shared / "notes.txt"));
  EXPECT_TRUE(fs::exists(elsewhere / "kv_lan_5e6f_kept.pdf"));
  EXPECT_TRUE(fs::exists(outside / "kv_lan_7a8b_kept.pdf"));
  // A parent that was never made is nothing to clear.
  EXPECT_EQ(remove_uploads_cut_short(parent / "missing"), 0u);
}

}  // namespace
}  // namespace kestrova::services
