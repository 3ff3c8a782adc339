// The temporary output file, the names output files get, and the rename that
// gives a finished file its name without ever losing an existing one.
#pragma once

#include <optional>
#include <string>

#include "common/os.h"
#include "common/problem.h"
#include "common/report.h"
#include "io/output_file.h"

// Every GRF is written here first, in the current directory.
inline constexpr char kTempName[] = "diffweld.tmp";

// The temporary file's directory, held by one converting run at a time, so
// that runs side by side never remove, write or rename each other's
// temporary file. Let go when it goes, or when the process ends.
struct TempLock {
  os::File handle;
};

// Takes the lock before anything touches the temporary file, waiting (and
// reporting so, once) while another run holds it. Where the directory or
// its file system cannot be locked, the run goes on without.
void lock_temp_output(TempLock* lock, Report& report);

// Whether path names the temporary file (also through a link): converting it
// would remove it before it is read.
bool is_temp_output(const char* path);

// Removes a stale temporary file and creates a fresh one. When the stale
// file cannot be removed, *stale says why (the run goes on); when the new
// one cannot be created, a fault that ends the run.
Outcome open_temp_output(OutputFile* out, Writing writing, std::optional<Problem>* stale);

// The name of the file for block `block_index`: the output name if given,
// else the input path, with the extension of its file-name part replaced by
// ".grf" (block 0) or by the index and ".grf" (x.grd: x.grf, x1.grf, ...).
std::string make_output_name(const std::string& input_path,
                             const std::optional<std::string>& output_name, int block_index);

// Closes the temporary file and renames it to `final_name`. Without `replace`
// an existing file of that name is left alone and the commit fails; with it,
// the existing file is replaced in one step, so it survives any failure.
// On failure removes the temporary file: a fault that ends the input, or
// the run when the file could not be written.
Outcome commit_output(OutputFile* out, const std::string& final_name, bool replace, Report& report);

// Closes the temporary file and removes it: what it held is not wanted.
void discard_output(OutputFile* out);
