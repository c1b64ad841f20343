#pragma once
// Loopback ports of the local services: finding a free one and asking, with
// one raw request, whether a language-model server answers on one.
#include <chrono>
#include <cstdint>

namespace kestrova::services {

// The first port from `start` to `start` + 99 that a listening socket on
// 127.0.0.1 can bind at this moment, else `start`. Nothing reserves it.
uint16_t find_free_port(uint16_t start);

struct ProbeTimeouts {
  std::chrono::milliseconds connect{500};
  std::chrono::milliseconds send{500};
  std::chrono::milliseconds read{1000};
};

// Sends "GET /api/tags" over HTTP/1.0 to 127.0.0.1:`port`, reads once (at
// most 64 bytes) and answers whether the reply begins with "HTTP/" and holds
// "200" anywhere in those bytes. Every failure answers false.
bool probe_ollama_health(uint16_t port, const ProbeTimeouts& timeouts = {});

}  // namespace kestrova::services
