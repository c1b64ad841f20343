#pragma once
#include <cstdint>
#include <functional>

namespace kestrova::sidecar {

// Told before each page is read: its 1-based number and the page count.
using PageListener = std::function<void(uint32_t page, uint32_t total)>;

}  // namespace kestrova::sidecar
