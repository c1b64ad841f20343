/*
 * Parses minisign public keys and signature files, given as file text or as its base64, and checks
 * a file against them with OpenSSL's Ed25519. Parsing splits the text into lines, base64-decodes
 * the fixed-size binary lines and copies their bytes into fixed arrays, throwing MinisignError on
 * any length or prefix mismatch. verify_file compares key ids first. It then verifies the
 * signature over either the whole file or its BLAKE2b-512 digest, chosen by the prehashed flag.
 * Last, it verifies a second signature over the signature bytes joined with the trusted comment.
 */
#include "shell/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "utils/base64.h"

namespace kestrova::shell::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// The whole file is held in memory to check a signature made without the digest.
constexpr uintmax_t kMaxWholeFileBytes = uintmax_t{1} << 30;
constexpr size_t kReadBytes = 64 * 1024;

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Splits on '\n' and drops one trailing '\r' per line, so CRLF files read the same; "a\nb\n" gives
// {"a", "b"}, because the loop ends once nothing is left, while "a\n\nb" keeps its empty middle
// line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The text itself when it is a minisign file, else its base64 decoding when that is one.
std::optional<std::string> file_text(std::string_view text) {
  if (text.starts_with(kUntrusted)) return std::string(text);
  auto decoded = base64_decode(text);
  if (decoded && decoded->starts_with(kUntrusted)) return decoded;
  return std::nullopt;
}

template <size_t N>
void copy_to(std::array<unsigned char, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

MdCtx new_md_ctx() {
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx) throw std::bad_alloc();
  return ctx;
}

// Ed25519 takes no separate digest, so the digest argument is null and the whole message goes to
// one DigestVerify call; a bad signature returns false, and only a refused key throws.
bool ed25519_verifies(const PublicKey& key, const Ed25519Signature& signature,
                      std::string_view message) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  if (!pkey) throw MinisignError("the public key is not an Ed25519 key");
  const MdCtx ctx = new_md_ctx();
  return EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

std::ifstream open_signed_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw MinisignError("cannot read " + file.string());
  return in;
}

// The loop condition also takes the last short read, where read fails but gcount is positive;
// bad() then tells a read error from the normal end of file.
std::string blake2b512_of(const std::filesystem::path& file) {
  std::ifstream in = open_signed_file(file);
  const MdCtx ctx = new_md_ctx();
  if (EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1)
    throw std::runtime_error("BLAKE2b-512 is not available");
  std::vector<char> buffer(kReadBytes);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
    EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(in.gcount()));
  if (in.bad()) throw MinisignError("cannot read " + file.string());
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned size = 0;
  EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(digest.data()), &size);
  digest.resize(size);
  return digest;
}

// The non-prehashed message is the file itself, so it is read whole, after the size is checked
// against the 1 GiB cap.
std::string whole_file(const std::filesystem::path& file) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) throw MinisignError("cannot read " + file.string());
  if (size > kMaxWholeFileBytes) throw MinisignError(file.string() + " is too large to check");
  std::ifstream in = open_signed_file(file);
  std::string bytes(size, '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
    throw MinisignError("cannot read " + file.string());
  return bytes;
}

}  // namespace

// A recognised key file has its key on the second line, and a one-line file gives an empty line
// that fails the size check; any other text is taken as the bare key line. The 42 decoded bytes
// are "Ed" (2), key id (8) and key (32), hence offsets 2 and 10.
PublicKey parse_public_key(std::string_view text) {
  const auto file = file_text(text);
  const auto lines = file ? lines_of(*file) : std::vector<std::string_view>{text};
  const std::string_view key_line = file ? (lines.size() > 1 ? lines[1] : "") : lines[0];
  const auto bytes = base64_decode(key_line);
  if (!bytes || bytes->size() != 42 || !bytes->starts_with("Ed"))
    throw MinisignError("not a minisign public key");
  PublicKey key;
  copy_to(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_to(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

// Lines are the untrusted comment, the signature line, the trusted comment and the global
// signature; the signature line decodes to 74 bytes: algorithm (2), key id (8), signature (64).
Signature parse_signature(std::string_view text) {
  const auto file = file_text(text);
  if (!file) throw MinisignError("not a minisign signature");
  const auto lines = lines_of(*file);
  if (lines.size() < 4 || !lines[2].starts_with(kTrusted))
    throw MinisignError("not a minisign signature");
  const auto signed_part = base64_decode(lines[1]);
  const auto global = base64_decode(lines[3]);
  if (!signed_part || signed_part->size() != 74 || !global || global->size() != 64)
    throw MinisignError("not a minisign signature");
  const std::string_view algorithm = std::string_view(*signed_part).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED")
    throw MinisignError("unknown signature algorithm " + std::string(algorithm));
  Signature signature;
  signature.prehashed = algorithm == "ED";
  copy_to(signature.key_id, std::string_view(*signed_part).substr(2, 8));
  copy_to(signature.signature, std::string_view(*signed_part).substr(10, 64));
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_to(signature.global_signature, *global);
  return signature;
}

// Walks the bytes from last to first, so id bytes 01 02 … 08 read as "0807060504030201".
std::string key_id_text(const KeyId& id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    text += kDigits[*byte >> 4];
    text += kDigits[*byte & 0xF];
  }
  return text;
}

void verify_file(const PublicKey& key, const Signature& signature,
                 const std::filesystem::path& file) {
  if (signature.key_id != key.key_id)
    throw MinisignError("signed with key " + key_id_text(signature.key_id) +
                        ", not with the configured key " + key_id_text(key.key_id));
  const std::string message = signature.prehashed ? blake2b512_of(file) : whole_file(file);
  if (!ed25519_verifies(key, signature.signature, message))
    throw MinisignError("the signature does not match the file");
  // The global message is the 64 raw signature bytes followed by the trusted comment without its
  // prefix.
  std::string global(signature.signature.begin(), signature.signature.end());
  global += signature.trusted_comment;
  if (!ed25519_verifies(key, signature.global_signature, global))
    throw MinisignError("the signature of the trusted comment does not match");
}

}  // namespace kestrova::shell::minisign
