#include "sidecar/parse/compound_file.h"

#include <algorithm>

#include "sidecar/file_head.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

constexpr gsf_off_t kMaxStreamBytes = 64 << 20;
constexpr std::string_view kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

[[noreturn]] void unreadable(std::string_view kind) {
  throw RequestError(422, "the " + std::string(kind) + " file cannot be read");
}

// The root storage in `input`, or null when it holds no compound file.
GsfRef<GsfInfile> root_storage(GsfRef<GsfInput> input, GError* error) {
  GsfRef<GsfInfile> root(input ? gsf_infile_msole_new(input.get(), &error) : nullptr);
  g_clear_error(&error);
  return root;
}

GsfRef<GsfInfile> root_storage(const std::filesystem::path& file) {
  GError* error = nullptr;
  GsfRef<GsfInput> input(gsf_input_stdio_new(file.c_str(), &error));
  return root_storage(std::move(input), error);
}

bool has_child(GsfInfile* storage, const char* name) {
  return GsfRef<GsfInput>(gsf_infile_child_by_name(storage, name)) != nullptr;
}

}  // namespace

bool is_compound_file(const std::filesystem::path& file) {
  return read_file_head(file, kSignature.size()) == kSignature;
}

void refuse_password_protected(const std::filesystem::path& file, std::string_view kind) {
  if (is_compound_file(file)) refuse_encrypted_package(file, kind);
}

void refuse_encrypted_package(const std::filesystem::path& file, std::string_view kind) {
  const GsfRef<GsfInfile> root = root_storage(file);
  if (root && has_child(root.get(), "EncryptionInfo") && has_child(root.get(), "EncryptedPackage"))
    throw RequestError(422, "the " + std::string(kind) + " file is protected by a password");
}

GsfRef<GsfInfile> open_compound_file(const std::filesystem::path& file, std::string_view kind) {
  GsfRef<GsfInfile> root = root_storage(file);
  if (!root) unreadable(kind);
  return root;
}

GsfRef<GsfInfile> compound_file_in_memory(std::string_view bytes) {
  if (!bytes.starts_with(kSignature)) return nullptr;
  GsfRef<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                              static_cast<gsf_off_t>(bytes.size()), FALSE));
  return root_storage(std::move(input), nullptr);
}

std::optional<std::string> compound_stream(GsfInfile* storage, const std::string& name,
                                           std::string_view kind) {
  TextBudget one_stream(kMaxStreamBytes);
  return compound_stream(storage, name, kind, one_stream);
}

std::optional<std::string> compound_stream(GsfInfile* storage, const std::string& name,
                                           std::string_view kind, TextBudget& reads) {
  GsfRef<GsfInput> stream(gsf_infile_child_by_name(storage, name.c_str()));
  if (!stream) return std::nullopt;
  const gsf_off_t size = gsf_input_size(stream.get());
  if (size < 0 || size > kMaxStreamBytes) unreadable(kind);
  if (!reads.count(static_cast<size_t>(size))) return std::nullopt;
  if (size == 0) return std::string();
  const guint8* data = gsf_input_read(stream.get(), static_cast<size_t>(size), nullptr);
  if (!data) unreadable(kind);
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

std::string compound_stream_head(GsfInfile* storage, const std::string& name, size_t size) {
  GsfRef<GsfInput> stream(gsf_infile_child_by_name(storage, name.c_str()));
  if (!stream) return "";
  const gsf_off_t stream_size = gsf_input_size(stream.get());
  if (stream_size <= 0) return "";
  // Read straight into the string: a large head is never held twice.
  std::string head(std::min(size, static_cast<size_t>(stream_size)), '\0');
  const bool read =
      gsf_input_read(stream.get(), head.size(), reinterpret_cast<guint8*>(head.data()));
  return read ? head : "";
}

std::optional<std::string> child_name_in_any_case(GsfInfile* storage, std::string_view name) {
  for (int i = 0; i < gsf_infile_num_children(storage); ++i) {
    const char* child = gsf_infile_name_by_index(storage, i);
    if (child && g_ascii_strncasecmp(child, name.data(), name.size()) == 0 &&
        child[name.size()] == '\0')
      return child;
  }
  return std::nullopt;
}

}  // namespace kestrova::sidecar
