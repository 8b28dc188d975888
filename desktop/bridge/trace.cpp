#include "trace.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace pellam::bridge {
namespace {

std::FILE* trace_file() noexcept {
  static std::FILE* file = [] {
    const char* path = std::getenv("PELLAM_TRACE_ROUNDTRIP");
    std::FILE* opened = path && *path ? std::fopen(path, "a") : nullptr;
    // Whole lines reach the file as they are written: the process may be
    // ended from outside.
    if (opened) std::setvbuf(opened, nullptr, _IOLBF, 0);
    return opened;
  }();
  return file;
}

}  // namespace

bool tracing() noexcept { return trace_file() != nullptr; }

void write_trace_mark(const char* mark) noexcept {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  // One call per line: stdio locks the stream, so lines never interleave.
  std::fprintf(trace_file(), "roundtrip %lld %lu %s\n", static_cast<long long>(us),
               static_cast<unsigned long>(pthread_self()), mark);
}

}  // namespace pellam::bridge
