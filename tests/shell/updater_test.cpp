#include "shell/updater.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "platform/process.h"
#include "shell/update_install.h"
#include "support/minisign_signer.h"
#include "support/temp_dir.h"
#include "utils/base64.h"
#include "utils/errors.h"

namespace kestrova::shell {
namespace {

namespace fs = std::filesystem;
using testing::MinisignSigner;
using testing::TempDir;

// Key id of the fixture's trusted signer. The impostor case reuses this id with a different key,
// so the two differ only in their key material.
constexpr std::array<unsigned char, 8> kKeyId = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
// Id of a second, untrusted signer; the refusal message for its signature is expected to name this
// key.
constexpr std::array<unsigned char, 8> kOtherKeyId = {0x99, 0, 0, 0, 0, 0, 0, 0x01};
// Version the fake install claims to run. The offers test compares manifest versions against it,
// and the install tests expect it to survive beside the new version.
constexpr const char* kCurrentVersion = "1.1.6";

// The update host: the manifest and one package, on 127.0.0.1.
class UpdateServer {
 public:
  // Registers both routes before binding and binds only on loopback to a port the OS picks. It
  // then listens on a background thread and spins until the server reports running, so the first
  // request cannot race the start.
  UpdateServer() {
    server_.Get("/updates/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      // Counted before the lock and the reply, so every request that reaches the route counts,
      // whatever the updater later does with the body.
      ++manifest_reads;
      std::lock_guard lock(mutex_);
      res.set_content(manifest_, "application/json");
    });
    server_.Get("/packages/kestrova.tar.gz",
                [this](const httplib::Request&, httplib::Response& res) {
                  ++package_reads;
                  std::lock_guard lock(mutex_);
                  res.set_content(package_, "application/gzip");
                });
    // The chosen port is kept for url(), which builds every address the tests hand to the updater.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes listen_after_bind return on the background thread, which is what lets join()
  // finish.
  ~UpdateServer() {
    server_.stop();
    thread_.join();
  }

  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // Swaps both bodies under one lock, so a request sees either the old pair or the new one.
  // Looping tests call this once per case on the same server.
  void serve(std::string manifest, std::string package) {
    std::lock_guard lock(mutex_);
    manifest_ = std::move(manifest);
    package_ = std::move(package);
  }

  // Public atomics that tests read directly to prove which routes were hit, for example that
  // check() never fetches the package.
  std::atomic<int> manifest_reads{0};
  std::atomic<int> package_reads{0};

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::string manifest_;
  std::string package_;
};

// Bytes gzip cannot shrink, so the package spans several progress steps.
std::string incompressible() {
  // 700 KiB of xorshift output from a fixed seed: the same bytes on every run, with no repetition
  // for gzip to compress away.
  std::string bytes(700 * 1024, '\0');
  uint64_t state = 88172645463325252u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state);
  }
  return bytes;
}

class UpdaterTest : public ::testing::Test {
 protected:
  // Lays out the root as an installed copy: versions/1.1.6/bin/kestrova holds "old", and `current`
  // is a relative link to versions/1.1.6. Because the link is relative, current_target() compares
  // against relative paths.
  UpdaterTest() {
    testing::write_file(root() / "versions" / kCurrentVersion / "bin" / "kestrova", "old");
    fs::create_directory_symlink(fs::path("versions") / kCurrentVersion, root() / "current");
    // Only updater-download events are kept; any other event name published on the hub is ignored.
    events_.subscribe([this](const std::string& name, const OrderedJson& payload) {
      std::lock_guard lock(events_mutex_);
      if (name == "updater-download") download_events_.push_back(payload);
    });
  }

  fs::path root() const { return dir_ / "install"; }

  // Points the updater at the local manifest route and trusts only the fixture signer's key,
  // passed base64-encoded. allow_loopback_http is what lets the plain http endpoint pass the
  // address check.
  UpdaterSettings settings() const {
    return {.endpoint = server_.url("/updates/latest.json"),
            .public_key = base64_encode(signer_.public_key_file()),
            .current_version = kCurrentVersion,
            .install_root = root(),
            .allow_loopback_http = true};
  }

