#pragma once
// The per-user store of the one secret the program keeps: the database key,
// under service "com.kestrova.app" and account "db_encryption_key". Failures
// throw Error with the store's own message; a missing item is never one.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::platform {

inline constexpr std::string_view kDbKeyAccount = "db_encryption_key";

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
class MemorySecretStore final : public SecretStore {
 public:
  MemorySecretStore() = default;
  explicit MemorySecretStore(std::string key) : key_(std::move(key)) {}
  ~MemorySecretStore() override;

  std::optional<std::string> get() override;
  void set(const std::string& key) override;
  void remove() override;

 private:
  std::mutex mutex_;
  std::optional<std::string> key_;
};

}  // namespace kestrova::platform
