/*
 * Turns each block it is given into one SpritesListed event and keeps no state, so beginning and
 * ending simply succeed and abandoning a run has nothing to undo.
 */
#include "driver/listing.h"

namespace {

class Listing : public OutputStage {
 public:
  bool takes_records() const override { return false; }
  Outcome begin(Report&) override { return Outcome::go_on(); }
  Outcome add_block(const OutputBlock& block, Report& report) override {
    report.tell(SpritesListed{block.sprites});
    return Outcome::go_on();
  }
  Outcome end(Report&, bool) override { return Outcome::go_on(); }
  void abandon() override {}
};

}  // namespace

std::unique_ptr<OutputStage> make_listing_stage() {
  return std::make_unique<Listing>();
}
