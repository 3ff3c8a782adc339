// The ID a player types on the page, in three fields: two characters and
// two numbers. The page writes what -g writes for the same texts, read by
// -g's own reader; it turns back, saying why, what a player has likely
// mistyped although -g takes it: a number past 255 (-g keeps its low byte),
// a sign, a leading zero (-g reads 010 as octal, 8), letters (-g reads
// "12ab" as 12, "ab" as 0), characters that are not plain ASCII.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct TypedGrfid {
  bool ok = false;
  std::array<uint8_t, 4> grfid{};  // as -g gives it, when ok
  int field = -1;                  // else the field to mend: 0, 1 or 2
  std::string why;                 // and what to type there
};

TypedGrfid read_typed_grfid(const std::string& initials, const std::string& first,
                            const std::string& second);

// The answer as the page takes it: {"ok":true,"grfid":"41420102"} or
// {"ok":false,"field":1,"why":"..."}.
std::string typed_grfid_json(const TypedGrfid& typed);
