/*
 * Opening only places the handle at the GRD data; what the bytes hold is judged when blocks are
 * read. The two steps share reachable and blocks_read, and the caller reads on until an outcome no
 * longer goes on.
 */
#include "grd/source.h"

#include <cerrno>

#include "common/coding.h"
#include "grd/locate.h"

Outcome open_grd_source(const std::string& path, GrdSource* source) {
  if (!source->in.open(path.c_str())) {
    Problem problem;
    problem.kind = ProblemKind::kCannotOpenInput;
    problem.path = path;
    problem.error = errno;
    return Outcome::fault(Reach::kRun, std::move(problem));
  }
  source->path = path;
  source->blocks_read = 0;
  // The location is read on the handle that the blocks are then read from,
  // so the input is opened once and looked at as one file throughout.
  size_t got = source->in.fill(kGrdLocationBytes);
  int32_t offset = grd_data_offset(source->in.data(), got);
  // A failed seek is no fault yet: the first block read turns it into one.
  source->reachable = source->in.seek(offset);
  return Outcome::go_on();
}

Outcome read_next_block(GrdSource* source, GrdBlock* block, bool* handed_over, Report& report,
                        const ReadOptions& options, BlockSink* sink) {
  *handed_over = false;
  bool first = source->blocks_read == 0;
  InputFile* in = &source->in;
  uint8_t magic[4];
  // Tested in this order so that magic is decoded only once all four bytes are filled.
  if (!source->reachable || !in->read_exact(magic, 4) || decode_u32(magic) != kGrdMagic) {
    Problem problem;
    problem.path = source->path;
    problem.offset = in->offset();
    // Comes first, as a failed read would otherwise pass for a quiet end after a good block.
    if (in->error()) {
      problem.kind = ProblemKind::kCannotReadInput;
      problem.error = in->error();
      return Outcome::fault(first ? Reach::kRun : Reach::kInput, std::move(problem));
    }
    if (!first) return Outcome::end_input();
    problem.kind = ProblemKind::kNotGrdData;
    return Outcome::fault(Reach::kRun, std::move(problem));
  }
  BlockPlace place{source->path.c_str(), source->blocks_read};
  Outcome read = read_block(in, place, block, report, options, sink);
  // An empty block that ends the input without a fault counts as well.
  if (!read.faulted) {
    *handed_over = true;
    ++source->blocks_read;
  }
  return read;
}
