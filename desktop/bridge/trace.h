// Timing marks along the page-to-server round trip, for profiling where a
// request spends its time hop by hop. Off unless the environment variable
// PELLAM_TRACE_ROUNDTRIP is set when the process starts; then every mark is one
// line on standard error:
//
//   roundtrip <monotonic microseconds> <thread> <mark>
//
//   trace_mark("worker.done");
//
// When off, a mark costs one load of a flag read once.
#pragma once

namespace pellam::bridge {

// Whether marks are being written.
bool tracing() noexcept;

void write_trace_mark(const char* mark) noexcept;

// Writes `mark` (a string literal naming the hop) with the current time.
inline void trace_mark(const char* mark) noexcept {
  if (tracing()) write_trace_mark(mark);
}

}  // namespace pellam::bridge
