// Runs the built diffweld binary in a directory and captures what it prints.
#pragma once

#ifdef _WIN32
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from KERNEL32, no psapi.dll
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace grdtest {

struct ToolRun {
  std::string out;            // everything written to standard output
  int status = -1;            // exit status, or -1 when the process did not exit normally
  long peak_kib = -1;         // peak memory (Windows: peak working set), when asked for
  long long read_bytes = -1;  // bytes the process read, when measured where that is known
};

#ifdef _WIN32

inline std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// One argument quoted so that the child's C runtime (CommandLineToArgvW's
// rules) hands it over unchanged: backslashes only count before a quote.
inline void append_quoted(std::wstring* line, const std::wstring& arg) {
  if (!line->empty()) *line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    *line += arg;
    return;
  }
  *line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      line->append(2 * backslashes + 1, L'\\');
    else
      line->append(backslashes, L'\\');
    backslashes = 0;
    *line += c;
  }
  line->append(2 * backslashes, L'\\');
  *line += L'"';
}

// Starts binary with args in dir, its standard output going to `out` (an
// inheritable handle) and its input empty. Returns the process, or null when
// it could not be started: a Windows command line is at most 32,767
// characters, and CreateProcessW fails beyond that.
inline HANDLE start_process(const std::string& binary, const std::string& dir,
                            const std::vector<std::string>& args, HANDLE out) {
  std::wstring line;
  append_quoted(&line, wide(binary));
  for (const std::string& a : args) append_quoted(&line, wide(a));
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_in;
  si.hStdOutput = out;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  std::wstring wdir = wide(dir);
  BOOL started = CreateProcessW(wide(binary).c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                nullptr, wdir.c_str(), &si, &pi);
  if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
  if (!started) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// The run reports status -1 when it could not be started.
inline ToolRun run_tool(const std::string& binary, const std::string& dir,
                        const std::vector<std::string>& args, bool measure = false) {
  ToolRun result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE process = start_process(binary, dir, args, write_end);
  CloseHandle(write_end);
  if (!process) {
    CloseHandle(read_end);
    return result;
  }
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) result.out.append(buf, n);
  CloseHandle(read_end);
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code)) result.status = static_cast<int>(code);
  PROCESS_MEMORY_COUNTERS counters{};
  if (measure && GetProcessMemoryInfo(process, &counters, sizeof counters))
    result.peak_kib = static_cast<long>(counters.PeakWorkingSetSize / 1024);
  CloseHandle(process);
  return result;
}

#else

// Starts binary with args in dir, its standard output going to `out` and
// its input empty. Returns the process; one that cannot start exits with 127.
// The caller's own descriptors should be close-on-exec.
inline pid_t start_process(const std::string& binary, const std::string& dir,
                           const std::vector<std::string>& args, int out) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(out, 1);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

inline ToolRun run_tool(const std::string& binary, const std::string& dir,
                        const std::vector<std::string>& args) {
  ToolRun result;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  pid_t pid = start_process(binary, dir, args, pipe_fds[1]);
  close(pipe_fds[1]);
  char buf[65536];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0)
    result.out.append(buf, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  return result;
}

#endif

// Paths and UTF-8 text: on Windows the narrow conversions of std::filesystem
// use the ANSI code page, which cannot hold every name.
inline std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_string(const std::filesystem::path& path) {
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// A fresh empty directory under the system's temporary directory, removed
// when the object goes.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    static std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::error_code ec;
    do {
      path = base / ("diffweld-test-" + std::to_string(random() % 1000000000000));
    } while (!std::filesystem::create_directory(path, ec) && !ec);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

}  // namespace grdtest
