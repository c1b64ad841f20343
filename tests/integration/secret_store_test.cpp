// The key round trip through a real Secret Service: a private D-Bus session
// with gnome-keyring's secrets component, its login keyring unlocked with an
// empty password, all in a private HOME. The test runs itself again inside
// that session, which ends with the run and takes the daemons with it.
#include "platform/secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "utils/errors.h"

namespace kestrova::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInsideSession = "KESTROVA_INSIDE_SECRET_SERVICE_SESSION";
// An empty line is the empty password that creates and unlocks the keyring.
constexpr const char* kSessionScript = R"(
printf '\n' | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 77
exec "$0" --gtest_filter="$1"
)";
constexpr int kSessionUnavailable = 77;

std::string secret_tool_lookup() {
  const auto out = run_captured(
      {"secret-tool", "lookup", "service", "com.kestrova.app", "account", "db_encryption_key"});
  return out.stdout_bytes;
}

void round_trip_through_the_store() {
  LibsecretStore store;
  EXPECT_EQ(store.get(), std::nullopt);
  store.remove();  // nothing to delete is no error

  store.set("KSTV-it's-\"a\"-key");
  EXPECT_EQ(store.get(), "KSTV-it's-\"a\"-key");
  // Desktop tools find the item under the service and account attributes.
  EXPECT_EQ(secret_tool_lookup(), "KSTV-it's-\"a\"-key");

  store.set("KSTV-second");
  EXPECT_EQ(store.get(), "KSTV-second");

  store.remove();
  EXPECT_EQ(store.get(), std::nullopt);
  EXPECT_EQ(secret_tool_lookup(), "");
}

TEST(LibsecretStore, RoundTripsTheKeyThroughTheSecretService) {
  if (std::getenv(kInsideSession)) return round_trip_through_the_store();

  testing::TempDir home;
  const fs::path runtime = home / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  Environment env;
  for (const char* name : {"PATH", "LANG"})
    if (const char* value = std::getenv(name)) env[name] = value;
  env["HOME"] = home.path().string();
  env["XDG_DATA_HOME"] = (home / "data").string();
  env["XDG_CONFIG_HOME"] = (home / "config").string();
  env["XDG_RUNTIME_DIR"] = runtime.string();
  env[kInsideSession] = "1";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string filter = "LibsecretStore.RoundTripsTheKeyThroughTheSecretService";

  CapturedOutput out;
  try {
    out = run_captured({"dbus-run-session", "--", "/bin/sh", "-c", kSessionScript, self, filter},
                       {.env = env});
  } catch (const Error& e) {
    GTEST_SKIP() << "no D-Bus session can be started: " << e.what();
  }
  if (out.status.code == kSessionUnavailable)
    GTEST_SKIP() << "the Secret Service daemon could not start: " << out.stderr_bytes;
  EXPECT_TRUE(out.status.success()) << out.stdout_bytes << out.stderr_bytes;
  EXPECT_NE(out.stdout_bytes.find("[  PASSED  ] 1 test."), std::string::npos) << out.stdout_bytes;
}

}  // namespace
}  // namespace kestrova::platform
