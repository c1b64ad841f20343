#include "sidecar/parse/cms_content.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <climits>
#include <memory>
#include <optional>

namespace kestrova::sidecar {

namespace {

struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};

// The content of a signed message, or nothing when it is kept apart from it.
std::optional<std::string> signed_content(CMS_ContentInfo* cms) {
  ASN1_OCTET_STRING** content = CMS_get0_content(cms);
  if (!content || !*content) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*content)),
                     static_cast<size_t>(ASN1_STRING_length(*content)));
}

}  // namespace

CmsContent open_cms(std::string_view der) {
  if (der.size() > static_cast<size_t>(LONG_MAX)) return {};
  auto* at = reinterpret_cast<const unsigned char*>(der.data());
  const std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
      d2i_CMS_ContentInfo(nullptr, &at, static_cast<long>(der.size())));
  // The reasons a blob is refused stay out of the next caller's errors on this thread.
  ERR_clear_error();
  if (!cms) return {};
  switch (OBJ_obj2nid(CMS_get0_type(cms.get()))) {
    case NID_pkcs7_signed:
      if (auto content = signed_content(cms.get())) return {CmsKind::kSigned, std::move(*content)};
      return {};
    case NID_pkcs7_enveloped:
    case NID_id_smime_ct_authEnvelopedData:
    case NID_pkcs7_encrypted:
      return {CmsKind::kEncrypted, {}};
    default:
      return {};
  }
}

}  // namespace kestrova::sidecar
