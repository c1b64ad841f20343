# A library's sources compiled in batches: one compiler run parses the shared
# headers and instantiates the same templates for sixteen sources, which
# halves a clean build on a small machine. Configure with
# -DKESTROVA_UNITY_BUILD=OFF for one run per source while editing.
option(KESTROVA_UNITY_BUILD "Compile each library's sources in batches" ON)

# kestrova_unity_build(<target> [EXCEPT <source> ...])
# Batches <target>'s sources; those after EXCEPT define a private name that
# another source of the target defines too, and keep a compiler run of their own.
function(kestrova_unity_build target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCEPT")
  if(NOT KESTROVA_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  set_source_files_properties(${arg_EXCEPT} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
