// Runs the third-party programs these checks rely on: with a working
// directory, an optional HOME, output captured to a file, and a time limit
// after which the child is ended.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace realdata {

namespace fs = std::filesystem;

inline std::string read_text(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f);
}

// Finds a program on PATH, then in the extra folders (games live in
// /usr/games, which root's PATH often lacks). Empty when not found.
inline std::string find_program(const std::string& name,
                                const std::vector<std::string>& extra = {}) {
  std::vector<std::string> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    size_t start = 0;
    while (start <= p.size()) {
      size_t colon = p.find(':', start);
      dirs.push_back(
          p.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  dirs.insert(dirs.end(), extra.begin(), extra.end());
  for (const std::string& d : dirs) {
    if (d.empty()) continue;
    fs::path candidate = fs::path(d) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

struct Command {
  std::vector<std::string> argv;
  fs::path dir;      // working directory
  std::string home;  // HOME for the child, when not empty
  fs::path log;      // stdout and stderr go here
};

struct Finished {
  int status = -1;  // exit status, or -1 when ended by a signal or not started
  bool timed_out = false;
  std::string output;  // what the child printed
};

// Starts the command; returns its pid, or -1.
inline pid_t start_command(const Command& cmd) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(cmd.dir.c_str()) != 0) _exit(127);
  if (!cmd.home.empty()) setenv("HOME", cmd.home.c_str(), 1);
  int out = open(cmd.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int in = open("/dev/null", O_RDONLY);
  if (out < 0 || in < 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  std::vector<char*> args;
  for (const std::string& a : cmd.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// Waits for the child until `done` says so (it is given the output so far),
// the child exits, or the limit passes; then asks it to stop, and kills it if
// it does not within a few seconds. Returns how it ended.
inline Finished watch_command(const Command& cmd, pid_t pid, std::chrono::seconds limit,
                              const std::function<bool(const std::string&)>& done) {
  Finished result;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int wstatus = 0;
  bool exited = false;
  bool asked = false;
  std::chrono::steady_clock::time_point kill_at;
  for (;;) {
    pid_t w = waitpid(pid, &wstatus, WNOHANG);
    if (w == pid) {
      exited = true;
      break;
    }
    auto now = std::chrono::steady_clock::now();
    if (!asked) {
      bool finished = done && done(read_text(cmd.log));
      if (finished || now >= deadline) {
        result.timed_out = !finished;
        kill(pid, SIGTERM);
        asked = true;
        kill_at = now + std::chrono::seconds(10);
      }
    } else if (now >= kill_at) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      exited = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (exited && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  result.output = read_text(cmd.log);
  return result;
}

// Runs a command to its end (at most `limit`) and returns what it printed.
inline Finished run_command(const Command& cmd,
                            std::chrono::seconds limit = std::chrono::seconds(120)) {
  pid_t pid = start_command(cmd);
  if (pid < 0) return {};
  return watch_command(cmd, pid, limit, nullptr);
}

}  // namespace realdata
