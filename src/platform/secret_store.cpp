/*
 * Keeps the database key either in the desktop's Secret Service, through libsecret's blocking
 * password calls, or in this process's memory, both behind the same get, set and remove. Each
 * libsecret call finds the item by the same schema and the same service and account attributes. A
 * GError from any of them is logged and becomes SecretStoreUnreachable. Copies of the key held
 * here are overwritten with OPENSSL_cleanse before they are dropped or replaced.
 */
#include "platform/secret_store.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <memory>

#include "platform/app_paths.h"
#include "utils/errors.h"

namespace kestrova::platform {

namespace {

// The generic-password schema, so desktop tools (secret-tool, Seahorse) find
// the item by the same two attributes.
const SecretSchema& item_schema() {
  // Built once, on first use; the zeroed rest of the attributes array ends the attribute list.
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.freedesktop.Secret.Generic";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return schema;
}

constexpr const char* kItemLabel = "Kestrova database key";

const std::string kService(kBundleIdentifier);
const std::string kAccount(kDbKeyAccount);

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// The password buffer is cleared before it is freed.
struct PasswordDeleter {
  void operator()(gchar* password) const { secret_password_free(password); }
};

// Takes ownership of the error so it is freed before the throw; a null pointer means the call
// succeeded.
void throw_if_failed(GError* raw) {
  ErrorPtr error(raw);
  if (!error) return;
  std::fprintf(stderr, "[secret_store] %s\n", error->message);
  throw SecretStoreUnreachable();
}

void wipe(std::string& text) { OPENSSL_cleanse(text.data(), text.size()); }

}  // namespace

std::optional<std::string> LibsecretStore::get() {
  GError* error = nullptr;
  // A missing item comes back as a null password with no error, so it is told apart from a store
  // that failed.
  std::unique_ptr<gchar, PasswordDeleter> password(
      secret_password_lookup_sync(&item_schema(), nullptr, &error, "service", kService.c_str(),
                                  "account", kAccount.c_str(), nullptr));
  throw_if_failed(error);
  if (!password) return std::nullopt;
  return std::string(password.get());
}

void LibsecretStore::set(const std::string& key) {
  // The key is handed over as a C string, so a NUL inside it would cut the stored key short.
  if (key.find('\0') != std::string::npos) throw Error("the key holds a NUL character");
  GError* error = nullptr;
  secret_password_store_sync(&item_schema(), SECRET_COLLECTION_DEFAULT, kItemLabel, key.c_str(),
                             nullptr, &error, "service", kService.c_str(), "account",
                             kAccount.c_str(), nullptr);
  throw_if_failed(error);
}

void LibsecretStore::remove() {
  GError* error = nullptr;
  // False with no error means there was no item, which is what was asked.
  secret_password_clear_sync(&item_schema(), nullptr, &error, "service", kService.c_str(),
                             "account", kAccount.c_str(), nullptr);
  throw_if_failed(error);
}

MemorySecretStore::~MemorySecretStore() {
  if (key_) wipe(*key_);
}

std::optional<std::string> MemorySecretStore::get() {
  std::lock_guard lock(mutex_);
  throw_if_unreachable();
  return key_;
}

void MemorySecretStore::set(const std::string& key) {
  if (key.find('\0') != std::string::npos) throw Error("the key holds a NUL character");
  std::lock_guard lock(mutex_);
  throw_if_unreachable();
  // The old key is cleansed before it is overwritten, so no copy of it lingers.
  if (key_) wipe(*key_);
  key_ = key;
}

void MemorySecretStore::remove() {
  std::lock_guard lock(mutex_);
  throw_if_unreachable();
  if (key_) wipe(*key_);
  key_.reset();
}

void MemorySecretStore::set_unreachable(bool unreachable) {
  std::lock_guard lock(mutex_);
  unreachable_ = unreachable;
}

void MemorySecretStore::throw_if_unreachable() const {
  if (unreachable_) throw SecretStoreUnreachable();
}

bool secret_store_answers(SecretStore& secrets) {
  try {
    auto key = secrets.get();
    // The key is fetched only to see whether the store answers, so its copy is cleansed at once;
    // errors other than SecretStoreUnreachable still propagate.
    if (key) wipe(*key);
    return true;
  } catch (const SecretStoreUnreachable&) {
    return false;
  }
}

}  // namespace kestrova::platform
