// The Windows side of common/os.h. Paths and texts are UTF-8 in the tool and
// UTF-16 at the system: every call goes through the wide-character API, so
// that any name the user can type reaches the file it names. Files are
// opened with CreateFileW and kept as C runtime descriptors only so that
// os::File looks the same as on POSIX; all reads and writes go to the handle,
// in binary, never through the runtime's text mode.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/os.h"

namespace os {

namespace {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                      nullptr, nullptr);
  return text;
}

// The errno value for a system error, so that messages read as on Linux.
int errno_for(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:  // a name with * or ? that matched nothing
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
      return EINVAL;
    default:
      return EIO;
  }
}

bool is_directory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Sets errno for the last system error. Windows refuses a directory where a
// file is wanted with "access denied"; Linux says what it is.
void set_errno_from_last_error(const std::wstring& path) {
  DWORD error = GetLastError();
  errno = error == ERROR_ACCESS_DENIED && is_directory(path) ? EISDIR : errno_for(error);
}

HANDLE handle_of(const File& file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(file.fd()));
}

File file_from_handle(HANDLE handle, int flags) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
    return File();
  }
  return File(fd);
}

// Another program (a virus scanner, an indexer, a sync client) may hold a
// file for a moment just after it was written; what fails for that reason
// is tried again a few times, about 0.8 s in all, before it is reported.
template <typename Call>
bool with_retries(Call call) {
  static constexpr DWORD kWaits[] = {25, 50, 100, 200, 400};
  for (DWORD wait : kWaits) {
    if (call()) return true;
    DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return false;
    Sleep(wait);
  }
  return call();
}

bool rename_with(const char* from, const char* to, DWORD flags) {
  std::wstring wide_from = widen(from), wide_to = widen(to);
  // A directory in the way is no passing lock: report it at once.
  if ((flags & MOVEFILE_REPLACE_EXISTING) && is_directory(wide_to)) {
    errno = EISDIR;
    return false;
  }
  // Windows does not replace a read-only file; that is no passing lock either.
  DWORD target = GetFileAttributesW(wide_to.c_str());
  if ((flags & MOVEFILE_REPLACE_EXISTING) && target != INVALID_FILE_ATTRIBUTES &&
      (target & FILE_ATTRIBUTE_READONLY)) {
    errno = EACCES;
    return false;
  }
  bool moved = with_retries([&] {
    return MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags | MOVEFILE_WRITE_THROUGH) != 0;
  });
  if (!moved) set_errno_from_last_error(wide_to);
  return moved;
}

// Whether name matches pattern (* any run of characters, ? one character),
// ignoring letter case as Windows does.
bool matches(std::wstring_view pattern, std::wstring_view name) {
  auto same = [](wchar_t a, wchar_t b) {
    return CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
  };
  size_t p = 0, n = 0, star = std::wstring_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == L'?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// A file's identity is its volume and its file ID, read through a handle:
// the C runtime's st_ino is always 0 there. Directories have one too.
struct Identity {
  bool known = false;
  FILE_ID_INFO id{};
};

Identity identity_of(const char* path) {
  Identity result;
  // A device (\\.\pipe\..., \\.\COM1) is no file of the tool's, and
  // opening one to ask would use it up: a pipe serves one opener.
  std::string_view name = path;
  if (name.size() >= 4 && (name[0] == '\\' || name[0] == '/') &&
      (name[1] == '\\' || name[1] == '/') && name[2] == '.' && (name[3] == '\\' || name[3] == '/'))
    return result;
  HANDLE handle =
      CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return result;
  // The 128-bit ID (ReFS needs it); older systems only know the 64-bit one.
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &result.id, sizeof result.id)) {
    result.known = true;
  } else {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info)) {
      result.known = true;
      result.id.VolumeSerialNumber = info.dwVolumeSerialNumber;
      uint64_t index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
      std::memcpy(result.id.FileId.Identifier, &index, sizeof index);
    }
  }
  CloseHandle(handle);
  return result;
}

UINT console_code_page_before = 0;

void restore_console_code_page() {
  SetConsoleOutputCP(console_code_page_before);
}

}  // namespace

bool File::close() {
  if (fd_ < 0) return true;
  int fd = std::exchange(fd_, -1);
  if (_close(fd) == 0) return true;
  errno = EIO;
  return false;
}

File open_for_reading(const char* path) {
  std::wstring wide = widen(path);
  // Shared for everything, as on POSIX: others may read, write, rename or
  // delete the file meanwhile.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error(wide);
    return File();
  }
  return file_from_handle(handle, _O_RDONLY);
}

