/*
 * Sets up libxml2, GMime and libgsf once per process; call_once makes concurrent first callers
 * wait until the setup finishes.
 */
#include "sidecar/parse/parser_setup.h"

#include <gmime/gmime.h>
#include <gsf/gsf.h>
#include <libxml/parser.h>

#include <mutex>

namespace kestrova::sidecar {

void initialize_parsers() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    g_mime_init();
    gsf_init();
  });
}

}  // namespace kestrova::sidecar
