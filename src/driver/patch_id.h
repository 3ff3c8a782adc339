// The GRFID the page gives a patch before its ID is edited (files dropped
// on the program in Explorer take players_door.h's instead).
// The same patch always gets the same ID and another patch almost surely
// another, so that files converted at different times can be used together.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// "DW" and the low 16 bits of a hash of the patch's files: FNV-1a over
// each file's bytes, then FNV-1a over those 32-bit hashes (lowest byte
// first), the files taken in the byte order of their names (the last part
// of each path). A file that cannot be read counts as empty; the run that
// follows says why.
std::array<uint8_t, 4> patch_grfid(const std::vector<std::string>& paths);
