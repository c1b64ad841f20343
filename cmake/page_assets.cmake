# The page: Vite builds web/ into this build's own folder (several builds of
# one tree must not share an output folder), then web/scripts/embed-assets.mjs
# compresses every file of it into a C++ asset table, compiled into the core.
# Defines KESTROVA_WEB_DIST and KESTROVA_EMBEDDED_ASSETS (the generated source),
# KESTROVA_NODE (the Node.js of the build) and KESTROVA_NODE_FIRST_ON_PATH (an
# environment change that puts it first on PATH).
# The Node.js that scripts/setup brought, when the system's was too old for the
# page's tools, comes first; looked up again at each configure, since setup may
# bring it after the first.
set(KESTROVA_NODE_HINT ${CMAKE_SOURCE_DIR}/.tools/node/bin)
find_program(KESTROVA_NPM npm HINTS ${KESTROVA_NODE_HINT} REQUIRED NO_CACHE)
find_program(KESTROVA_NODE node HINTS ${KESTROVA_NODE_HINT} REQUIRED NO_CACHE)
# npm and the tools it starts find their Node.js on PATH.
get_filename_component(KESTROVA_NODE_DIR ${KESTROVA_NODE} DIRECTORY)
set(KESTROVA_NODE_FIRST_ON_PATH PATH=path_list_prepend:${KESTROVA_NODE_DIR})
set(KESTROVA_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
if(NOT EXISTS ${KESTROVA_WEB_DIR}/node_modules/.bin/vite)
  message(FATAL_ERROR "the page's build tools are missing: run scripts/setup (npm ci in web/)")
endif()

set(KESTROVA_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(KESTROVA_EMBEDDED_ASSETS ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
file(GLOB_RECURSE KESTROVA_WEB_SOURCES CONFIGURE_DEPENDS
     ${KESTROVA_WEB_DIR}/src/* ${KESTROVA_WEB_DIR}/public/*)
set(KESTROVA_WEB_STAMP ${CMAKE_BINARY_DIR}/web-dist.stamp)

add_custom_command(
  OUTPUT ${KESTROVA_WEB_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env --modify ${KESTROVA_NODE_FIRST_ON_PATH}
          ${KESTROVA_NPM} run --silent build --
          --outDir ${KESTROVA_WEB_DIST} --emptyOutDir --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${KESTROVA_WEB_STAMP}
  WORKING_DIRECTORY ${KESTROVA_WEB_DIR}
  DEPENDS ${KESTROVA_WEB_SOURCES} ${KESTROVA_WEB_DIR}/index.html ${KESTROVA_WEB_DIR}/package.json
          ${KESTROVA_WEB_DIR}/package-lock.json ${KESTROVA_WEB_DIR}/tsconfig.json
          ${KESTROVA_WEB_DIR}/vite.config.ts ${KESTROVA_WEB_DIR}/tailwind.config.ts
          ${KESTROVA_WEB_DIR}/postcss.config.js
  COMMENT "Building the page with Vite"
  VERBATIM)

add_custom_command(
  OUTPUT ${KESTROVA_EMBEDDED_ASSETS}
  COMMAND ${KESTROVA_NODE} ${KESTROVA_WEB_DIR}/scripts/embed-assets.mjs
          ${KESTROVA_WEB_DIST} ${KESTROVA_EMBEDDED_ASSETS}
  DEPENDS ${KESTROVA_WEB_STAMP} ${KESTROVA_WEB_DIR}/scripts/embed-assets.mjs
  COMMENT "Compressing the page into the asset table"
  VERBATIM)
