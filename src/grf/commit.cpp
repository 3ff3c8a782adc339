#include "grf/commit.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool open_temp_output(OutputFile* out) {
  // unlink, not remove: remove would also take away an empty directory that
  // someone named diffweld.tmp.
  if (unlink(kTempName) != 0 && errno != ENOENT)
    std::printf("Error while removing old tempfile: %s\n", std::strerror(errno));
  if (!open_output(kTempName, out)) {
    std::printf("Can't open %s: %s\n", kTempName, std::strerror(errno));
    return false;
  }
  return true;
}

std::string make_output_name(const std::string& input_path,
                             const std::optional<std::string>& output_name, int block_index) {
  std::string name = output_name ? *output_name : input_path;
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  // Only a "." in the file-name part starts an extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
  name.resize(dot);
  if (block_index != 0) name += std::to_string(block_index);
  name += ".grf";
  return name;
}

bool rename_no_replace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // The file system cannot rename without replacing; a hard link can never
  // replace either, and fails with EEXIST when the target is there.
  if (link(from, to) != 0) return false;
  unlink(from);
  return true;
}

bool commit_output(OutputFile* out, const std::string& final_name, bool replace) {
  // Replacing a file: make the new one durable first, so that a crash right
  // after the rename cannot leave an empty file where the old one was.
  if (!close_output(out, replace)) {
    std::printf("Error while writing %s: %s\n", kTempName, std::strerror(out->error));
    std::remove(kTempName);
    return false;
  }
  std::printf("Renaming %s to %s\n", kTempName, final_name.c_str());
  bool renamed = replace ? std::rename(kTempName, final_name.c_str()) == 0
                         : rename_no_replace(kTempName, final_name.c_str());
  if (!renamed) {
    std::printf("Error while renaming: %s\n", std::strerror(errno));
    std::remove(kTempName);
    return false;
  }
  return true;
}
