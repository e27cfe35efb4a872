#pragma once
// A property a fuzz target checks: when it fails, the input is reported (and kept by libFuzzer)
// as a crash.
#include <cstdio>
#include <cstdlib>

inline void FuzzCheck(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", property);
  std::abort();
}
