#pragma once
// XML parts of office packages read with libxml2, safely: no network, no
// document type declarations (so no entities at all), at most a million
// elements. Elements are matched by local name,
// so transitional and strict namespaces read alike.
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::sidecar {

class XmlTree {
 public:
  // RequestError 422 "the <kind> file cannot be read" when `bytes` is not XML,
  // and a 422 naming the bound when it declares a document type or holds too many elements.
  XmlTree(std::string_view bytes, std::string_view kind);

  const xmlNode* root() const { return xmlDocGetRootElement(document_.get()); }

 private:
  struct Deleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
  };
  std::unique_ptr<xmlDoc, Deleter> document_;
};

bool is_element(const xmlNode* node, std::string_view local_name);
// The element children of `node` with that local name, in document order.
std::vector<const xmlNode*> child_elements(const xmlNode* node, std::string_view local_name);
// The first such child, or null.
const xmlNode* child_element(const xmlNode* node, std::string_view local_name);
// All text below `node`, concatenated.
std::string text_content(const xmlNode* node);
// The value of the attribute with that local name, whatever its namespace; empty when absent.
std::string attribute(const xmlNode* node, std::string_view local_name);
// `text` as a whole number, else `fallback`: indexes, levels and counts in
// office parts are attributes a file may leave out or garble.
int number_or(std::string_view text, int fallback);

}  // namespace kestrova::sidecar