  // A cpack-style tarball: one top folder holding the installed tree.
  std::string package(const std::string& executable_bytes,
                      const std::string& executable_path = "bin/kestrova") {
    const fs::path tree = dir_ / "tree";
    // Rebuilt from empty on each call, so files from an earlier package cannot end up in the next
    // tarball.
    fs::remove_all(tree);
    testing::write_file(tree / "kestrova-1.2.0-Linux" / executable_path, executable_bytes);
    // The large incompressible file keeps the compressed package big enough to arrive in several
    // progress chunks.
    testing::write_file(tree / "kestrova-1.2.0-Linux" / "share" / "model.bin", incompressible());
    const fs::path tarball = dir_ / "package.tar.gz";
    // Runs the system tar. The -C option makes the versioned folder the tarball's single top
    // entry.
    const auto run = platform::run_captured(
        {"tar", "-czf", tarball.string(), "-C", tree.string(), "kestrova-1.2.0-Linux"});
    // A non-fatal check, because the helper must still return a value; tar's stderr is shown if it
    // fails.
    EXPECT_TRUE(run.status.success()) << run.stderr_bytes;
    return testing::read_file(tarball);
  }

  // The raw signature text is base64-encoded here, so callers pass the signer's output as is. An
  // empty package_url selects the local package route. The platform key comes from
  // update_platform(), so the entry matches the one the updater looks up.
  std::string manifest(const std::string& version, const std::string& signature,
                       const std::string& package_url = "") const {
    return Json{
        {"version", version},
        {"notes", "Faster search"},
        {"pub_date", "2026-01-02T03:04:05Z"},
        {"notes_i18n", {{"fr", "Recherche plus rapide"}}},
        {"platforms",
         {{update_platform(),
           {{"url", package_url.empty() ? server_.url("/packages/kestrova.tar.gz") : package_url},
            {"signature", base64_encode(signature)}}}}}}
        .dump();
  }

  // read_symlink returns the stored target, which stays relative as it was created.
  fs::path current_target() const { return fs::read_symlink(root() / "current"); }
  std::set<std::string> entries(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }
  // The state required after any refused install: the link still names the old version, and
  // neither the root nor versions holds any entry beyond the original ones.
  void expect_untouched() const {
    EXPECT_EQ(current_target(), fs::path("versions") / kCurrentVersion);
    EXPECT_EQ(entries(root()), (std::set<std::string>{"current", "versions"}));
    EXPECT_EQ(entries(root() / "versions"), std::set<std::string>{kCurrentVersion});
  }
  // Returns a copy taken under the lock, so the test can iterate it without holding the mutex.
  std::vector<OrderedJson> download_events() {
    std::lock_guard lock(events_mutex_);
    return download_events_;
  }

  // Members are built in declaration order and destroyed in reverse, so the server thread stops
  // before the temporary folder is removed.
  TempDir dir_;
  UpdateServer server_;
  MinisignSigner signer_{kKeyId};
  app::EventHub events_;
  std::mutex events_mutex_;
  std::vector<OrderedJson> download_events_;
};

