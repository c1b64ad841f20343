#pragma once
// A library that cannot be opened because the disk that holds it is full.
// Reading needs no room, but start-up writes (migrations, interrupted jobs
// marked failed): the page then shows this text on its error screen, with
// Retry, instead of the engine's bare "database or disk is full".
#include <filesystem>
#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace kestrova::app {

inline constexpr std::string_view kFullDiskPrefix = "The disk that holds the data folder ";

// Whether `failure`, met on the database at `database`, means its disk is
// full: the engine said so, or it failed to read or write while that disk has
// no room left.
bool reports_full_disk(const db::DbError& failure, const std::filesystem::path& database);

// "The disk that holds the data folder {folder} is full: ..." and what to free.
std::string full_disk_text(const std::filesystem::path& folder);

}  // namespace kestrova::app
