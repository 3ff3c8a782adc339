#include "grd/locate.h"

int32_t grd_data_offset(const uint8_t* head, size_t size) {
  if (size < 2 || head[0] != 'M' || head[1] != 'Z') return 0;
  if (size < 30 || head[28] != 'J' || head[29] != 'D') return 0;
  // Both offset bytes must be there; a file cut short of them is no stub.
  if (size < 32) return 0;
  uint32_t v = head[30];
  uint32_t s = head[31] % 32u;
  return static_cast<int32_t>(v << s);
}
