#pragma once
// A compound (OLE) file opened for reading (msg, xls): its storages and
// streams by name, each stream read whole up to a size limit, and all the
// streams of a file together up to the budget its reader counts them against.
#include <gsf/gsf.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sidecar/parse/text_budget.h"

namespace kestrova::sidecar {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GsfRef = std::unique_ptr<T, GObjectUnref>;

// Whether the file is a compound file (by its signature).
bool is_compound_file(const std::filesystem::path& file);

// RequestError 422 "the <kind> file is protected by a password" when `file`
// is an Office document encrypted with one: a compound file holding the
// encrypted package and how it was encrypted, in place of the ZIP package.
void refuse_password_protected(const std::filesystem::path& file, std::string_view kind);

// The same for a `file` already known to be a compound file, so that its
// signature is not read twice.
void refuse_encrypted_package(const std::filesystem::path& file, std::string_view kind);

// The file's root storage. RequestError 422 "the <kind> file cannot be read"
// when it is no compound file.
GsfRef<GsfInfile> open_compound_file(const std::filesystem::path& file, std::string_view kind);

// The root storage of the compound file held in `bytes` (a file attached to
// another), which must outlive it; null when they hold none.
GsfRef<GsfInfile> compound_file_in_memory(std::string_view bytes);

// The bytes of the stream `name` in `storage`, or nothing when there is none.
// RequestError 422 when it is larger than 64 MB or cannot be read.
std::optional<std::string> compound_stream(GsfInfile* storage, const std::string& name,
                                           std::string_view kind);

// The same, counted against `reads`, which the streams of one file share:
// nothing, and `reads` cut, for a stream past what it has left.
std::optional<std::string> compound_stream(GsfInfile* storage, const std::string& name,
                                           std::string_view kind, TextBudget& reads);

// Up to the first `size` bytes of the stream `name` in `storage`, counted
// against nothing; empty when there is no such stream or it cannot be read.
std::string compound_stream_head(GsfInfile* storage, const std::string& name, size_t size);

// The name of the stream or storage in `storage` that is `name` in any case of
// its ASCII letters ("WORKBOOK" for "Workbook"), or nothing when none is.
std::optional<std::string> child_name_in_any_case(GsfInfile* storage, std::string_view name);

}  // namespace kestrova::sidecar
