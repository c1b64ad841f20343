#pragma once
// An XML part of an office package read node by node as its bytes unpack,
// so that a sheet of hundreds of thousands of rows never sits in memory
// whole. Safe as XmlTree is: no network, no document type (so no entities).
// Elements are matched by local name, so transitional and strict namespaces
// read alike.
#include <libxml/xmlreader.h>

#include <memory>
#include <string>
#include <string_view>

#include "sidecar/parse/zip_package.h"

namespace kestrova::sidecar {

class XmlStream {
 public:
  // `entry` outlives the stream. `kind` names the file in refusals.
  XmlStream(ZipEntryReader& entry, std::string_view kind);

  // Moves to the next node. False at the end of the part, or where the
  // package's budget cut its bytes short (then `cut` is true). RequestError
  // 422 when the part is not XML or declares a document type.
  bool next();
  bool cut() const { return entry_.cut(); }

  // An element's start (for an empty element, the only node it gives).
  bool is_start() const { return type_ == XML_READER_TYPE_ELEMENT; }
  bool is_empty_element() const;
  bool is_end() const { return type_ == XML_READER_TYPE_END_ELEMENT; }
  bool is_text() const;
  // How deep the node lies: 0 for the root element, 1 for its children.
  int depth() const;
  // The element's local name at a start or an end.
  std::string_view name() const;
  // The text of a text node.
  std::string_view text() const;
  // At an element's start, the attribute with that local name, whatever its
  // namespace; empty when absent.
  std::string attribute(std::string_view local_name);

 private:
  [[noreturn]] void refuse(std::string_view why) const;

  struct Deleter {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
  };
  ZipEntryReader& entry_;
  std::string kind_;
  std::unique_ptr<xmlTextReader, Deleter> reader_;
  int type_ = XML_READER_TYPE_NONE;
};

}  // namespace kestrova::sidecar
