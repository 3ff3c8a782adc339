// What a folder holds, for the tests that compare one before and after a
// run, or two runs' folders: every entry by its path inside the folder, with
// '/' between parts and in UTF-8 on every system, so that one table of
// expected entries serves Linux and Windows alike.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "support/grd_builder.h"
#include "support/run_tool.h"

namespace grdtest {

// What a snapshot holds for a folder, and for a symbolic link (before where
// it points: a link is not followed, as what it points to may be unreadable,
// like a process's memory). Any other entry holds a file's bytes.
inline const Bytes kFolder = {'<', 'd', 'i', 'r', '>'};
inline const Bytes kLinkTo = {'<', 'l', 'i', 'n', 'k', '>'};

using Snapshot = std::map<std::string, Bytes>;

// An entry the iteration cannot open (a folder made unreadable) is left
// out, not an error: the test's comparison shows it missing.
inline Snapshot snapshot_of(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  Snapshot entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = utf8_string(fs::relative(it->path(), dir));
    if (it->is_symlink()) {
      std::string to = fs::read_symlink(it->path()).generic_string();
      Bytes link = kLinkTo;
      link.insert(link.end(), to.begin(), to.end());
      entries[rel] = link;
    } else if (it->is_directory()) {
      entries[rel] = kFolder;
    } else {
      entries[rel] = read_file(it->path());
    }
  }
  return entries;
}

// Makes the folders and files of a snapshot under dir, a test's starting
// state (links are not made). False when a file cannot be written.
inline bool make_snapshot(const std::filesystem::path& dir, const Snapshot& entries) {
  namespace fs = std::filesystem;
  for (const auto& [name, bytes] : entries) {
    if (bytes == kFolder) {
      fs::create_directories(dir / utf8_path(name));
    } else {
      fs::create_directories((dir / utf8_path(name)).parent_path());
      if (!write_file(dir / utf8_path(name), bytes)) return false;
    }
  }
  return true;
}

}  // namespace grdtest
