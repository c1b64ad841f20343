#include "support/mail_fixtures.h"

#include <glib.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>

namespace kestrova::testing {

namespace {

constexpr std::string_view kDictionaryStart =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0"
    "\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
constexpr size_t kDictionaryBytes = 4096;
constexpr size_t kLongestReference = 17;

std::string little_endian(uint64_t value, size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string rtf_header(std::string_view data, size_t raw_size, std::string_view form,
                       uint32_t checksum) {
  return little_endian(data.size() + 12, 4) + little_endian(raw_size, 4) + std::string(form) +
         little_endian(checksum, 4);
}

// The longest run of `rest` found in the dictionary at a place the copy does
// not write over while it reads: {offset, length}.
std::pair<size_t, size_t> longest_match(const std::string& dictionary, size_t write,
                                        std::string_view rest) {
  std::pair<size_t, size_t> best{0, 0};
  for (size_t offset = 0; offset < kDictionaryBytes; ++offset) {
    size_t length = 0;
    while (length < kLongestReference && length < rest.size()) {
      const size_t at = (offset + length) % kDictionaryBytes;
      if ((at + kDictionaryBytes - write) % kDictionaryBytes < kLongestReference) break;
      if (dictionary[at] != rest[length]) break;
      ++length;
    }
    if (length > best.second) best = {offset, length};
  }
  return best;
}

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct X509StackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("cannot make the CMS message: ") + what);
}

struct Identity {
  std::unique_ptr<EVP_PKEY, KeyFree> key;
  std::unique_ptr<X509, X509Free> certificate;
};

// A fresh RSA key and a self-signed certificate for it, good for a day.
Identity throwaway_identity() {
  Identity id{std::unique_ptr<EVP_PKEY, KeyFree>(EVP_RSA_gen(2048)),
              std::unique_ptr<X509, X509Free>(X509_new())};
  check(id.key && id.certificate, "key");
  X509* cert = id.certificate.get();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, id.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Test Sender"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  check(X509_sign(cert, id.key.get(), EVP_sha256()) > 0, "certificate");
  return id;
}

std::string der(CMS_ContentInfo* cms) {
  check(cms != nullptr, "message");
  unsigned char* out = nullptr;
  const int size = i2d_CMS_ContentInfo(cms, &out);
  check(size > 0, "encoding");
  std::string bytes(reinterpret_cast<char*>(out), static_cast<size_t>(size));
  OPENSSL_free(out);
  return bytes;
}

std::unique_ptr<BIO, BioFree> memory_bio(std::string_view bytes) {
  return std::unique_ptr<BIO, BioFree>(
      BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

}  // namespace

std::string encoded(std::string_view utf8, const char* charset) {
  gsize written = 0;
  GError* error = nullptr;
  gchar* bytes = g_convert(utf8.data(), static_cast<gssize>(utf8.size()), charset, "UTF-8", nullptr,
                           &written, &error);
  g_clear_error(&error);
  if (!bytes) throw std::runtime_error(std::string("cannot encode in ") + charset);
  std::string out(bytes, written);
  g_free(bytes);
  return out;
}

std::string compressed_rtf(std::string_view rtf) {
  std::string dictionary(kDictionaryBytes, '\0');
  dictionary.replace(0, kDictionaryStart.size(), kDictionaryStart);
  size_t write = kDictionaryStart.size();
  std::string data;
  for (size_t at = 0;;) {
    const size_t control_at = data.size();
    data += '\0';
    for (int bit = 0; bit < 8; ++bit) {
      if (at == rtf.size()) {  // the end: a reference to where the next byte would go
        data[control_at] = static_cast<char>(data[control_at] | 1 << bit);
        data += static_cast<char>(write >> 4);
        data += static_cast<char>((write & 0xF) << 4);
        const uint32_t checksum = ~static_cast<uint32_t>(
            crc32(0xFFFFFFFF, reinterpret_cast<const Bytef*>(data.data()), data.size()));
        return rtf_header(data, rtf.size(), "LZFu", checksum) + data;
      }
      auto [offset, length] = longest_match(dictionary, write, rtf.substr(at));
      if (length >= 2) {
        data[control_at] = static_cast<char>(data[control_at] | 1 << bit);
        data += static_cast<char>(offset >> 4);
        data += static_cast<char>((offset & 0xF) << 4 | (length - 2));
      } else {
        length = 1;
        data += rtf[at];
      }
      for (size_t i = 0; i < length; ++i, write = (write + 1) % kDictionaryBytes)
        dictionary[write] = rtf[at + i];
      at += length;
    }
  }
}

std::string stored_rtf(std::string_view rtf) {
  return rtf_header(rtf, rtf.size(), "MELA", 0) + std::string(rtf);
}

std::string mapi_long(uint32_t value) { return little_endian(value, 4); }

std::string mapi_properties(const std::vector<MapiProperty>& properties) {
  std::string out = little_endian(properties.size(), 4);
  for (const auto& p : properties) {
    out += little_endian(p.type, 2) + little_endian(p.id, 2);
    if (p.type == 0x0003) {
      out += p.value;
      continue;
    }
    out += little_endian(1, 4) + little_endian(p.value.size(), 4) + p.value;
    out += std::string((4 - p.value.size() % 4) % 4, '\0');
  }
  return out;
}

std::string tnef(const std::vector<TnefAttribute>& attributes) {
  std::string out = little_endian(0x223E9F78, 4) + little_endian(0x0001, 2);
  for (const auto& a : attributes) {
    uint32_t sum = 0;
    for (const char c : a.data) sum += static_cast<unsigned char>(c);
    out += static_cast<char>(a.level) + little_endian(a.id, 4) + little_endian(a.data.size(), 4) +
           a.data + little_endian(sum & 0xFFFF, 2);
  }
  return out;
}

std::vector<TnefAttribute> attributes_of(std::initializer_list<std::vector<TnefAttribute>> lists) {
  std::vector<TnefAttribute> all;
  for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
  return all;
}

std::vector<TnefAttribute> tnef_attachment(const std::string& title, const std::string& data,
                                           const std::string& properties) {
  constexpr uint32_t kStart = 0x00069002, kTitle = 0x00018010, kData = 0x0006800F,
                     kProperties = 0x00069005;
  std::vector<TnefAttribute> attributes = {
      {2, kStart, std::string(14, '\0')}, {2, kTitle, title + '\0'}, {2, kData, data}};
  if (!properties.empty()) attributes.push_back({2, kProperties, properties});
  return attributes;
}

std::string mail_of_one_part(const std::string& part) {
  return "From: marie@example.fr\r\nSubject: Constitution\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n" +
         part + "\r\n--b--\r\n";
}

std::string attached_part(const std::string& name, const std::string& type,
                          const std::string& bytes) {
  return "Content-Type: " + type + "; name=\"" + name +
         "\"\r\nContent-Disposition: attachment; filename=\"" + name +
         "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + mime_base64(bytes);
}

std::string winmail_part(const std::string& tnef) {
  return attached_part("winmail.dat", "application/ms-tnef", tnef);
}

std::string opaque_signed_cms(std::string_view content) {
  const Identity signer = throwaway_identity();
  const auto in = memory_bio(content);
  const std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
      CMS_sign(signer.certificate.get(), signer.key.get(), nullptr, in.get(), CMS_BINARY));
  return der(cms.get());
}

std::string enveloped_cms(std::string_view content) {
  const Identity recipient = throwaway_identity();
  const std::unique_ptr<STACK_OF(X509), X509StackFree> recipients(sk_X509_new_null());
  sk_X509_push(recipients.get(), recipient.certificate.get());
  const auto in = memory_bio(content);
  const std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
      CMS_encrypt(recipients.get(), in.get(), EVP_aes_128_cbc(), CMS_BINARY));
  return der(cms.get());
}

std::string mime_base64(std::string_view bytes) {
  std::unique_ptr<gchar, decltype(&g_free)> text(
      g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), g_free);
  std::string lines;
  for (std::string_view rest(text.get()); !rest.empty();
       rest.remove_prefix(std::min<size_t>(76, rest.size())))
    lines += std::string(rest.substr(0, 76)) + "\r\n";
  return lines;
}

}  // namespace kestrova::testing
