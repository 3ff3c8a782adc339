// The first link of a run's chain: what a block's reader (src/grd) hands on,
// sprite by sprite as it reads them. The renumbering stage takes them, in a
// run of one palette behind the palette filter; the reader knows only this
// interface, never who is behind it.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/sprite_entry.h"
#include "io/buffer_pool.h"

// A block's header, read: its sprites follow.
struct BlockHead {
  int index = 0;               // within its input, counted from 0
  std::string_view base_name;  // of the base GRF file it was generated from, without ".grf"
  uint16_t count = 0;          // sprites, as the header gives it (not trusted)
};

// Where a block's sprites go while they are read, one by one: a block is
// never held whole, however large.
class BlockSink {
 public:
  virtual ~BlockSink() = default;

  // The block's header is read. Not called for a block rejected in its
  // header.
  virtual void begin_sprites(const BlockHead& head) = 0;

  // One sprite: the last entry of the block's table `sprites` (the sink may
  // set its numbers and those of entries before it) and its whole GRF
  // record, which lies in the pooled buffer `buffer`. The bytes stay beyond
  // the call only under a lease the sink takes on that buffer; the table
  // may grow, and move, once the call returns.
  virtual void take(SpriteTable* sprites, const uint8_t* record, const io::Lease& buffer) = 0;
};