bool is_regular_file(const File& file) {
  return GetFileType(handle_of(file)) == FILE_TYPE_DISK;
}

int64_t read_some(const File& file, void* buffer, size_t n) {
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
  if (ReadFile(handle_of(file), buffer, want, &got, nullptr)) return got;
  DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  errno = errno_for(error);
  return -1;
}

bool truncate(const File& file, int64_t size) {
  errno = _chsize_s(file.fd(), size);
  return errno == 0;
}

bool seek(const File& file, int64_t offset) {
  HANDLE handle = handle_of(file);
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    errno = ESPIPE;
    return false;
  }
  LARGE_INTEGER to;
  to.QuadPart = offset;
  if (SetFilePointerEx(handle, to, nullptr, FILE_BEGIN)) return true;
  errno = errno_for(GetLastError());
  return false;
}

File create_for_writing(const char* path) {
  std::wstring wide = widen(path);
  // Others may read it, and the delete share lets the tool itself rename or
  // remove it once closed even while a scanner still looks at it.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error(wide);
    return File();
  }
  return file_from_handle(handle, _O_WRONLY);
}

bool write_all(const File& file, const void* data, size_t n) {
  HANDLE handle = handle_of(file);
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    DWORD put = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
    if (!WriteFile(handle, p, want, &put, nullptr)) {
      errno = errno_for(GetLastError());
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    p += put;
    n -= put;
  }
  return true;
}

bool write_pieces(const File& file, const Piece* pieces, size_t count) {
  // WriteFileGather wants whole pages of unbuffered files, and one WriteFile
  // per record (a few hundred bytes each) would cost a system call each: the
  // pieces are gathered here and go out a MiB at a time. Without memory for
  // that, one after the other. A buffer per thread: files written behind
  // their reading are written on a thread of their own, others in place.
  constexpr size_t kGathered = 1 << 20;
  static thread_local const std::unique_ptr<char[]> gathered(new (std::nothrow) char[kGathered]);
  size_t used = 0;
  auto flush = [&] {
    bool ok = used == 0 || write_all(file, gathered.get(), used);
    used = 0;
    return ok;
  };
  for (size_t i = 0; i < count; ++i) {
    const Piece& piece = pieces[i];
    if (!gathered || piece.size > kGathered - used) {
      if (!flush()) return false;
      if (!gathered || piece.size > kGathered) {
        if (!write_all(file, piece.data, piece.size)) return false;
        continue;
      }
    }
    std::memcpy(gathered.get() + used, piece.data, piece.size);
    used += piece.size;
  }
  return flush();
}

bool sync(const File& file) {
  if (FlushFileBuffers(handle_of(file))) return true;
  errno = errno_for(GetLastError());
  return false;
}

bool remove_file(const char* path) {
  std::wstring wide = widen(path);
  if (is_directory(wide)) {
    errno = EISDIR;
    return false;
  }
  if (with_retries([&] { return DeleteFileW(wide.c_str()) != 0; })) return true;
  set_errno_from_last_error(wide);
  return false;
}

