#include "driver/preview.h"

namespace {

class Preview : public OutputStage {
 public:
  Preview(const OutputOptions& options, OutputPlan& plan)
      : tells_mixed_(options.one_grf && options.mark_palette), plan_(plan) {}
  // The records' lengths are measured all the same; their bytes are read
  // again when a sprite is drawn.
  bool takes_records() const override { return false; }
  Outcome begin(Report&) override { return Outcome::go_on(); }
  // The plan hears of every block, as for a conversion.
  void start_block(const BlockStart& block) override { plan_.start_block(block.index); }
  Outcome add_block(const OutputBlock& block, Report& report) override {
    report.tell(BlockSprites{.input = block.input,
                             .index = block.index,
                             .sprites_offset = block.sprites_offset,
                             .sprites = block.sprites});
    count_palette(&mixed_, block.base_name, block.sprites, {block.input, block.index});
    return Outcome::go_on();
  }
  // One file asked to say its palette would hold blocks of both: said now,
  // as the conversion would say it once written.
  Outcome end(Report& report, bool) override {
    if (tells_mixed_ && !mixed_.dos.empty() && !mixed_.windows.empty()) {
      const BlockRef& first = mixed_.dos.front();
      mixed_.file = plan_.file_for(first.input, first.index);
      report.tell(PalettesMixed{mixed_});
    }
    return Outcome::go_on();
  }
  void abandon() override {}

 private:
  const bool tells_mixed_;  // one file for all, asked to say its palette
  OutputPlan& plan_;
  MixedPalettes mixed_;
};

}  // namespace

std::unique_ptr<OutputStage> make_preview_stage(const OutputOptions& options, OutputPlan& plan) {
  return std::make_unique<Preview>(options, plan);
}
