#pragma once
// Makers of the pieces Outlook and S/MIME put into mails, for the mail
// readers' tests: compressed RTF, TNEF (winmail.dat), 8-bit text in a legacy
// code page, and CMS messages signed or encrypted with a key made on the spot.
// Each throws std::runtime_error when it cannot make its piece.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::testing {

// `utf8` in `charset` as iconv names it ("CP932", "GBK", "CP1251").
std::string encoded(std::string_view utf8, const char* charset);

// `rtf` in Outlook's compressed-RTF framing: LZFu compressed, with
// references to the dictionary wherever they save bytes, and its checksum.
std::string compressed_rtf(std::string_view rtf);

// `rtf` in the same framing stored as it is (MELA).
std::string stored_rtf(std::string_view rtf);

struct MapiProperty {
  uint16_t type;  // 0x0003 long, 0x001E 8-bit text, 0x001F UTF-16 text, 0x0102 binary
  uint16_t id;
  std::string value;  // the long's four bytes little-endian, or the text or binary bytes
};

// A list of MAPI properties as TNEF stores them.
std::string mapi_properties(const std::vector<MapiProperty>& properties);

// A MAPI long's value bytes.
std::string mapi_long(uint32_t value);

struct TnefAttribute {
  uint8_t level;  // 1 the message, 2 an attachment
  uint32_t id;
  std::string data;
};

// A TNEF stream: its signature, then each attribute with its length and checksum.
std::string tnef(const std::vector<TnefAttribute>& attributes);

// The attributes of `lists` one after another, as one TNEF stream holds them.
std::vector<TnefAttribute> attributes_of(std::initializer_list<std::vector<TnefAttribute>> lists);

// The attributes of a file attached in TNEF: its start, title (the file's
// name) and data, then `properties` (a MAPI property list) when given.
std::vector<TnefAttribute> tnef_attachment(const std::string& title, const std::string& data,
                                           const std::string& properties = "");

// A mail from "marie@example.fr" titled "Constitution" whose one part is
// `part` (its headers, a blank line, its content).
std::string mail_of_one_part(const std::string& part);

// A MIME part holding `bytes` in base64 as a file attached under `name` of `type`.
std::string attached_part(const std::string& name, const std::string& type,
                          const std::string& bytes);

// A MIME part holding `tnef` as Outlook sends it: a winmail.dat in base64.
std::string winmail_part(const std::string& tnef);

// DER of a CMS message signed with a throwaway key that carries `content`
// inside it (S/MIME's opaque signature).
std::string opaque_signed_cms(std::string_view content);

// DER of a CMS message encrypting `content` to a throwaway recipient.
std::string enveloped_cms(std::string_view content);

// `bytes` in base64, in lines of 76 as MIME writes it.
std::string mime_base64(std::string_view bytes);

}  // namespace kestrova::testing