bool exists(const char* path) {
  return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_directory(const char* path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int folder_write_error(const char*) {
  // A folder's rights on Windows are a list that only an attempt reads
  // right; the caller words what the rename said instead.
  return 0;
}

bool rename_no_replace(const char* from, const char* to) {
  // Without MOVEFILE_REPLACE_EXISTING the file system itself refuses an
  // existing target, in the same step as the rename.
  return rename_with(from, to, 0);
}

bool rename_replacing(const char* from, const char* to) {
  return rename_with(from, to, MOVEFILE_REPLACE_EXISTING);
}

bool same_file(const char* a, const char* b) {
  Identity ia = identity_of(a), ib = identity_of(b);
  return ia.known && ib.known && ia.id.VolumeSerialNumber == ib.id.VolumeSerialNumber &&
         std::memcmp(ia.id.FileId.Identifier, ib.id.FileId.Identifier,
                     sizeof ia.id.FileId.Identifier) == 0;
}

LockState lock_directory(const char* path, bool wait, File* lock) {
  // Windows locks ranges of files, not directories, and a file in the
  // directory would show among the user's files. The lock is taken on a
  // file in the temporary folder named after the directory's identity, so
  // that every name for the directory leads to the same lock; the system
  // lets go of it when the process ends, however it ends.
  Identity id = identity_of(path);
  wchar_t temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (!id.known || length == 0 || length > MAX_PATH) return LockState::kUnsupported;
  wchar_t name[96];
  std::swprintf(name, 96, L"diffweld-%016llx-",
                static_cast<unsigned long long>(id.id.VolumeSerialNumber));
  std::wstring lock_path = std::wstring(temp, length) + name;
  for (BYTE byte : id.id.FileId.Identifier) {
    std::swprintf(name, 96, L"%02x", byte);
    lock_path += name;
  }
  lock_path += L".lock";
  HANDLE handle = CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LockState::kUnsupported;
  OVERLAPPED at{};
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!LockFileEx(handle, flags, 0, 1, 0, &at)) {
    DWORD error = GetLastError();
    CloseHandle(handle);
    return error == ERROR_LOCK_VIOLATION ? LockState::kBusy : LockState::kUnsupported;
  }
  File held = file_from_handle(handle, _O_RDWR);
  if (!held.is_open()) return LockState::kUnsupported;
  *lock = std::move(held);
  return LockState::kHeld;
}

bool stdout_is_terminal() {
  // _isatty would also call the NUL device a terminal.
  static const bool terminal = [] {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  }();
  return terminal;
}

bool in_own_console_window() {
  // A console started for this process alone lists one process; cmd,
  // PowerShell or a script that started it are on the list too.
  DWORD processes[2];
  return stdout_is_terminal() && GetConsoleProcessList(processes, 2) == 1;
}

void write_stdout(const void* data, size_t n) {
  // msvcrt has no unlocked fwrite; an uncontended lock costs little.
  std::fwrite(data, 1, n, stdout);
}

void prepare_stdout() {
  // Binary: the bytes are the same as on Linux, "\n" line ends included;
  // consoles and editors on Windows 10 and later show them properly.
  _setmode(_fileno(stdout), _O_BINARY);
  if (stdout_is_terminal()) {
    console_code_page_before = GetConsoleOutputCP();
    if (console_code_page_before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
      std::atexit(restore_console_code_page);
    // The console decodes each write on its own, and the runtime may write
    // an unbuffered stream a few bytes at a time, cutting a character in
    // two. Whole lines reach it this way: the progress bars flush the
    // stream on a terminal, and so does the end of the run.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  }
}

const char* error_text(int error) {
  // The C runtime's texts differ from Linux for a few values; these are the
  // ones the tool's own calls produce.
  switch (error) {
    case ENOENT:
      return "No such file or directory";
    case EACCES:
      return "Permission denied";
    case EEXIST:
      return "File exists";
    case EISDIR:
      return "Is a directory";
    case EXDEV:
      return "Invalid cross-device link";
    case ENOSPC:
      return "No space left on device";
    case EROFS:
      return "Read-only file system";
    case ENOMEM:
      return "Cannot allocate memory";
    case EMFILE:
      return "Too many open files";
    case ENAMETOOLONG:
      return "File name too long";
    case ENOTEMPTY:
      return "Directory not empty";
    case EPIPE:
      return "Broken pipe";
    case EINVAL:
      return "Invalid argument";
    case ESPIPE:
      return "Illegal seek";
    case EIO:
      return "Input/output error";
    default:
      return std::strerror(error);
  }
}

std::vector<std::string> expand_file_argument(const char* argument) {
  std::string_view text = argument;
  size_t name_at = text.find_last_of("/\\:");
  name_at = name_at == std::string_view::npos ? 0 : name_at + 1;
  std::string_view folder = text.substr(0, name_at);
  std::wstring pattern = widen(text.substr(name_at));
  if (pattern.find_first_of(L"*?") == std::wstring::npos) return {argument};

  // Only the file-name part is a pattern, as in cmd. The search also matches
  // short 8.3 names ("*.grd" finds "x.grdata"), so each long name is matched
  // again here.
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(widen(text).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && matches(pattern, found.cFileName))
        names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  if (names.empty()) return {argument};

  // Sorted by name without regard to letter case, whatever order the file
  // system lists them in, so that a run does the same on every disk.
  std::sort(names.begin(), names.end(), [](const std::wstring& x, const std::wstring& y) {
    int order = CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                     static_cast<int>(y.size()), TRUE);
    return order != CSTR_EQUAL ? order == CSTR_LESS_THAN : x < y;
  });
  std::vector<std::string> expanded;
  for (const std::wstring& name : names) expanded.push_back(std::string(folder) + narrow(name));
  return expanded;
}

std::vector<std::string> utf8_arguments(int argc, const wchar_t* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(narrow(argv[i]));
  return arguments;
}

}  // namespace os