TEST_F(UpdaterTest, InstallsASignedNewerVersionBesideTheCurrentOneAndSwitchesToIt) {
  const std::string bytes = package("new program");
  server_.serve(manifest("1.2.0", signer_.sign(bytes, true)), bytes);
  Updater updater(settings(), events_);

  const auto offer = updater.check();
  ASSERT_TRUE(offer);
  // to_json exposes the manifest's notes as body and its pub_date as date, and keeps the whole
  // manifest under rawJson; that is how the localized notes stay reachable.
  const OrderedJson seen = offer->to_json();
  EXPECT_EQ(seen["version"], "1.2.0");
  EXPECT_EQ(seen["currentVersion"], kCurrentVersion);
  EXPECT_EQ(seen["body"], "Faster search");
  EXPECT_EQ(seen["date"], "2026-01-02T03:04:05Z");
  EXPECT_EQ(seen["rawJson"]["notes_i18n"]["fr"], "Recherche plus rapide");

  // Installs into versions/1.2.0. The folder takes the manifest's version, not the name of the
  // tarball's top folder, which is unpacked away.
  updater.download_and_install(offer->rid);
  EXPECT_EQ(current_target(), fs::path("versions/1.2.0"));
  EXPECT_EQ(testing::read_file(root() / "current" / "bin" / "kestrova"), "new program");
  EXPECT_EQ(testing::read_file(root() / "versions" / kCurrentVersion / "bin" / "kestrova"), "old");
  // No staging or download entry may remain in the root after a successful install.
  EXPECT_EQ(entries(root()), (std::set<std::string>{"current", "versions"}));
  EXPECT_EQ(entries(root() / "versions"), (std::set<std::string>{kCurrentVersion, "1.2.0"}));

  // A process still running the old version's binary is restarted through `current`, so it comes
  // back on the new version.
  const auto running = root() / "versions" / kCurrentVersion / "bin" / "kestrova";
  EXPECT_EQ(executable_to_restart(running), root() / "current" / "bin" / "kestrova");

  const auto progress = download_events();
  // At least four events means Started, at least two Progress events and Finished; the
  // incompressible file is what yields several chunks.
  ASSERT_GE(progress.size(), 4u);
  EXPECT_EQ(progress.front()["event"], "Started");
  // contentLength is the package size in bytes, the same figure that the Progress chunks must add
  // up to.
  EXPECT_EQ(progress.front()["data"]["contentLength"], bytes.size());
  EXPECT_EQ(progress.back()["event"], "Finished");
  uint64_t received = 0;
  for (const auto& event : progress) {
    EXPECT_EQ(event["rid"], offer->rid);
    if (event["event"] == "Progress") received += event["data"]["chunkLength"].get<uint64_t>();
  }
  // The Progress chunk lengths must sum exactly to the package size, so no chunk is lost or
  // counted twice.
  EXPECT_EQ(received, bytes.size());
}

