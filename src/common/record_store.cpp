#include "common/record_store.h"

#include <cstring>
#include <new>

namespace {

uint8_t* add_piece(std::vector<std::unique_ptr<uint8_t[]>>* pieces, size_t size) {
  std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[size]);
  if (!piece) return nullptr;
  try {
    pieces->push_back(std::move(piece));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return pieces->back().get();
}

// Makes the next shared piece, kept or new, the one records go to.
bool next_piece(RecordStore* store) {
  size_t index = store->pieces_used;
  if (index == store->pieces.size() && !add_piece(&store->pieces, store_piece_size(index))) {
    return false;
  }
  store->free_at = store->pieces[index].get();
  store->free_bytes = store_piece_size(index);
  ++store->pieces_used;
  return true;
}

}  // namespace

const uint8_t* store_record(RecordStore* store, const uint8_t* bytes, size_t n) {
  uint8_t* place;
  if (n > kSharedRecordLimit) {
    place = add_piece(&store->long_records, n);
    if (!place) return nullptr;
  } else {
    if (store->free_bytes < n && !next_piece(store)) return nullptr;
    place = store->free_at;
    store->free_at += n;
    store->free_bytes -= n;
  }
  if (n) std::memcpy(place, bytes, n);
  return place;
}

void empty_records(RecordStore* store) {
  store->pieces_used = 0;
  store->free_at = nullptr;
  store->free_bytes = 0;
  std::vector<std::unique_ptr<uint8_t[]>>().swap(store->long_records);
}

void release_records(RecordStore* store) {
  empty_records(store);
  std::vector<std::unique_ptr<uint8_t[]>>().swap(store->pieces);
}
