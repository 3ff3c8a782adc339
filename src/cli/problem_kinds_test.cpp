/*
 * Checks the table of problem kinds through its public functions: that it is complete, that chosen
 * lines read word for word as expected, and which kinds reject a block. The first two tests take
 * their problems from one helper that fills in every field a line can name, so only the kind and
 * the error number vary.
 */
#include "cli/problem_kinds.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

namespace {

Problem every_field(ProblemKind kind, int error) {
  Problem p;
  p.kind = kind;
  p.path = "x.grd";
  p.block = 2;
  p.sprite = 7;
  p.error = error;
  // Above 65535 on purpose of the check: a value cut to 16 bits would print as 4464 and fail the
  // expected lines.
  p.value = 70000;
  p.limit = 65527;
  p.file = "diffweld.tmp";
  p.target = "x.grf";
  return p;
}

// Every kind has a name of its own and a line with every field filled in,
// with and without a system error.
TEST(ProblemKinds, EveryKindHasANameAndAWholeLine) {
  std::set<std::string> names;
  for (size_t k = 0; k < static_cast<size_t>(ProblemKind::kCount); ++k) {
    ProblemKind kind = static_cast<ProblemKind>(k);
    EXPECT_EQ(kind_info(kind).kind, kind);
    std::string name = kind_info(kind).name;
    // insert reports false in second when the name is already there, so two kinds can't share one.
    EXPECT_TRUE(names.insert(name).second) << name;
    // The error number decides which wording is used, so both branches are tried for each kind.
    for (int error : {0, EACCES}) {
      std::string line = problem_text(every_field(kind, error));
      // The values filled in contain no brace, so one found here was left over from the table's
      // words.
      EXPECT_EQ(line.find('{'), std::string::npos) << name << ": " << line;
      EXPECT_FALSE(line.empty()) << name;
    }
  }
}

TEST(ProblemKinds, LinesAsTheToolPrintsThem) {
  // Taken from the system instead of written out, since the wording of error texts differs between
  // platforms.
  std::string denied = std::strerror(EACCES);
  struct Case {
    ProblemKind kind;
    int error;
    std::string line;
  } cases[] = {
      {ProblemKind::kEndsInBaseName, 0,
       "Rejected block 2 of x.grd: the input ends inside the block's base name"},
      {ProblemKind::kTooManyPixels, 0,
       "Rejected block 2 of x.grd, sprite 7: a pixel token yields more pixels than remain"},
      {ProblemKind::kEndsInRecordData, EACCES,
       "Rejected block 2 of x.grd, sprite 7: can't read: " + denied},
      {ProblemKind::kUnknownVersion, 0, "Unknown GRD file version 70000, "},
      {ProblemKind::kIdentityTooLong, 0,
       "Name and description are too long: the identity record would hold 70000 bytes, at most "
       "65527 fit"},
      {ProblemKind::kCannotWriteOutput, EACCES, "Error while writing diffweld.tmp: " + denied},
      {ProblemKind::kTargetOnOtherDrive, 0,
       "Error while renaming: x.grf is on another drive than the current folder, where "
       "diffweld.tmp is written; run diffweld in the folder of x.grf, or name an output on this "
       "drive"},
      {ProblemKind::kTargetOnOtherDrive, EACCES,
       "Error while renaming: can't write in the folder of x.grf: " + denied +
           "; name an output in a folder you can write to"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(problem_text(every_field(c.kind, c.error)), c.line) << kind_info(c.kind).name;
}

// The kinds chosen cover all five scopes: block and sprite reject, while input, output and refusal
// do not.
TEST(ProblemKinds, BlockAndSpriteKindsRejectTheirBlock) {
  EXPECT_TRUE(rejects_block(ProblemKind::kUnknownVersion));
  EXPECT_TRUE(rejects_block(ProblemKind::kEndsInBaseName));
  EXPECT_TRUE(rejects_block(ProblemKind::kTooManyPixels));
  EXPECT_FALSE(rejects_block(ProblemKind::kNotGrdData));
  EXPECT_FALSE(rejects_block(ProblemKind::kCannotWriteOutput));
  EXPECT_FALSE(rejects_block(ProblemKind::kIdentityTooLong));
}

}  // namespace
