#include "grd/locate.h"

#include <cstdio>

#include "grd/input_file.h"

int32_t locate_grd_data(const char* path) {
  std::FILE* f = open_for_reading(path);
  if (!f) return 0;
  unsigned char head[32];
  size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (got < 2 || head[0] != 'M' || head[1] != 'Z') return 0;
  if (got < 30 || head[28] != 'J' || head[29] != 'D') return 0;
  // Both offset bytes must be there; a file cut short of them is no stub.
  if (got < 32) return 0;
  uint32_t v = head[30];
  uint32_t s = head[31] % 32u;
  return static_cast<int32_t>(v << s);
}
