#include "support/json_list.h"

namespace kestrova::testing {

std::string list_of(std::string_view item, size_t count) {
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) (text += i ? "," : "") += item;
  return text + "]";
}

}  // namespace kestrova::testing
