#pragma once
// Reading a command's JSON arguments into C++ values. A failure names the
// key, the command and the reason, in the one text the page sees:
// "invalid args `{key}` for command `{name}`: {reason}".
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "utils/errors.h"
#include "utils/json_columns.h"

namespace kestrova::commands {

// The reason a value cannot be read; becomes part of the argument error.
struct ArgReason : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string json_kind(const Json& v);
[[noreturn]] void wrong_type(const Json& v, std::string_view expected);

template <class T, class = void>
struct Decode;

template <>
struct Decode<std::string> {
  static std::string from(const Json& v) {
    if (!v.is_string()) wrong_type(v, "a string");
    return v.get<std::string>();
  }
};

template <>
struct Decode<bool> {
  static bool from(const Json& v) {
    if (!v.is_boolean()) wrong_type(v, "a boolean");
    return v.get<bool>();
  }
};

template <>
struct Decode<double> {
  static double from(const Json& v) {
    if (!v.is_number()) wrong_type(v, "f64");
    return v.get<double>();
  }
};

template <>
struct Decode<Json> {
  static Json from(const Json& v) { return v; }
};

// Integers of any width, range-checked like a strict JSON reader would.
template <class T>
struct Decode<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static T from(const Json& v) {
    if (!v.is_number_integer()) wrong_type(v, integer_name());
    if (v.is_number_unsigned()) {
      const auto u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) out_of_range(std::to_string(u));
      return static_cast<T>(u);
    }
    const auto i = v.get<int64_t>();
    if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        (i > 0 && static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
      out_of_range(std::to_string(i));
    return static_cast<T>(i);
  }
  static std::string integer_name() {
    return (std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T) * 8);
  }
  [[noreturn]] static void out_of_range(const std::string& value) {
    throw ArgReason("invalid value: integer `" + value + "`, expected " + integer_name());
  }
};

template <class T>
struct Decode<std::optional<T>> {
  static std::optional<T> from(const Json& v) {
    if (v.is_null()) return std::nullopt;
    return Decode<T>::from(v);
  }
};

template <class T>
struct Decode<std::vector<T>> {
  static std::vector<T> from(const Json& v) {
    if (!v.is_array()) wrong_type(v, "a sequence");
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) out.push_back(Decode<T>::from(item));
    return out;
  }
};

// Record payloads provide `static T from_json(const FieldReader&)`.
class FieldReader;
template <class T>
struct Decode<T, std::void_t<decltype(T::from_json(std::declval<const FieldReader&>()))>> {
  static T from(const Json& v);
};

// Reads the members of one record object in declared order; a missing
// required member fails with "missing field `{key}`".
class FieldReader {
 public:
  explicit FieldReader(const Json& object) : object_(object) {}

  template <class T>
  T required(std::string_view key) const {
    const Json* v = find(key);
    if (!v) throw ArgReason("missing field `" + std::string(key) + "`");
    return Decode<T>::from(*v);
  }
  // Absent and null both read as absent.
  template <class T>
  std::optional<T> optional(std::string_view key) const {
    const Json* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    return Decode<T>::from(*v);
  }

 private:
  const Json* find(std::string_view key) const;
  const Json& object_;
};

template <class T>
T Decode<T, std::void_t<decltype(T::from_json(std::declval<const FieldReader&>()))>>::from(
    const Json& v) {
  if (!v.is_object()) wrong_type(v, "struct " + std::string(T::kRecordName));
  return T::from_json(FieldReader(v));
}

// The arguments of one call. Read every argument before doing any work, in
// declared order, so the first bad one is the one reported.
class Args {
 public:
  Args(std::string command, Json object);

  template <class T>
  T required(std::string_view key) const {
    const Json* v = find(key);
    if (!v) {
      if constexpr (is_optional<T>::value) return std::nullopt;
      throw_invalid(key, "command " + command_ + " missing required key " + std::string(key));
    }
    try {
      return Decode<T>::from(*v);
    } catch (const ArgReason& e) {
      throw_invalid(key, e.what());
    }
  }

  // Absent and null both read as absent.
  template <class T>
  std::optional<T> optional(std::string_view key) const {
    return required<std::optional<T>>(key);
  }

  template <class T>
  T optional_or(std::string_view key, T fallback) const {
    auto v = optional<T>(key);
    return v ? std::move(*v) : std::move(fallback);
  }

  const std::string& command() const { return command_; }

 private:
  template <class T>
  struct is_optional : std::false_type {};
  template <class T>
  struct is_optional<std::optional<T>> : std::true_type {};

  const Json* find(std::string_view key) const;
  [[noreturn]] void throw_invalid(std::string_view key, const std::string& reason) const;

  std::string command_;
  Json object_;
};

}  // namespace kestrova::commands
