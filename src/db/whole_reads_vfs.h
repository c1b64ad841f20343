#pragma once
// The way to files under every library connection. The engine takes a read
// that comes back short as zeros, silently, because a read past the end of a
// file is normal; a network share that answers fewer bytes than its file holds
// then hands a statement zero pages, which may stay in the cache after the
// share answers again. Through this layer such a read fails as a real I/O
// error; a read past the end stays what it was.
namespace kestrova::db {

// The name to open a connection with: the layer over the engine's default
// way to files at this moment (which a test may have replaced). The layer
// stays registered for the life of the process, as connections keep it.
const char* whole_reads_vfs();

}  // namespace kestrova::db
