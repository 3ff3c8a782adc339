/*
 * Answers two questions from fixed tables: which part a base set file plays, judged by its name
 * alone, and which file and index hold a given game sprite. File names are lowercased, tried whole
 * against the OpenGFX names, then cut to a stem for the shorter names. Sprite lookups go through
 * maps that invert the climate tables, built on first use and shared afterwards.
 */
#include "renumber/base_set.h"

#include <array>
#include <map>
#include <string>
#include <vector>

#include "renumber/climate_maps.h"

namespace {

constexpr uint16_t kLogosStart = 4793;
constexpr uint16_t kLogosCount = 103;

struct Named {
  const char* name;
  BaseRole role;
};

std::string lower(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The climate files' names as the base names say them, without "r".
constexpr Named kBaseNames[] = {
    {"trg1", BaseRole::kBase},   {"trgi", BaseRole::kLogos},   {"trgc", BaseRole::kArctic},
    {"trgh", BaseRole::kTropic}, {"trgt", BaseRole::kToyland},
};

constexpr Named kOpenGfxNames[] = {
    {"ogfx1_base.grf", BaseRole::kBase},       {"ogfxi_logos.grf", BaseRole::kLogos},
    {"ogfxc_arctic.grf", BaseRole::kArctic},   {"ogfxh_tropical.grf", BaseRole::kTropic},
    {"ogfxt_toyland.grf", BaseRole::kToyland},
};

// For each climate file, game sprite -> its last index in the file.
const std::map<uint16_t, uint16_t>& places_of(BaseRole role) {
  static const std::array<std::map<uint16_t, uint16_t>, 3> places = [] {
    std::array<std::map<uint16_t, uint16_t>, 3> p;
    const char* names[] = {"trgc", "trgh", "trgt"};
    for (size_t c = 0; c < 3; ++c) {
      const std::vector<uint16_t>& map = *find_climate_map(names[c])->map;
      // Indices go up, so a game sprite listed twice keeps its later place.
      for (size_t i = 0; i < map.size(); ++i) p[c][map[i]] = static_cast<uint16_t>(i);
    }
    return p;
  }();
  // Needs kArctic, kTropic and kToyland to stay consecutive and in the order of names above:
  // kToyland gives 2, the trgt map.
  return places[static_cast<size_t>(role) - static_cast<size_t>(BaseRole::kArctic)];
}

}  // namespace

std::optional<BaseRole> base_role_of(std::string_view base_name) {
  std::string name = lower(base_name);
  // Only a fifth letter is dropped: trghr becomes trgh, while trgrr becomes trgr and matches
  // nothing.
  if (name.size() == 5 && name.back() == 'r') name.pop_back();
  for (const Named& n : kBaseNames)
    if (name == n.name) return n.role;
  return std::nullopt;
}

std::optional<BaseFile> base_file_of(std::string_view file_name) {
  size_t slash = file_name.find_last_of("/\\");
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  std::string name = lower(file_name);
  for (const Named& n : kOpenGfxNames)
    if (name == n.name) return BaseFile{n.role, BaseSetKind::kOpenGfx};
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".grf") != 0) return std::nullopt;
  std::string_view stem = std::string_view(name).substr(0, name.size() - 4);
  std::optional<BaseRole> role = base_role_of(stem);
  if (!role) return std::nullopt;
  // A stem with a role has four letters, or five with the r, so its length alone tells the set.
  return BaseFile{*role,
                  stem.size() == 5 ? BaseSetKind::kOriginalWindows : BaseSetKind::kOriginalDos};
}

std::optional<BaseSprite> base_sprite_for(uint8_t climate, uint16_t game_sprite) {
  if (climate >= 1 && climate <= 3) {
    BaseRole role = static_cast<BaseRole>(static_cast<int>(BaseRole::kArctic) + climate - 1);
    const std::map<uint16_t, uint16_t>& places = places_of(role);
    auto at = places.find(game_sprite);
    if (at != places.end()) return BaseSprite{role, at->second};
  }
  // Also reached by climates 1 to 3 when their table lacks the sprite: 4892 in climate 3 gives
  // logos index 4892 - 4793 = 99.
  if (game_sprite < kLogosStart) return BaseSprite{BaseRole::kBase, game_sprite};
  if (game_sprite < kLogosStart + kLogosCount)
    return BaseSprite{BaseRole::kLogos, static_cast<uint16_t>(game_sprite - kLogosStart)};
  return std::nullopt;
}
