#pragma once
// Holder records as other programs leave them: from another computer, whose
// `flock` this one cannot see, or from a process of this one.
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/holder_record.h"

namespace kestrova::testing {

// A computer other than this one, named `host`, running process 4242.
platform::HolderIdentity another_computer(const std::string& host);

// Writes a record naming `who` at `file` and makes its heartbeat `age` old
// by the drive's own clock (the temporary folder's, here).
void write_holder_record(const std::filesystem::path& file, const platform::HolderIdentity& who,
                         std::chrono::seconds age);

// Sets the modification time of `path` to `age` ago.
void make_old(const std::filesystem::path& path, std::chrono::seconds age);

// The pid of a process of this computer that has ended and been reaped.
pid_t pid_of_an_ended_process();

}  // namespace kestrova::testing
