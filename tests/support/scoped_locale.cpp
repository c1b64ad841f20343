/*
 * Saves the locale name, switches every category to `name` and restores the saved one on
 * destruction; a missing locale fails the test without stopping it.
 */
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <clocale>

namespace kestrova::testing {

ScopedLocale::ScopedLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
  if (!std::setlocale(LC_ALL, name))
    ADD_FAILURE() << "the locale " << name << " is not installed: run scripts/setup";
}

ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

}  // namespace kestrova::testing
