// Memory for a block's GRF records: a few large pieces instead of one
// allocation per record, which for real inputs (hundreds of thousands of
// records of a kilobyte or so) costs noticeably more than copying them.
// The pieces are kept from one block to the next: fresh memory has to be
// mapped and zeroed by the kernel page by page, which costs more still.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct RecordStore {
  std::vector<std::unique_ptr<uint8_t[]>> pieces;  // shared, sized by store_piece_size
  size_t pieces_used = 0;                          // of which hold records now
  uint8_t* free_at = nullptr;                      // the unused rest of the newest piece in use
  size_t free_bytes = 0;
  std::vector<std::unique_ptr<uint8_t[]>> long_records;  // one piece each
};

// Records up to this long share pieces; longer ones get a piece of their
// own, so that at most a small share of a piece is left unused at its end.
inline constexpr size_t kSharedRecordLimit = 16 << 10;

// The shared pieces grow from 64 KiB to 4 MiB, so that a small block takes
// little memory and a large one few pieces.
inline constexpr size_t store_piece_size(size_t index) {
  return index < 6 ? size_t{64 << 10} << index : size_t{4 << 20};
}

// Copies n bytes into the store and returns where they are kept, until the
// store is emptied; null when memory runs out.
const uint8_t* store_record(RecordStore* store, const uint8_t* bytes, size_t n);

// Forgets every record, keeping the shared pieces for the next block.
void empty_records(RecordStore* store);

// Forgets every record and releases all memory.
void release_records(RecordStore* store);
