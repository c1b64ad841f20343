#include "sidecar/parse/xml_tree.h"

#include <libxml/parser.h>

#include <algorithm>
#include <charconv>
#include <climits>

#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

constexpr int kSafeOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// A large real sheet holds a few hundred thousand cells; the tree of a million
// elements stays within a couple of hundred megabytes.
constexpr size_t kMaxElements = 1'000'000;

[[noreturn]] void refuse(std::string_view kind, std::string_view why) {
  throw RequestError(422, "the " + std::string(kind) + " file " + std::string(why));
}

// Every element starts with '<', so counting them bounds the tree before it is built.
void check_element_count(std::string_view bytes, std::string_view kind) {
  if (static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '<')) > kMaxElements)
    refuse(kind, "holds more than " + std::to_string(kMaxElements) + " elements");
}

std::string_view name_of(const xmlChar* name) {
  return name ? std::string_view(reinterpret_cast<const char*>(name)) : std::string_view();
}

}  // namespace

XmlTree::XmlTree(std::string_view bytes, std::string_view kind) {
  check_element_count(bytes, kind);
  if (bytes.size() < INT_MAX)
    document_.reset(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                  kSafeOptions));
  if (!document_ || !root()) refuse(kind, "cannot be read");
  // Entities are kept as references in the tree and expanded only when text is
  // read, where a few declared ones used many times become gigabytes. Office
  // parts never declare a document type, so none can declare an entity.
  if (document_->intSubset || document_->extSubset)
    refuse(kind, "declares a document type, which office files never do");
}

bool is_element(const xmlNode* node, std::string_view local_name) {
  return node && node->type == XML_ELEMENT_NODE && name_of(node->name) == local_name;
}

std::vector<const xmlNode*> child_elements(const xmlNode* node, std::string_view local_name) {
  std::vector<const xmlNode*> found;
  if (!node) return found;
  for (const xmlNode* child = node->children; child; child = child->next)
    if (is_element(child, local_name)) found.push_back(child);
  return found;
}

const xmlNode* child_element(const xmlNode* node, std::string_view local_name) {
  if (!node) return nullptr;
  for (const xmlNode* child = node->children; child; child = child->next)
    if (is_element(child, local_name)) return child;
  return nullptr;
}

std::string text_content(const xmlNode* node) {
  if (!node) return "";
  std::unique_ptr<xmlChar, decltype(xmlFree)> content(xmlNodeGetContent(node), xmlFree);
  return std::string(name_of(content.get()));
}

std::string attribute(const xmlNode* node, std::string_view local_name) {
  if (!node) return "";
  for (const xmlAttr* attr = node->properties; attr; attr = attr->next)
    if (name_of(attr->name) == local_name)
      return text_content(reinterpret_cast<const xmlNode*>(attr));
  return "";
}

int number_or(std::string_view text, int fallback) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

}  // namespace kestrova::sidecar
