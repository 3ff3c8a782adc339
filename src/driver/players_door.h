// What a patch given to the players' doors becomes: files dropped on the
// program in Explorer, and the page's default conversion. Players give no
// options there, so the one rule lives here, for both doors alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_settings.h"

// The runs that convert one patch.
struct DoorPatch {
  std::string input;
  // One run for a patch whose blocks share a palette; two when some are
  // drawn in the DOS palette and some in the Windows one (the DOS run
  // first), since OpenTTD draws a file in one palette.
  std::vector<RunSettings> runs;
  std::vector<std::string> files;  // the file each run writes
  // When another patch given with it holds the file name it would have
  // had (arctic.grd and arctic.exe both making arctic.grf): that name and
  // that patch. Its own files then add its extension (arctic_exe.grf), or
  // "_2", "_3"... past names held too.
  std::string taken;
  std::string holder;
};

// Each input on its own, as if it were the only one given: all its blocks
// in one file named after it (x.grd: x.grf, beside it), each run of
// sprites kept to its climate, the file saying its palette and replacing
// one of its name only once it is complete. Its GRFID is door_grfid's
// unless `given` has one (-g on a shortcut). When the palettes part, the
// Windows blocks go into x-windows.grf, whose ID starts with 'W' in place
// of 'D'. The rest of `given` (no map, the name, the description) stays.
// Two patches never get one name: which keeps it goes by their file names
// (the last part of the path, in byte order), whatever order they come in,
// and a patch the tool cannot read claims none.
std::vector<DoorPatch> door_patches(const RunSettings& given);

// Converts every patch of `given` as door_patches says, telling each run
// and, for a patch parted by palette, PalettesParted. `before_patch`, when
// given, is called with each patch's input before its runs. The worst of
// the runs' outcomes.
RunOutcome convert_at_door(const RunSettings& given, Report& report,
                           void (*before_patch)(const std::string& input) = nullptr);

// 'D' and 24 bits of a hash of the file's bytes alone (not its name), so
// that a patch gets the same ID whenever, wherever and with whatever else
// it is converted, and another patch almost surely another. The first
// byte is never FF, which the game keeps for its own files. A file that
// cannot be read counts as empty; the run that follows says why.
std::array<uint8_t, 4> door_grfid(const std::string& path);
