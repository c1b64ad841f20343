#include "sidecar/parse/compound_file.h"

#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

constexpr gsf_off_t kMaxStreamBytes = 64 << 20;

[[noreturn]] void unreadable(std::string_view kind) {
  throw RequestError(422, "the " + std::string(kind) + " file cannot be read");
}

}  // namespace

GsfRef<GsfInfile> open_compound_file(const std::filesystem::path& file, std::string_view kind) {
  GError* error = nullptr;
  GsfRef<GsfInput> input(gsf_input_stdio_new(file.c_str(), &error));
  if (input) {
    GsfRef<GsfInfile> compound(gsf_infile_msole_new(input.get(), &error));
    if (compound) return compound;
  }
  g_clear_error(&error);
  unreadable(kind);
}

std::optional<std::string> compound_stream(GsfInfile* storage, const std::string& name,
                                           std::string_view kind) {
  GsfRef<GsfInput> stream(gsf_infile_child_by_name(storage, name.c_str()));
  if (!stream) return std::nullopt;
  const gsf_off_t size = gsf_input_size(stream.get());
  if (size < 0 || size > kMaxStreamBytes) unreadable(kind);
  if (size == 0) return std::string();
  const guint8* data = gsf_input_read(stream.get(), static_cast<size_t>(size), nullptr);
  if (!data) unreadable(kind);
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace kestrova::sidecar
