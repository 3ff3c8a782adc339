// What went wrong, as a value: the kind of fault and where it was found.
// The layers that find a fault describe it with one of these and hand it
// up; only a reporter at the top puts it into words, so that the console's
// sentences, the page's messages and a test's expectations all start from
// the same facts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

enum class ProblemKind : uint8_t {
  // An input as a whole (path).
  kCannotOpenInput,  // error
  kCannotReadInput,  // error: a read failed where a block should start
  kNotGrdData,       // no GRD block where its data should start

  // A block that cannot be used (path, block): nothing of it is kept. Where
  // a read failed rather than the input ending, error says why.
  kUnknownVersion,       // value: the version the block gives
  kNoMemoryForBaseName,  // the block's base name could not be held
  kOutOfMemory,          // its table or a record could not be held
  kEndsInVersion,
  kEndsInBlockHeader,
  kEndsInBaseName,

  // A sprite that cannot be read (path, block, sprite): its block is rejected.
  kEndsInSpriteNumber,
  kEndsInRecordSize,
  kEndsBeforeRecordInfo,
  kEndsInRecordHeader,
  kEndsInPixelStream,
  kEndsInRecordData,
  kZeroRecordSize,
  kRecordSizeBelowHeader,  // a compressed record whose size is below 8
  kTooManyPixels,          // a pixel token yields more pixels than remain

  // A conversion refused before any file is made.
  kIdentityTooLong,  // value: the identity record's payload; limit: what fits
  kInputIsTempFile,  // path: the input; file: the temporary file's name

  // Output files (file).
  kCannotRemoveStaleTemp,  // error; the run goes on
  kCannotCreateOutput,     // error
  kCannotWriteOutput,      // error
  kCannotRename,           // error; file: the temporary file, target: the final name
  // As kCannotRename, for a file that stands under the final name (error:
  // EEXIST) and that the run was not asked to replace.
  kTargetExists,
  // The final name is on another file system than the temporary file; error:
  // why its folder cannot be written, 0 when it can.
  kTargetOnOtherDrive,
  // A run that rejected a block or input did not replace the file of its
  // final name (target), which stays as it was.
  kOldFileKept,

  kCount  // not a kind: how many there are
};

struct Problem {
  ProblemKind kind = ProblemKind::kNotGrdData;
  std::string path;     // the input it is about, empty when none
  int block = -1;       // counted from 0 within the input; -1 when not about a block
  int sprite = -1;      // counted from 0 within the block; -1 when not about a sprite
  int64_t offset = -1;  // where in the input it was found; -1 when unknown
  int error = 0;        // the system's error number; 0 when no system call failed
  uint32_t value = 0;   // a number the kind names (a version, a size)
  uint32_t limit = 0;   // what value may be at most
  std::string file;     // an output file it is about
  std::string target;   // the name a file was to be given
};

// How far what a step found reaches.
enum class Reach : uint8_t {
  kNone,   // nothing ends: go on
  kInput,  // this input ends here; the run goes on with the next
  kRun,    // the run stops here
};

// What a step of a run found: how far it reaches and, when it is a fault,
// the problem. An input that simply has no more blocks ends (kInput)
// without a problem.
struct Outcome {
  Reach reach = Reach::kNone;
  bool faulted = false;  // whether `problem` holds a fault
  Problem problem;

  bool goes_on() const { return reach == Reach::kNone; }
  static Outcome go_on() { return {}; }
  static Outcome end_input() { return {Reach::kInput, false, {}}; }
  static Outcome fault(Reach reach, Problem problem) { return {reach, true, std::move(problem)}; }
};

// How a whole run ended.
enum class RunOutcome {
  kCompleted,  // every input and block was handled without a fault
  kFaulted,    // a block was rejected or an output file could not be committed
  kFailed,     // the run stopped early: an input could not be opened or holds no GRD
               // data, the temporary file could not be created or written, or the run
               // was refused
};
