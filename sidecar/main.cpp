// kestrova-sidecar <port>: the program's helper for reading text out of files,
// key fields and the vector index, on 127.0.0.1:<port> (0: any free port).
// Started by kestrova with KESTROVA_SIDECAR_TOKEN (refuses to start without it)
// and OLLAMA_URL, the model server of the vector routes.
#include <malloc.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "services/runtime_config.h"
#include "sidecar/auth.h"
#include "sidecar/ocr/recognizer_pool.h"
#include "sidecar/pdf_cjk_data.h"
#include "sidecar/server.h"

namespace {

std::optional<uint16_t> port_argument(std::string_view text) {
  uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return port;
}

// Empty when unset: the vector routes then use the model server's usual address.
std::string ollama_url() {
  const char* url = std::getenv("OLLAMA_URL");
  return url ? url : "";
}

// The sidecar serves only the program that started it: when that program
// ends, even killed outright, the sidecar ends too instead of lingering. (A
// parent-death signal would follow the starting thread, not the process.)
void end_with_parent() {
  const pid_t parent = getppid();
  // Adopted by init before we got here: the program was killed while we loaded.
  if (parent == 1) std::_Exit(0);
  std::thread([parent] {
    while (getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::_Exit(0);
  }).detach();
}

// glibc gives each thread that allocates at once its own arena, and freed
// memory stays in its arena: with sixteen server threads recognising in turn
// the process grew by tens of megabytes per thread. A few arenas serve the
// few recognitions that run at once.
constexpr int kMallocArenas = 2;
// glibc raises its thresholds after each large block it frees: the top of a
// thread's arena then keeps up to twice the largest such block (64 MB) when it
// is freed, where trimming after a request does not reach. Fixed thresholds
// give the top back at once; blocks from the largest the thresholds would
// reach are mapped and unmapped on their own.
constexpr int kMallocTrimThreshold = 4 << 20;
constexpr int kMallocMmapThreshold = 32 << 20;

// Said once at start, where whoever runs the program looks first; the health
// reply says it to the settings page.
void warn_of_missing_cjk_cmaps() {
  using namespace kestrova::sidecar;
  std::string missing;
  for (const auto& collection : missing_cjk_cmaps(kPopplerDataDir))
    missing += (missing.empty() ? "" : ", ") + collection;
  if (!missing.empty())
    std::fprintf(stderr,
                 "[sidecar] poppler's CMaps for %s are missing from %s/cMap: PDFs in Chinese, "
                 "Japanese or Korean whose fonts are not embedded lose that text (install "
                 "poppler-data)\n",
                 missing.c_str(), kPopplerDataDir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrova::sidecar;
  mallopt(M_ARENA_MAX, kMallocArenas);
  mallopt(M_TRIM_THRESHOLD, kMallocTrimThreshold);
  mallopt(M_MMAP_THRESHOLD, kMallocMmapThreshold);
  end_with_parent();
  const auto port = argc == 2 ? port_argument(argv[1]) : std::nullopt;
  if (!port) {
    std::fprintf(stderr, "[sidecar] usage: kestrova-sidecar <port>\n");
    return 2;
  }
  const auto token = token_from_environment();
  if (!token) {
    std::fprintf(stderr, "[sidecar] %s is not set: refusing to serve without a token\n",
                 kTokenVariable);
    return 1;
  }
  try {
    SidecarServer server({*token, ollama_url()});
    uint16_t bound = 0;
    try {
      bound = server.bind(*port);
    } catch (const std::exception& e) {
      // Another program took the port after ours found it free: ours tries the next.
      std::fprintf(stderr, "[sidecar] %s\n", e.what());
      return kestrova::services::kSidecarPortTakenExit;
    }
    std::fprintf(stderr, "[sidecar] listening on 127.0.0.1:%u\n", static_cast<unsigned>(bound));
    warn_of_missing_cjk_cmaps();
    // Loading the languages takes a second; done now, neither the first health
    // probe (which has 3 s) nor the first OCR waits for it.
    std::thread([] { ocr_languages_ready(); }).detach();
    server.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[sidecar] %s\n", e.what());
    return 1;
  }
  return 0;
}
