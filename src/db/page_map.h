#pragma once
// Whether the engine reads a library's pages through a memory map. Mapped, a
// large library's lists read their pages in place rather than copied in from
// the system each time; but a page that a FUSE drive or a network share fails
// to deliver through a map ends the process (SIGBUS), where a read fails the
// statement with an I/O error the program survives.
#include <filesystem>

namespace kestrova::db {

// Whether a library is mapped: never while the file is encrypted (the engine
// maps nothing then, and a new keyed file that is mapped is filled with zeros
// before its header is written: its salt would be zero), nor on a network or
// FUSE drive, a local disk through FUSE included.
bool maps_library_pages(bool keyed, bool on_network_or_fuse_drive);

// The same for the database file at `database` (":memory:" is on no drive).
bool maps_library_at(const std::filesystem::path& database, bool keyed);

}  // namespace kestrova::db
