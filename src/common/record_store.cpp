/*
 * Keeps input buffers alive by holding a share of each.
 */
#include "common/record_store.h"

#include <new>

bool hold_buffer(RecordStore* store, const SharedBuffer& buffer) {
  // Compares the newest only: A, B, A holds A twice.
  if (!store->buffers.empty() && store->buffers.back() == buffer) return true;
  try {
    store->buffers.push_back(buffer);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void empty_records(RecordStore* store) {
  store->buffers.clear();
}
