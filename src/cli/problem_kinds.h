// Every kind of problem in one table: how the page's events name it, what it
// is about and the console's words for it. A new kind is one line here (the
// build fails until it has one).
#pragma once

#include <cstdint>
#include <string>

#include "common/problem.h"

enum class ProblemScope : uint8_t {
  kInput,    // an input as a whole
  kBlock,    // a block, rejected: nothing of it is used and its input ends there
  kSprite,   // a sprite, whose block is rejected
  kRefusal,  // a conversion refused before any file is made
  kOutput,   // an output file
};

struct ProblemKindInfo {
  ProblemKind kind;
  const char* name;  // as events name it: "not_grd_data"
  ProblemScope scope;
  // The console's line, with the problem's fields put in for {path},
  // {block}, {sprite}, {value}, {limit}, {file}, {target}, {error} (the
  // system's text for the error number) and {fault}.
  const char* words;
  // For a rejected block or sprite, {fault}: what was wrong, in a few
  // words; when a read failed rather than the input ending, the system's
  // reason stands instead.
  const char* fault = nullptr;
  // The line instead of `words` when a system call failed (error != 0).
  const char* words_on_error = nullptr;
};

const ProblemKindInfo& kind_info(ProblemKind kind);

// Whether the problem rejects a block (or one of its sprites).
inline bool rejects_block(ProblemKind kind) {
  ProblemScope scope = kind_info(kind).scope;
  return scope == ProblemScope::kBlock || scope == ProblemScope::kSprite;
}

// The line that tells the problem (two for a few kinds, the second saying
// what to do), without its last newline.
std::string problem_text(const Problem& problem);
