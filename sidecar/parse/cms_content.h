#pragma once
// The message inside an S/MIME part (application/pkcs7-mime): a signed one
// carries it readable beside its signature; an encrypted one only to its
// recipients' keys.
#include <string>
#include <string_view>

namespace kestrova::sidecar {

enum class CmsKind { kSigned, kEncrypted, kUnreadable };

struct CmsContent {
  CmsKind kind = CmsKind::kUnreadable;
  std::string content;  // of a signed message: the MIME entity it signs
};

// The kind of the DER-encoded CMS message in `der`, and a signed one's content
// (the signature is not checked: the text is what is wanted, not proof of who
// wrote it). kUnreadable for bytes that are no CMS message, a signature
// without its content, and every other kind.
CmsContent open_cms(std::string_view der);

}  // namespace kestrova::sidecar
