#include "sidecar/ocr/poppler_messages.h"

#include <poppler-global.h>

#include <cstdio>
#include <mutex>

namespace kestrova::sidecar {

namespace {

// Poppler reports on the thread that works on the document, so the scope of
// that thread is the request the message belongs to.
thread_local PopplerMessages* current_scope = nullptr;

void write(const std::string& message) {
  std::fprintf(stderr, "[ocr] poppler: %s\n", message.c_str());
}

void route_poppler_messages() {
  static std::once_flag once;
  std::call_once(once, [] {
    poppler::set_debug_error_function(
        [](const std::string& message, void*) { PopplerMessages::report(message); }, nullptr);
  });
}

}  // namespace

PopplerMessages::PopplerMessages() : outer_(current_scope) {
  route_poppler_messages();
  current_scope = this;
}

PopplerMessages::~PopplerMessages() {
  current_scope = outer_;
  if (count_ > kMaxPopplerMessagesPerRequest)
    std::fprintf(stderr, "[ocr] poppler: %zu more messages about this document not shown\n",
                 count_ - kMaxPopplerMessagesPerRequest);
}

void PopplerMessages::report(const std::string& message) {
  PopplerMessages* scope = current_scope;
  if (scope && ++scope->count_ > kMaxPopplerMessagesPerRequest) return;
  write(message);
}

}  // namespace kestrova::sidecar
