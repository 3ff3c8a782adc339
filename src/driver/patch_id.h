// The GRFID the page gives a patch before its ID is edited (files dropped
// on the program in Explorer take players_door.h's instead).
// The same patch always gets the same ID and another patch almost surely
// another, so that files converted at different times can be used together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Hands every byte of the regular file at `path` to `take`, a piece at a
// time, for an ID made from a patch's contents. Nothing for a file that
// cannot be read, or for a pipe, whose bytes read here would be gone for
// the conversion.
void read_patch_bytes(const std::string& path,
                      const std::function<void(const uint8_t* bytes, size_t size)>& take);

// "DW" and the low 16 bits of a hash of the patch's files: FNV-1a over
// each file's bytes, then FNV-1a over those 32-bit hashes (lowest byte
// first), the files taken in the byte order of their names (the last part
// of each path). A file that cannot be read counts as empty; the run that
// follows says why.
std::array<uint8_t, 4> patch_grfid(const std::vector<std::string>& paths);
