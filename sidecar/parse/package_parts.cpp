/*
 * Finds an office package's parts by following its relationship parts, and reads its core
 * properties. read_relationships loads the .rels part beside a given part, keeps its internal
 * relationships and resolves each target to a package entry name. related_parts and related_part
 * filter these by the ending of their type. package_properties follows the package-level
 * core-properties relationship to fill title, author, created and modified. A missing
 * relationships part gives an empty list, not an error.
 */
#include "sidecar/parse/package_parts.h"

#include "sidecar/parse/xml_tree.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

// "word/document.xml" gives "word/"; a part with no slash, such as "" for the package, gives "".
std::string folder_of(const std::string& part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

// "word/document.xml" gives "word/_rels/document.xml.rels"; "" gives "_rels/.rels", the package's
// own relationships.
std::string relationships_part(const std::string& part) {
  const size_t slash = part.rfind('/');
  const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder_of(part) + "_rels/" + name + ".rels";
}

// A target relative to the source's folder, or absolute from the package root,
// as an entry name with "." and ".." resolved.
std::string resolve_target(const std::string& source_part, const std::string& target) {
  const std::string joined =
      target.starts_with('/') ? target.substr(1) : folder_of(source_part) + target;
  std::vector<std::string> segments;
  size_t start = 0;
  // <= lets the segment after the last slash be read; find gives npos there and min clamps it to
  // the end.
  while (start <= joined.size()) {
    const size_t end = std::min(joined.find('/', start), joined.size());
    const std::string segment = joined.substr(start, end - start);
    // ".." above the root is dropped rather than failing: "../../x" from "word/document.xml"
    // resolves to "x".
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string name;
  for (const auto& segment : segments) name += (name.empty() ? "" : "/") + segment;
  return name;
}

// Empty text becomes JSON null, so a property left blank reads the same as one that is absent.
nlohmann::ordered_json text_or_null(const xmlNode* node) {
  const std::string text = text_content(node);
  return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

}  // namespace

std::vector<Relationship> read_relationships(const ZipPackage& package, const std::string& part) {
  std::vector<Relationship> relationships;
  const auto bytes = package.read(relationships_part(part));
  // A part without a relationships part simply has no relationships.
  if (!bytes) return relationships;
  const XmlTree tree(*bytes, package.kind());
  for (const xmlNode* node : child_elements(tree.root(), "Relationship")) {
    // External targets name nothing inside the package, so they are skipped.
    if (attribute(node, "TargetMode") == "External") continue;
    relationships.push_back({attribute(node, "Id"), attribute(node, "Type"),
                             resolve_target(part, attribute(node, "Target"))});
  }
  return relationships;
}

std::vector<std::string> related_parts(const ZipPackage& package, const std::string& part,
                                       std::string_view type_suffix) {
  std::vector<std::string> parts;
  for (const auto& relationship : read_relationships(package, part))
    if (relationship.type.ends_with(type_suffix)) parts.push_back(relationship.part);
  return parts;
}

std::optional<std::string> related_part(const ZipPackage& package, const std::string& part,
                                        std::string_view type_suffix) {
  auto parts = related_parts(package, part, type_suffix);
  if (parts.empty()) return std::nullopt;
  // The first one in the order the relationships part lists them.
  return std::move(parts.front());
}

nlohmann::ordered_json package_properties(const ZipPackage& package, std::string_view format) {
  // Every key is set up front, so the reply keeps the same keys in the same order whatever the
  // package holds.
  nlohmann::ordered_json properties = {{"format", format},
                                       {"title", nullptr},
                                       {"author", nullptr},
                                       {"created", nullptr},
                                       {"modified", nullptr}};
  // The core properties are reached from the package's own relationships, named by "".
  const auto part = related_part(package, "", "/core-properties");
  const auto bytes = part ? package.read(*part) : std::nullopt;
  if (!bytes) return properties;
  // The tree sits in an optional so that it is built inside the try but used after it.
  std::optional<XmlTree> tree;
  try {
    tree.emplace(*bytes, package.kind());
  } catch (const RequestError&) {
    return properties;  // the text matters; damaged properties do not stop it
  }
  properties["title"] = text_or_null(child_element(tree->root(), "title"));
  // The "creator" element is reported as the author.
  properties["author"] = text_or_null(child_element(tree->root(), "creator"));
  properties["created"] = text_or_null(child_element(tree->root(), "created"));
  properties["modified"] = text_or_null(child_element(tree->root(), "modified"));
  return properties;
}

}  // namespace kestrova::sidecar
