# The standard and JSON headers that nearly every source includes, parsed once
# per target instead of once per source: on a machine with two cores this is
# the larger part of a clean build's time.
set(KESTROVA_COMMON_HEADERS
    <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex>
    <optional> <string> <string_view> <utility> <vector> <nlohmann/json.hpp>)

# kestrova_precompile_headers(<target> [<header> ...])
# Precompiles the common headers, and the ones named, for <target>'s sources.
function(kestrova_precompile_headers target)
  target_precompile_headers(${target} PRIVATE ${KESTROVA_COMMON_HEADERS} ${ARGN})
endfunction()
