# Components shipped beside `kestrova` and checked by its component diagnostics:
# the build writes their expected size, file count and SHA-256 into
# component-manifest.json in the build folder, refreshed whenever one changes.
#
#   kestrova_ship_component(ID <id> LABEL <label> TARGET <executable target>)
#   kestrova_ship_component(ID <id> LABEL <label> DIRECTORY <folder> [DEPENDS <targets>...])
#
# A target is listed under its file name ("runtimeName"), a folder under its
# own name with kind "directory". kestrova_write_component_manifest() comes
# last, once every component is declared.

set(KESTROVA_MANIFEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/write_component_manifest.cmake)

function(kestrova_ship_component)
  cmake_parse_arguments(PARSE_ARGV 0 C "" "ID;LABEL;TARGET;DIRECTORY" "DEPENDS")
  if(C_TARGET)
    set(line "${C_ID}\t${C_LABEL}\tfile\t$<TARGET_FILE_NAME:${C_TARGET}>\t$<TARGET_FILE:${C_TARGET}>")
    set_property(GLOBAL APPEND PROPERTY KESTROVA_COMPONENT_DEPENDS ${C_TARGET})
  elseif(C_DIRECTORY)
    get_filename_component(name ${C_DIRECTORY} NAME)
    set(line "${C_ID}\t${C_LABEL}\tdirectory\t${name}\t${C_DIRECTORY}")
  else()
    message(FATAL_ERROR "kestrova_ship_component(${C_ID}): give TARGET or DIRECTORY")
  endif()
  set_property(GLOBAL APPEND PROPERTY KESTROVA_COMPONENT_DEPENDS ${C_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY KESTROVA_COMPONENT_LINES "${line}")
endfunction()

function(kestrova_write_component_manifest)
  get_property(lines GLOBAL PROPERTY KESTROVA_COMPONENT_LINES)
  get_property(depends GLOBAL PROPERTY KESTROVA_COMPONENT_DEPENDS)
  list(JOIN lines "\n" content)
  set(list_file ${CMAKE_BINARY_DIR}/component-list.tsv)
  set(manifest ${CMAKE_BINARY_DIR}/component-manifest.json)
  file(GENERATE OUTPUT ${list_file} CONTENT "${content}\n")
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" target)
  add_custom_command(
    OUTPUT ${manifest}
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DMANIFEST=${manifest} -DTARGET=${target}
            -P ${KESTROVA_MANIFEST_SCRIPT}
    DEPENDS ${depends} ${list_file} ${KESTROVA_MANIFEST_SCRIPT}
    COMMENT "Writing component-manifest.json"
    VERBATIM)
  add_custom_target(component_manifest ALL DEPENDS ${manifest})
endfunction()
