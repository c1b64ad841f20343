#pragma once
// The readers' libraries (libxml2, GMime, libgsf) keep global tables that must
// be set up once, before threads use them.
namespace kestrova::sidecar {

// Safe to call from any thread, any number of times.
void initialize_parsers();

}  // namespace kestrova::sidecar
