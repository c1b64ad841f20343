/*
 * Parses one package part with libxml2's text reader, fed straight from a ZipEntryReader, so the
 * part is parsed as its bytes unpack. read_piece pulls bytes from the entry on demand. next
 * advances node by node, turning read failures and document types into 422. The accessors query
 * the reader's current node, whose type next caches in type_. Bytes cut by the package's budget
 * end the stream quietly instead of failing it.
 */
#include "sidecar/parse/xml_stream.h"

#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

// NONET forbids network loads; NOERROR and NOWARNING keep libxml from printing; COMPACT saves
// memory on small text nodes.
constexpr int kSafeOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// libxml's input callback: the entry's byte count, 0 at its end or budget, -1 for a damaged entry,
// which libxml reports as a read error.
int read_piece(void* context, char* buffer, int size) {
  if (size <= 0) return 0;
  return static_cast<int>(
      static_cast<ZipEntryReader*>(context)->read(buffer, static_cast<size_t>(size)));
}

// The entry belongs to the caller, so closing the input frees nothing.
int close_nothing(void*) { return 0; }

// Errors are dropped here and seen instead through xmlTextReaderRead's status.
void ignore_error(void*, xmlErrorPtr) {}

std::string_view view_of(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

}  // namespace

XmlStream::XmlStream(ZipEntryReader& entry, std::string_view kind)
    : entry_(entry),
      kind_(kind),
      reader_(xmlReaderForIO(read_piece, close_nothing, &entry, nullptr, nullptr, kSafeOptions)) {
  if (!reader_) refuse("cannot be read");
  xmlTextReaderSetStructuredErrorHandler(reader_.get(), ignore_error, nullptr);
}

void XmlStream::refuse(std::string_view why) const {
  throw RequestError(422, "the " + kind_ + " file " + std::string(why));
}

bool XmlStream::next() {
  const int status = xmlTextReaderRead(reader_.get());
  // Status 0 is the end of the part; a failure after the budget cut the bytes also ends it, so the
  // rows read so far are kept.
  if (status == 0 || (status < 0 && cut())) {
    type_ = XML_READER_TYPE_NONE;
    return false;
  }
  // Any other failure means the bytes are not well-formed XML.
  if (status < 0) refuse("cannot be read");
  type_ = xmlTextReaderNodeType(reader_.get());
  // Entities are only declared in a document type, which office parts never have.
  if (type_ == XML_READER_TYPE_DOCUMENT_TYPE)
    refuse("declares a document type, which office files never do");
  return true;
}

// A self-closing element gives only this start node and no end node.
bool XmlStream::is_empty_element() const {
  return is_start() && xmlTextReaderIsEmptyElement(reader_.get()) == 1;
}

bool XmlStream::is_text() const {
  return type_ == XML_READER_TYPE_TEXT || type_ == XML_READER_TYPE_CDATA ||
         type_ == XML_READER_TYPE_WHITESPACE || type_ == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
}

int XmlStream::depth() const { return xmlTextReaderDepth(reader_.get()); }

std::string_view XmlStream::name() const {
  return view_of(xmlTextReaderConstLocalName(reader_.get()));
}

std::string_view XmlStream::text() const { return view_of(xmlTextReaderConstValue(reader_.get())); }

std::string XmlStream::attribute(std::string_view local_name) {
  std::string value;
  // The first attribute with a matching local name wins; none leaves the value empty.
  for (int more = xmlTextReaderMoveToFirstAttribute(reader_.get()); more == 1;
       more = xmlTextReaderMoveToNextAttribute(reader_.get())) {
    if (view_of(xmlTextReaderConstLocalName(reader_.get())) == local_name) {
      value = view_of(xmlTextReaderConstValue(reader_.get()));
      break;
    }
  }
  // Moving back to the element keeps name, depth and type queries on the element rather than its
  // last attribute.
  xmlTextReaderMoveToElement(reader_.get());
  return value;
}

}  // namespace kestrova::sidecar
