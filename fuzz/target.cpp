// libFuzzer entry point; FUZZ_ENTRY names the body from entries.h that this
// binary fuzzes.
#include <cstdio>
#include <cstdlib>

#include "entries.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The tool narrates every block on stdout; libFuzzer reports on stderr.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = FUZZ_ENTRY(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "diffweld fuzz: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
