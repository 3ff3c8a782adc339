#include "driver/preview.h"

namespace {

class Preview : public OutputStage {
 public:
  explicit Preview(std::unique_ptr<OutputStage> conversion) : conversion_(std::move(conversion)) {}

  // The records' lengths are measured all the same; their bytes are read
  // again when a sprite is drawn.
  bool takes_records() const override { return false; }
  Outcome begin(Report&) override { return Outcome::go_on(); }
  std::string file_for(const std::string& input, int index) const override {
    return conversion_->file_for(input, index);
  }
  std::optional<std::array<uint8_t, 4>> grfid_for(int index) const override {
    return conversion_->grfid_for(index);
  }
  Outcome add_block(const OutputBlock& block, Report& report) override {
    report.block_sprites({.input = block.input,
                          .index = block.index,
                          .sprites_offset = block.sprites_offset,
                          .sprites = block.sprites});
    return Outcome::go_on();
  }
  Outcome end(Report&, bool) override { return Outcome::go_on(); }
  void abandon() override {}

 private:
  std::unique_ptr<OutputStage> conversion_;  // never begun: only asked for names
};

}  // namespace

std::unique_ptr<OutputStage> make_preview_stage(std::unique_ptr<OutputStage> conversion) {
  return std::make_unique<Preview>(std::move(conversion));
}
