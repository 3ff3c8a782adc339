#include "grd/source.h"

#include "common/coding.h"
#include "grd/locate.h"

bool open_grd_source(const std::string& path, GrdSource* source) {
  if (!open_input(path.c_str(), &source->in)) return false;
  source->path = path;
  source->blocks_read = 0;
  // The location is read on the handle that the blocks are then read from,
  // so the input is opened once and looked at as one file throughout.
  size_t got = fill_input(&source->in, kGrdLocationBytes);
  int32_t offset = grd_data_offset(input_data(source->in), got);
  source->reachable = seek_input(&source->in, offset);
  return true;
}

NextBlock read_next_block(GrdSource* source, GrdBlock* block, Report& report, RecordData records) {
  bool first = source->blocks_read == 0;
  InputFile* in = &source->in;
  uint8_t magic[4];
  if (!source->reachable || !read_exact(in, magic, 4) || decode_u32(magic) != kGrdMagic) {
    if (in->read_error) {
      report.cannot_read(source->path, in->read_error);
      return first ? NextBlock::kNoGrdData : NextBlock::kRejected;
    }
    if (!first) return NextBlock::kEnd;
    report.not_grd_data();
    return NextBlock::kNoGrdData;
  }
  BlockPlace place{source->path.c_str(), source->blocks_read};
  switch (read_block(in, place, block, report, records)) {
    case BlockRead::kRejected:
      return NextBlock::kRejected;
    case BlockRead::kEmpty:
      ++source->blocks_read;
      return NextBlock::kEmpty;
    case BlockRead::kOk:
      break;
  }
  ++source->blocks_read;
  return NextBlock::kBlock;
}
