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

// Why a field is turned back. The page words each in its own language, so
// it matches on this rather than on `why`, which is English.
enum class TypedRefusal : uint8_t {
  kNone,
  kInitials,   // not two plain characters
  kRange,      // nothing typed
  kSign,       // + or - in front
  kNotNumber,  // neither decimal nor 0x hex
  kOctal,      // a leading 0, which -g reads as octal
  kOver255,    // more than a byte holds
};

struct TypedGrfid {
  bool ok = false;
  std::array<uint8_t, 4> grfid{};  // as -g gives it, when ok
  int field = -1;                  // else the field to mend: 0, 1 or 2
  TypedRefusal reason = TypedRefusal::kNone;
  std::string text;  // the number as typed, trimmed, for the page's words
  int octal = 0;     // what -g reads a number with a leading 0 as
  std::string why;   // and what to type there
};

TypedGrfid read_typed_grfid(const std::string& initials, const std::string& first,
                            const std::string& second);

// The answer as the page takes it: {"ok":true,"grfid":"41420102"} or
// {"ok":false,"field":1,"reason":"octal","text":"010","octal":8,"why":"..."}.
std::string typed_grfid_json(const TypedGrfid& typed);
