// Where the game keeps each of its own sprites before a patch replaces it:
// which file of the player's base set, and which sprite of that file. The
// page draws that sprite beside the patch's, so it follows the very tables
// the conversion renumbers by.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The part each file of a base set plays: the original game's files and
// OpenGFX's come one for one.
enum class BaseRole {
  kBase,     // trg1 / trg1r, ogfx1_base.grf: sprites 0 to 4792 in file order
  kLogos,    // trgi / trgir, ogfxi_logos.grf: from sprite 4793 in file order
  kArctic,   // trgc / trgcr, ogfxc_arctic.grf: through the arctic table
  kTropic,   // trgh / trghr, ogfxh_tropical.grf: through the tropic table
  kToyland,  // trgt / trgtr, ogfxt_toyland.grf: through the toyland table
};

// The base sets a file can come from; the palette its sprites are drawn in
// goes with the set.
enum class BaseSetKind {
  kOriginalDos,      // TRG1.GRF, ...
  kOriginalWindows,  // TRG1R.GRF, ...
  kOpenGfx,          // ogfx1_base.grf, ... (drawn in the DOS palette)
};

struct BaseFile {
  BaseRole role;
  BaseSetKind set;
  bool operator==(const BaseFile&) const = default;
};

// The part a base set's file plays and the set it is from, by its name (the
// last part of a path, any letter case): TRG1.GRF, trg1r.grf,
// ogfx1_base.grf and so on. None for any other file.
std::optional<BaseFile> base_file_of(std::string_view file_name);

// The role of the base file a patch's block was made against (its base
// name as the block tells it: trg1, TrgC, trghr...). None for others.
std::optional<BaseRole> base_role_of(std::string_view base_name);

struct BaseSprite {
  BaseRole role;
  uint16_t index;  // the sprite's number inside that file, from 0
  bool operator==(const BaseSprite&) const = default;
};

// Where the game, in `climate` (0 temperate, 1 sub-arctic, 2 sub-tropical,
// 3 toyland), takes its sprite `game_sprite` from: the climate's file where
// its table gives it a place (the last place, as the later one is loaded
// over the earlier), else the base file or, from 4793, the logos file. None
// past their end.
std::optional<BaseSprite> base_sprite_for(uint8_t climate, uint16_t game_sprite);
