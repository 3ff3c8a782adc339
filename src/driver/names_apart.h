// Names for patches converted together, each in runs of its own, so that
// no two write one file (arctic.grd and arctic.exe both making arctic.grf):
// the players' door and the page's one file per part alike.
#pragma once

#include <string>
#include <vector>

// The files one input would write: its stem (its path without the
// extension) followed by each ending and ".grf".
struct NameClaim {
  std::string input;
  std::vector<std::string> endings;  // "" and "-windows"; or per part "", "1", "2"...
};

struct ClaimedNames {
  std::vector<std::string> files;  // one for each ending, in their order
  // When another input holds the name its first file would have had: that
  // name, and that input.
  std::string taken;
  std::string holder;
};

// The one whose file name (the last part of its path, in byte order) comes
// first keeps its names, whatever order the inputs come in; another adds
// its extension to its stem (arctic_exe.grf), or "_2", "_3"... past names
// held too. An input given twice writes its files twice, and an input with
// no endings (one that writes nothing) claims no name.
std::vector<ClaimedNames> keep_names_apart(const std::vector<NameClaim>& claims);
