#pragma once
// Finding the parts of an office package through its relationships, the way
// the formats define it, and reading the package's core properties.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/parse/zip_package.h"

namespace kestrova::sidecar {

struct Relationship {
  std::string id;
  std::string type;
  std::string part;  // the target as an entry name of the package
};

// The internal relationships of `part` ("" for the package itself).
std::vector<Relationship> read_relationships(const ZipPackage& package, const std::string& part);

// Every part related to `part` by a type that ends with `type_suffix`, in the
// order the relationships list them.
std::vector<std::string> related_parts(const ZipPackage& package, const std::string& part,
                                       std::string_view type_suffix);

// The first part related to `part` by a type that ends with `type_suffix`
// ("/officeDocument", "/sharedStrings"...), or nothing.
std::optional<std::string> related_part(const ZipPackage& package, const std::string& part,
                                        std::string_view type_suffix);

// {"format", "title", "author", "created", "modified"}: the core properties,
// null where the package gives none.
nlohmann::ordered_json package_properties(const ZipPackage& package, std::string_view format);

}  // namespace kestrova::sidecar
