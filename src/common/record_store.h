// Where a block's GRF records are kept: in the very buffers the input was
// read into. A record is measured where it was read and never copied
// before it is written out; the store holds each buffer that records lie
// in until the block is released, and the input reads on into other
// buffers meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// A buffer an input reads into, shared with the blocks whose records lie in it.
using SharedBuffer = std::shared_ptr<uint8_t[]>;

struct RecordStore {
  std::vector<SharedBuffer> buffers;  // every buffer kept records lie in, in order
};

// Holds the buffer a record about to be kept lies in. False when memory runs out.
bool hold_buffer(RecordStore* store, const SharedBuffer& buffer);

// Lets go of every buffer: the records are no longer needed.
void empty_records(RecordStore* store);