TEST_F(UpdaterTest, InstallsNothingThatTheConfiguredKeyDidNotSign) {
  const std::string bytes = package("new program");
  const MinisignSigner other_key(kOtherKeyId);
  // Carries the trusted key id but signs with another key, so a check of the id alone would accept
  // it. The expected "does not match" shows the signature itself is verified.
  const MinisignSigner impostor_with_our_id(kKeyId);
  struct Case {
    std::string_view name;
    std::string signature;
    std::string served;
    std::string_view want;
  };
  // Every case must fail with "signature is refused" plus the fragment in want, which tells which
  // check caught it.
  const Case cases[] = {
      {"signature of other bytes", signer_.sign("other bytes", true), bytes, "does not match"},
      {"package changed after signing", signer_.sign(bytes, true), bytes + "tail",
       "does not match"},
      {"signed with another key", other_key.sign(bytes, true), bytes,
       "signed with key 0100000000000099"},
      {"another key claiming our key id", impostor_with_our_id.sign(bytes, true), bytes,
       "does not match"},
      {"no signature at all", "untrusted comment: nothing\n", bytes, "not a minisign signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Updater per case, so no offer or state carries over from the previous signature.
    server_.serve(manifest("1.2.0", c.signature), c.served);
    Updater updater(settings(), events_);
    const auto offer = updater.check();
    ASSERT_TRUE(offer);
    try {
      updater.download_and_install(offer->rid);
      // Reached only if download_and_install returned normally, meaning a badly signed package was
      // installed.
      ADD_FAILURE() << "installed";
    } catch (const CommandError& e) {
      EXPECT_NE(std::string(e.what()).find("signature is refused"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << e.what();
    }
    // The refusal must happen before anything touches the install root.
    expect_untouched();
  }
}

TEST_F(UpdaterTest, OffersNothingThatIsNotNewerThanThisVersion) {
  const std::string bytes = package("new program");
  // Each of these is not newer than 1.1.6: an equal version, one with a "v" prefix or build
  // metadata, older ones, and a prerelease of 1.1.6 itself, which ranks below it.
  for (const std::string version :
       {"1.1.6", "v1.1.6", "1.1.6+rebuild.2", "1.1.5", "1.0.9", "1.1.6-rc.1", "0.9.0"}) {
    SCOPED_TRACE(version);
    server_.serve(manifest(version, signer_.sign(bytes, true)), bytes);
    EXPECT_FALSE(Updater(settings(), events_).check());
  }
  // A prerelease of a later patch still ranks above 1.1.6, so it is offered.
  server_.serve(manifest("1.1.7-beta.1", signer_.sign(bytes, true)), bytes);
  EXPECT_TRUE(Updater(settings(), events_).check());
  // check() reads only the manifest and never downloads the package.
  EXPECT_EQ(server_.package_reads, 0);
}

// An empty endpoint must raise an error, not return an empty offer that would read as up to date.
TEST_F(UpdaterTest, FailsRatherThanAnswerUpToDateWithoutAnEndpoint) {
  UpdaterSettings off = settings();
  off.endpoint.clear();
  off.public_key.clear();
  try {
    Updater(off, events_).check();
    ADD_FAILURE() << "answered as if it had checked";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "no update address in this build");
  }
  // The error comes before any request is sent.
  EXPECT_EQ(server_.manifest_reads, 0);
}

TEST_F(UpdaterTest, RefusesAddressesThatAreNotHttps) {
  const std::string bytes = package("new program");
  const std::string signature = signer_.sign(bytes, true);
  struct Case {
    std::string_view name;
    std::string endpoint;
    bool allow_loopback_http;
    std::string package_url;
  };
  // The first four cases are refused on the endpoint itself, before any request is made. The last
  // one has an acceptable loopback endpoint, so its manifest is read, and check() then refuses the
  // http package address that points to another host.
  const Case cases[] = {
      {"loopback http without the test option", server_.url("/updates/latest.json"), false, ""},
      {"http to another host", "http://updates.example.com/updates/latest.json", true, ""},
      {"another scheme", "ftp://127.0.0.1/updates/latest.json", true, ""},
      {"credentials in the address", "https://user@updates.example.com/updates/latest.json", false,
       ""},
      {"package over http to another host", server_.url("/updates/latest.json"), true,
       "http://downloads.example.com/kestrova.tar.gz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.serve(manifest("1.2.0", signature, c.package_url), bytes);
    UpdaterSettings s = settings();
    s.endpoint = c.endpoint;
    s.allow_loopback_http = c.allow_loopback_http;
    try {
      // Any return, offer or not, counts as a failure; each case must throw.
      Updater(s, events_).check();
      ADD_FAILURE() << "fetched";
    } catch (const CommandError& e) {
      EXPECT_NE(std::string(e.what()).find("update address refused"), std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(server_.manifest_reads, 1);  // only the case whose package address is refused
  EXPECT_EQ(server_.package_reads, 0);
}

TEST_F(UpdaterTest, InstallsOnlyIntoAnInstalledCopyAndOnlyHeldOffers) {
  const std::string bytes = package("new program");
  server_.serve(manifest("1.2.0", signer_.sign(bytes, true)), bytes);
  UpdaterSettings not_installed = settings();
  // An empty install_root stands for a program running outside an installed copy. check() still
  // works, but installing must be refused.
  not_installed.install_root.clear();
  Updater loose(not_installed, events_);
  const auto offer = loose.check();
  ASSERT_TRUE(offer);
  EXPECT_THROW(loose.download_and_install(offer->rid), CommandError);

  Updater installed(settings(), events_);
  // Offers belong to the Updater that made them; this instance never called check(), so no rid is
  // held and the offset one is refused as well.
  EXPECT_THROW(installed.download_and_install(offer->rid + 100), CommandError);
  // Neither refusal downloaded the package.
  EXPECT_EQ(server_.package_reads, 0);
  expect_untouched();
}

TEST_F(UpdaterTest, RefusesASignedPackageWithoutTheProgram) {
  // Correctly signed, but the executable sits under another name. The install is refused after
  // verification and the old version stays current.
  const std::string bytes = package("not a program", "bin/something-else");
  server_.serve(manifest("1.2.0", signer_.sign(bytes, true)), bytes);
  Updater updater(settings(), events_);
  const auto offer = updater.check();
  ASSERT_TRUE(offer);
  EXPECT_THROW(updater.download_and_install(offer->rid), CommandError);
  expect_untouched();
}

TEST(UpdateInstall, RestartsTheRunningExecutableOutsideAnInstalledCopy) {
  TempDir dir;
  testing::write_file(dir / "bin" / "kestrova", "program");
  // A binary with no versions/current layout above it has no install root, so it is restarted from
  // its own path.
  EXPECT_FALSE(find_install_root(dir / "bin" / "kestrova"));
  EXPECT_EQ(executable_to_restart(dir / "bin" / "kestrova"), dir / "bin" / "kestrova");
}

}  // namespace
}  // namespace kestrova::shell
