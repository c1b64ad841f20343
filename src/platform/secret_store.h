#pragma once
// The per-user store of the one secret the program keeps: the database key,
// under service "com.kestrova.app" and account "db_encryption_key". A store
// that cannot be used (no session bus, no keyring daemon, a keyring left
// locked) throws SecretStoreUnreachable; a missing item is never a failure.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "utils/errors.h"

namespace kestrova::platform {

inline constexpr std::string_view kDbKeyAccount = "db_encryption_key";

// The store's own message says how the desktop failed, in words meant for
// its developers; it goes to the log and the user gets this sentence.
inline constexpr std::string_view kSecretStoreUnreachable =
    "The system keyring could not be reached";

struct SecretStoreUnreachable : Error {
  SecretStoreUnreachable() : Error(std::string(kSecretStoreUnreachable)) {}
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored key, or none when there is no item.
  virtual std::optional<std::string> get() = 0;
  // Creates the item or replaces its secret. A key holding NUL is refused.
  virtual void set(const std::string& key) = 0;
  // Deletes the item; deleting a missing item succeeds.
  virtual void remove() = 0;
};

// The desktop's Secret Service through libsecret: a generic-password item in
// the default collection. Each call is a blocking D-Bus round trip.
class LibsecretStore final : public SecretStore {
 public:
  std::optional<std::string> get() override;
  void set(const std::string& key) override;
  void remove() override;
};

// Keeps the key in this process only, for tests and machines without a store.
// It can be told to act as a store that does not answer.
class MemorySecretStore final : public SecretStore {
 public:
  MemorySecretStore() = default;
  explicit MemorySecretStore(std::string key) : key_(std::move(key)) {}
  ~MemorySecretStore() override;

  std::optional<std::string> get() override;
  void set(const std::string& key) override;
  void remove() override;

  void set_unreachable(bool unreachable);

 private:
  void throw_if_unreachable() const;

  std::mutex mutex_;
  std::optional<std::string> key_;
  bool unreachable_ = false;
};

// Whether the store answers at all; a missing item counts as an answer.
bool secret_store_answers(SecretStore& secrets);

}  // namespace kestrova::platform
