#pragma once
#include <span>

#include "app/dispatcher.h"

namespace kestrova::app {

// Every command the page may call, by exact name.
std::span<const Command> command_table();

}  // namespace kestrova::app
