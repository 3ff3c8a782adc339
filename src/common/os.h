// The operating system's side of the tool: files, renames, file identity and
// the console. Everything that differs between POSIX and Windows stands
// behind these few calls (os_posix.cpp, os_windows.cpp), so the rest of the
// tool is written once. A call that fails leaves the reason in errno, so
// that messages read the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os {

// A file the tool has open, closed when the handle goes. Move-only, so that
// a file is closed exactly once whichever way its owner ends.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Closes the file now; false with errno set when the system reports that
  // data could not be written.
  bool close();

 private:
  int fd_ = -1;
};

// Opens path for reading, front to back. A FIFO without a writer reads as
// empty instead of blocking the run; a directory is refused with EISDIR.
File open_for_reading(const char* path);

// Whether the file is a regular file on disk, whose reads never wait for
// another program (a pipe's or a terminal's may wait for ever).
bool is_regular_file(const File& file);

// Reads up to n bytes: how many were read, 0 at the end, -1 on failure.
int64_t read_some(const File& file, void* buffer, size_t n);

// Moves to an absolute offset; false when it cannot be reached.
bool seek(const File& file, int64_t offset);

// Cuts a file open for writing to `size` bytes.
bool truncate(const File& file, int64_t size);

// Creates path for writing, emptying an existing file.
File create_for_writing(const char* path);

// Writes all n bytes; false when any could not be written.
bool write_all(const File& file, const void* data, size_t n);

// Bytes somewhere in memory, to be written with others in one call.
struct Piece {
  const void* data;
  size_t size;
};

// The most pieces write_pieces takes at once.
inline constexpr size_t kMaxPieces = 1024;

// Writes the pieces one after the other, all of them, in as few system calls
// as the system allows: on POSIX the records of a GRF file go out from where
// they were read, without being gathered into a buffer first; Windows, which
// gathers only whole pages, has them copied together a MiB at a time.
// count <= kMaxPieces.
bool write_pieces(const File& file, const Piece* pieces, size_t count);

// Makes what was written durable on the disk.
bool sync(const File& file);

// Removes a file; never removes a directory. errno is ENOENT when there was
// nothing to remove.
bool remove_file(const char* path);

// Whether anything stands at path (a link counts, wherever it points).
bool exists(const char* path);

// Whether path names a directory (through a link too).
bool is_directory(const char* path);

// Why no file can be made in the folder that holds path, as an errno value
// (EACCES, EROFS), or 0 when one can or when the system cannot tell.
int folder_write_error(const char* path);

// Renames from to to unless to exists (then false with EEXIST): an existing
// file is never lost.
bool rename_no_replace(const char* from, const char* to);

// Renames from to to, replacing an existing file in one step, so that either
// the old or the new file stands under the name whatever happens.
bool rename_replacing(const char* from, const char* to);

// How an attempt to lock a directory ended.
enum class LockState {
  kHeld,         // the lock is ours until its handle goes
  kBusy,         // another process holds it
  kUnsupported,  // the directory or its file system cannot be locked
};

// Takes an exclusive lock on the directory at path, kept by *lock until the
// handle goes or the process ends, whichever way it ends: a run that is
// killed never leaves it behind. With `wait`, waits for another holder to
// let go; without, answers kBusy at once.
LockState lock_directory(const char* path, bool wait, File* lock);

// Whether both paths exist and name one file (through links too).
bool same_file(const char* a, const char* b);

// Whether standard output is a terminal; asked once.
bool stdout_is_terminal();

// Whether the program has a console window of its own that shows its
// output: on Windows, the only process attached to its console, with
// standard output going there. That is how Explorer starts it (a double
// click, or files dropped on it), and the window closes the moment the
// program ends. Never on other systems.
bool in_own_console_window();

// Writes n bytes to standard output through its stdio buffer, without
// taking its lock: only the run's own thread writes to standard output (the
// one that reads ahead and writes behind never does).
void write_stdout(const void* data, size_t n);

// Sets standard output up before anything is printed: on Windows it takes
// bytes as they are (no "\n" to "\r\n"), so that it reads the same as on
// Linux, and a console shows them as UTF-8 until the process ends. Where it
// is no terminal, it is buffered in 64 KiB.
void prepare_stdout();

// The text for an errno value, worded the same on every system.
const char* error_text(int error);

// The characters that separate folders in a path: "/", and on Windows "\"
// too.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "/\\";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

// A file argument as the program should see it. A POSIX shell has expanded
// wildcards already; on Windows the program does: a name with * or ? becomes
// the files it matches, sorted, with the folder part as typed, and stays as
// typed when nothing matches.
std::vector<std::string> expand_file_argument(const char* argument);

#ifdef _WIN32
// The program's arguments, which Windows hands over in UTF-16, as UTF-8.
std::vector<std::string> utf8_arguments(int argc, const wchar_t* const* argv);
#endif

}  // namespace os
