#include "grf/commit.h"

#include <cerrno>

#include "common/os.h"
#include "common/system.h"

namespace {

// A problem with an output file; errno is read at once, right after the
// call that failed.
Problem file_problem(ProblemKind kind, int error) {
  Problem problem;
  problem.kind = kind;
  problem.file = kTempName;
  problem.error = error;
  return problem;
}

}  // namespace

void lock_temp_output(TempLock* lock, Report& report) {
  if (os::system().lock_directory(".", false, &lock->handle) != os::LockState::kBusy) return;
  report.tell(WaitingForTempFile{kTempName});
  os::system().lock_directory(".", true, &lock->handle);
}

bool is_temp_output(const char* path) {
  return os::system().same_file(path, kTempName);
}

Outcome open_temp_output(OutputFile* out, Writing writing, std::optional<Problem>* stale) {
  stale->reset();
  if (!os::system().remove_file(kTempName)) {
    int error = errno;
    // A read-only folder refuses the removal of a file that is not there
    // (EROFS, not ENOENT): there is then nothing stale to tell of.
    if (error != ENOENT && os::system().exists(kTempName))
      *stale = file_problem(ProblemKind::kCannotRemoveStaleTemp, error);
  }
  if (!out->open(kTempName, writing))
    return Outcome::fault(Reach::kRun, file_problem(ProblemKind::kCannotCreateOutput, errno));
  return Outcome::go_on();
}

std::string make_output_name(const std::string& input_path,
                             const std::optional<std::string>& output_name, int block_index) {
  std::string name = output_name ? *output_name : input_path;
  size_t slash = name.find_last_of(os::kPathSeparators);
  size_t dot = name.rfind('.');
  // Only a "." in the file-name part starts an extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
  name.resize(dot);
  if (block_index != 0) name += std::to_string(block_index);
  name += ".grf";
  return name;
}

Outcome commit_output(OutputFile* out, const std::string& final_name, bool replace,
                      Report& report) {
  // Replacing a file: make the new one durable first, so that a crash right
  // after the rename cannot leave an empty file where the old one was.
  // A file that could not be written whole (a full disk, a size limit)
  // stops the run: every block after it would meet the same wall.
  if (!out->close(replace)) {
    Problem problem = file_problem(ProblemKind::kCannotWriteOutput, out->error());
    os::system().remove_file(kTempName);
    return Outcome::fault(Reach::kRun, std::move(problem));
  }
  report.tell(Renaming{kTempName, final_name});
  bool renamed = replace ? os::system().rename_replacing(kTempName, final_name.c_str())
                         : os::system().rename_no_replace(kTempName, final_name.c_str());
  if (!renamed) {
    Problem problem = file_problem(ProblemKind::kCannotRename, errno);
    problem.target = final_name;
    // The temporary file is written in the current folder and can only be
    // renamed within its file system: the user must hear what to change,
    // and when the target's folder could not be written anyway, that first.
    if (problem.error == EXDEV) {
      problem.kind = ProblemKind::kTargetOnOtherDrive;
      problem.error = os::system().folder_write_error(final_name.c_str());
    }
    // A file of the name stands and was not to be replaced: the user must
    // hear how to replace it. -f replaces no folder, so one is not offered.
    if (problem.error == EEXIST && !replace && !os::system().is_directory(final_name.c_str()))
      problem.kind = ProblemKind::kTargetExists;
    os::system().remove_file(kTempName);
    return Outcome::fault(Reach::kInput, std::move(problem));
  }
  return Outcome::go_on();
}

void discard_output(OutputFile* out) {
  if (!out->is_open()) return;
  out->close(false);
  os::system().remove_file(kTempName);
}
