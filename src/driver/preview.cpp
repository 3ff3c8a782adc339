#include "driver/preview.h"

namespace {

class Preview : public OutputStage {
 public:
  // The records' lengths are measured all the same; their bytes are read
  // again when a sprite is drawn.
  bool takes_records() const override { return false; }
  Outcome begin(Report&) override { return Outcome::go_on(); }
  Outcome add_block(const OutputBlock& block, Report& report) override {
    report.tell(BlockSprites{.input = block.input,
                             .index = block.index,
                             .sprites_offset = block.sprites_offset,
                             .sprites = block.sprites});
    return Outcome::go_on();
  }
  Outcome end(Report&, bool) override { return Outcome::go_on(); }
  void abandon() override {}
};

}  // namespace

std::unique_ptr<OutputStage> make_preview_stage() {
  return std::make_unique<Preview>();
}
