/*
 * Checks a manifest endpoint for a newer version, then downloads, verifies and installs the
 * offered package. check fetches and parses the manifest, builds an UpdateOffer for this platform
 * and holds it under a new rid. The page then passes that rid to download_and_install, which looks
 * the offer up, downloads into a scratch folder under the install root, checks the minisign
 * signature and installs. Held offers live in offers_ under offers_mutex_, and install_mutex_ lets
 * only one install run at a time.
 */
#include "shell/updater.h"

#include "shell/minisign.h"
#include "shell/semver.h"
#include "shell/update_download.h"
#include "shell/update_install.h"
#include "utils/errors.h"
#include "utils/outside_json.h"

namespace kestrova::shell {

namespace fs = std::filesystem;

namespace {

// The limits are 1 MiB for the manifest and 1 GiB for a package.
constexpr size_t kMaxManifestBytes = 1 << 20;
constexpr uint64_t kMaxPackageBytes = uint64_t{1} << 30;
// Offers held for the page; an older one than these has been replaced by later checks.
constexpr size_t kMaxHeldOffers = 16;
// The page adds up the chunk lengths; batching them keeps a large package from
// sending the page one event per network read.
constexpr uint64_t kProgressStep = 256 * 1024;

SemVer version_of(const std::string& text, const char* whose) {
  auto version = parse_semver(text);
  if (!version) throw CommandError(std::string(whose) + " version is not a version: " + text);
  return *version;
}

std::optional<std::string> optional_text(const OrderedJson& manifest, const char* key) {
  const auto found = manifest.find(key);
  // A value that is present but not a string counts as absent.
  if (found == manifest.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string required_text(const OrderedJson& object, const char* key, const std::string& where) {
  auto text = optional_text(object, key);
  if (!text || text->empty()) throw CommandError("the update manifest lacks " + where + key);
  return *text;
}

// Nullopt when the manifest offers nothing newer than `current`.
std::optional<UpdateOffer> offer_from_manifest(const OrderedJson& manifest,
                                               const std::string& current,
                                               bool allow_loopback_http) {
  if (!manifest.is_object()) throw CommandError("the update manifest is not a JSON object");
  const std::string version = required_text(manifest, "version", "");
  // An equal or older version is no offer: 1.4.0-rc.1 against a running 1.4.0 compares below it
  // and gives nullopt.
  if (compare_semver(version_of(version, "the offered"), version_of(current, "this build's")) <= 0)
    return std::nullopt;
  const std::string platform = update_platform();
  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object() || !platforms->contains(platform))
    throw CommandError("the update offers no package for " + platform);
  const OrderedJson& package = (*platforms)[platform];
  if (!package.is_object()) throw CommandError("the update offers no package for " + platform);
  UpdateOffer offer;
  offer.current_version = current;
  offer.version = version;
  offer.date = optional_text(manifest, "pub_date");
  offer.notes = optional_text(manifest, "notes");
  offer.raw_manifest = manifest;
  // The where prefix makes the message name the full path, such as "platforms.linux-x86_64.url".
  offer.package_url = required_text(package, "url", "platforms." + platform + ".");
  offer.signature = required_text(package, "signature", "platforms." + platform + ".");
  // The package address is vetted at check time, so an offer the download would refuse is never
  // held.
  require_update_url(offer.package_url, allow_loopback_http);
  return offer;
}

minisign::PublicKey configured_key(const std::string& text) {
  try {
    return minisign::parse_public_key(text);
  } catch (const minisign::MinisignError& e) {
    throw CommandError(std::string("the update key of this build is refused: ") + e.what());
  }
}

minisign::Signature offered_signature(const std::string& text) {
  try {
    return minisign::parse_signature(text);
  } catch (const minisign::MinisignError& e) {
    throw CommandError(std::string("the update's signature is refused: ") + e.what());
  }
}

void verify_package(const minisign::PublicKey& key, const minisign::Signature& signature,
                    const fs::path& package) {
  try {
    minisign::verify_file(key, signature, package);
  } catch (const minisign::MinisignError& e) {
    throw CommandError(std::string("the update's signature is refused: ") + e.what());
  }
}

}  // namespace

UpdaterSettings build_updater_settings(std::string current_version) {
  UpdaterSettings settings{
      KESTROVA_UPDATE_ENDPOINT, KESTROVA_UPDATE_PUBKEY, std::move(current_version), {}};
  std::error_code ec;
  const fs::path running = fs::read_symlink("/proc/self/exe", ec);
  // install_root stays empty when the link cannot be read or the executable lies outside the
  // versions layout; download_and_install then refuses.
  if (!ec) settings.install_root = find_install_root(running).value_or(fs::path());
  return settings;
}

std::string update_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
#error "no update packages are made for this processor"
#endif
}

OrderedJson UpdateOffer::to_json() const {
  return OrderedJson{{"rid", rid},
                     {"currentVersion", current_version},
                     {"version", version},
                     {"date", optional_member(date)},
                     {"body", optional_member(notes)},
                     {"rawJson", raw_manifest}};
}

std::optional<UpdateOffer> Updater::check() {
  // Without an address nothing was checked, and "no update" would claim it was.
  if (settings_.endpoint.empty()) throw CommandError("no update address in this build");
  require_update_url(settings_.endpoint, settings_.allow_loopback_http);
  // A build without a usable key could never install what it finds.
  configured_key(settings_.public_key);
  const UpdateText reply =
      fetch_update_text(settings_.endpoint, settings_.allow_loopback_http, kMaxManifestBytes);
  // A 204 ends the check here, before the body is read as JSON.
  if (reply.status == 204) return std::nullopt;  // the server's way to say "nothing new"
  OrderedJson manifest;
  try {
    manifest = read_outside_ordered_json(reply.body);
  } catch (const JsonReadError&) {
    throw CommandError("the update manifest is not JSON");
  }
  auto offer =
      offer_from_manifest(manifest, settings_.current_version, settings_.allow_loopback_http);
  // hold writes the new rid into offer, so the returned offer carries it.
  if (offer) hold(*offer);
  return offer;
}

void Updater::download_and_install(uint64_t rid) {
  // The offer is a copy, so a later check that evicts this rid does not affect the install.
  const auto offer = held(rid);
  if (!offer) throw CommandError("this update is no longer held; check for updates again");
  if (settings_.install_root.empty())
    throw CommandError(
        "this copy of Kestrova was not installed from a package; it cannot update "
        "itself");
  // try_to_lock fails at once instead of queuing a second install behind the first.
  std::unique_lock installing(install_mutex_, std::try_to_lock);
  if (!installing) throw CommandError("an update is already being installed");

  // The key is parsed again here, and the held signature text is parsed only now.
  const minisign::PublicKey key = configured_key(settings_.public_key);
  const minisign::Signature signature = offered_signature(offer->signature);
  // Created under the install root and removed, together with the downloaded package, when the
  // method returns or throws.
  const ScratchDir work(settings_.install_root, ".download-");
  const fs::path package = work.path() / "package.tar.gz";
  download(*offer, package);
  // Verification comes after the whole download and before anything is unpacked.
  verify_package(key, signature, package);
  install_update_package(package, settings_.install_root, offer->version);
}

void Updater::download(const UpdateOffer& offer, const fs::path& package) {
  uint64_t unreported = 0;
  const auto report = [&] {
    // Sends the bytes received since the last event, then resets the count.
    if (unreported > 0) emit_download_event(offer.rid, "Progress", {{"chunkLength", unreported}});
    unreported = 0;
  };
  download_update_file(offer.package_url, settings_.allow_loopback_http, package, kMaxPackageBytes,
                       {.started =
                            [&](std::optional<uint64_t> length) {
                              emit_download_event(offer.rid, "Started",
                                                  {{"contentLength", optional_member(length)}});
                            },
                        .received =
                            [&](size_t n) {
                              unreported += n;
                              // With the 256 KiB step and reads of 16 KiB each, one Progress event
                              // goes out per sixteen reads; any remainder is sent by the report
                              // after the download.
                              if (unreported >= kProgressStep) report();
                            }});
  report();
  // Reached only when download_update_file has returned, so a failed download sends no Finished.
  emit_download_event(offer.rid, "Finished", OrderedJson::object());
}

std::optional<UpdateOffer> Updater::held(uint64_t rid) {
  std::lock_guard lock(offers_mutex_);
  const auto found = offers_.find(rid);
  if (found == offers_.end()) return std::nullopt;
  return found->second;
}

void Updater::hold(UpdateOffer& offer) {
  std::lock_guard lock(offers_mutex_);
  offer.rid = next_rid_++;
  offers_[offer.rid] = offer;
  // The map is ordered by rid, so begin() is the oldest offer; holding a seventeenth offer evicts
  // the first.
  if (offers_.size() > kMaxHeldOffers) offers_.erase(offers_.begin());
}

void Updater::emit_download_event(uint64_t rid, const char* event, OrderedJson data) {
  events_.emit("updater-download",
               OrderedJson{{"rid", rid}, {"event", event}, {"data", std::move(data)}});
}

}  // namespace kestrova::shell
