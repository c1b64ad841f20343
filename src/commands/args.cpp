/*
 * Words the type errors and argument errors for command arguments, and looks up members for the
 * two readers.
 */
#include "commands/args.h"

#include "commands/arg_faults.h"

namespace kestrova::commands {

std::string json_kind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    // Scalars carry their dumped value, so 3 reads as integer `3` and "x" reads as string "x" with
    // its JSON quotes; arrays and objects are named only by kind.
    case Json::value_t::boolean: return "boolean `" + v.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

void wrong_type(const Json& v, std::string_view expected) {
  throw ArgReason("invalid type: " + json_kind(v) + ", expected " + std::string(expected));
}

const Json* FieldReader::find(std::string_view key) const {
  auto it = object_.find(key);
  // The pointer points into the borrowed object and is valid only while that Json lives; it is
  // null for an absent key.
  return it == object_.end() ? nullptr : &*it;
}

Args::Args(std::string command, Json object)
    : command_(std::move(command)), object_(object.is_object() ? std::move(object) : Json::object()) {}

const Json* Args::find(std::string_view key) const {
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::string argument_error(const std::string& command, const std::string& key,
                           const std::string& reason) {
  const std::string named = key.empty() ? std::string() : "`" + key + "` ";
  return "invalid args " + named + "for command `" + command + "`: " + reason;
}

void Args::throw_invalid(std::string_view key, const std::string& reason) const {
  throw CommandError(argument_error(command_, std::string(key), reason));
}

}  // namespace kestrova::commands
