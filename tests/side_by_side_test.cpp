// Whole-program tests of runs side by side in one directory: they share the
// temporary file's name, so each must wait for the directory's lock rather
// than remove, write or rename another run's temporary file.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>

#include "common/os.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/grd_builder.h"
#include "support/run_tool.h"

namespace {

using namespace grdtest;
namespace fs = std::filesystem;

const char kWaiting[] = "Waiting for another diffweld run to finish with diffweld.tmp ...\n";

#ifdef _WIN32

// A run of the tool that goes on while the test watches what it prints.
// Its standard output goes to a file, never a pipe: runs that wait for each
// other must not also wait for the test to read them.
struct Started {
  HANDLE process = nullptr;
  fs::path out;
  std::string printed;
};

Started start_tool(const fs::path& dir, const std::vector<std::string>& args) {
  static int started = 0;
  Started s;
  s.out = fs::temp_directory_path() /
          ("diffweld-side-by-side-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(started++));
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE out =
      CreateFileW(s.out.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0, nullptr);
  s.process = start_process(DIFFWELD_BINARY, utf8_string(dir), args, out);
  CloseHandle(out);
  return s;
}

void read_printed(Started* s) {
  Bytes b = read_file(s->out);
  s->printed.assign(b.begin(), b.end());
}

bool has_ended(Started* s) {
  return !s->process || WaitForSingleObject(s->process, 0) == WAIT_OBJECT_0;
}

// Waits for the run to end and returns its exit status (-1 when it did not
// start), with all it printed.
int finish(Started* s) {
  if (!s->process) return -1;
  WaitForSingleObject(s->process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(s->process, &code);
  CloseHandle(s->process);
  read_printed(s);
  std::error_code ec;
  fs::remove(s->out, ec);
  return static_cast<int>(code);
}

#else

// A run of the tool that goes on while the test watches what it prints.
// Its standard output goes to a file in memory, never a pipe: runs that wait
// for each other must not also wait for the test to read them.
struct Started {
  pid_t pid = -1;
  int out = -1;
  std::string printed;
};

Started start_tool(const fs::path& dir, const std::vector<std::string>& args) {
  Started s;
  s.out = memfd_create("diffweld-out", MFD_CLOEXEC);
  if (s.out < 0) return s;
  s.pid = start_process(DIFFWELD_BINARY, dir.string(), args, s.out);
  return s;
}

void read_printed(Started* s) {
  char buf[65536];
  ssize_t n;
  while ((n = pread(s->out, buf, sizeof buf, static_cast<off_t>(s->printed.size()))) > 0)
    s->printed.append(buf, static_cast<size_t>(n));
}

bool has_ended(Started* s) {
  return waitpid(s->pid, nullptr, WNOHANG) != 0;
}

// Waits for the run to end and returns its exit status (-1 when it did not
// exit normally), with all it printed.
int finish(Started* s) {
  int wstatus = 0;
  waitpid(s->pid, &wstatus, 0);
  read_printed(s);
  close(s->out);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

#endif

// Watches what the run prints until `text` has appeared; false when the run
// ends or 60 s pass first.
bool wait_for_text(Started* s, const std::string& text) {
  for (int i = 0; i < 1200; ++i) {
    read_printed(s);
    if (s->printed.find(text) != std::string::npos) return true;
    if (has_ended(s)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A GRD input of about `sprites` KiB: trgcr blocks of 1 KiB sprites, the
// bytes varied by `seed` so that every input's output differs.
Bytes input_of(int sprites, uint8_t seed) {
  std::vector<Sprite> list;
  for (int i = 0; i < sprites; ++i) {
    Bytes payload(1000, static_cast<uint8_t>(seed + i));
    list.push_back({static_cast<uint16_t>(i % 300), pseudo_record(payload)});
  }
  Bytes out;
  for (size_t at = 0; at < list.size(); at += 2000) {
    size_t end = std::min(list.size(), at + 2000);
    append(&out, grd_block("trgcr", std::vector<Sprite>(list.begin() + at, list.begin() + end)));
  }
  return out;
}

// The GRF files in dir (name to bytes).
std::map<std::string, Bytes> grf_files(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".grf") files[e.path().filename().string()] = read_file(e.path());
  return files;
}

// What the tool writes for these inputs and arguments when it runs alone.
std::map<std::string, Bytes> written_alone(const std::map<std::string, Bytes>& inputs,
                                           const std::vector<std::string>& args) {
  ScratchDir alone;
  for (const auto& [name, bytes] : inputs) write_file(alone.file(name), bytes);
  ToolRun run = run_tool(DIFFWELD_BINARY, alone.path.string(), args);
  EXPECT_EQ(run.status, 1) << run.out;
  return grf_files(alone.path);
}

// A run that finds the directory locked says so once, touches no file while
// it waits, and then converts as if it had run alone.
TEST(SideBySide, ARunWaitsForTheDirectoryAndThenConverts) {
  std::map<std::string, Bytes> inputs = {{"x.grd", climate_pair_grd()}};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"x.grd"}, std::vector<std::string>{"-1", "x.grd"}}) {
    std::map<std::string, Bytes> expected = written_alone(inputs, args);
    ScratchDir dir;
    write_file(dir.file("x.grd"), climate_pair_grd());
#ifdef _WIN32
    // The tool's own lock, taken through the same call from this process.
    os::File lock;
    ASSERT_EQ(os::lock_directory(dir.path.string().c_str(), false, &lock), os::LockState::kHeld);
#else
    int lock = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
#endif
    Started run = start_tool(dir.path, args);
    ASSERT_TRUE(wait_for_text(&run, kWaiting)) << run.printed;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(dir.path / "diffweld.tmp"))
        << "touched the temporary file while waiting";
    EXPECT_TRUE(grf_files(dir.path).empty());
#ifdef _WIN32
    lock.close();
#else
    close(lock);
#endif
    EXPECT_EQ(finish(&run), 1) << run.printed;
    size_t first = run.printed.find(kWaiting);
    EXPECT_EQ(run.printed.find(kWaiting, first + 1), std::string::npos) << "said more than once";
    EXPECT_EQ(grf_files(dir.path), expected) << args.size();
  }
}

// Real conversions of different sizes started close together in one
// directory: every run ends with status 1 and its own bytes.
TEST(SideBySide, RacingRunsEachKeepTheirOwnFiles) {
  const std::vector<std::pair<std::string, int>> sizes = {
      {"a.grd", 300}, {"b.grd", 3000}, {"c.grd", 9000}};
  std::map<std::string, Bytes> inputs;
  uint8_t seed = 1;
  for (const auto& [name, kib] : sizes) inputs[name] = input_of(kib, seed += 50);
  for (bool one_grf : {false, true}) {
    std::map<std::string, std::map<std::string, Bytes>> expected;
    for (const auto& [name, bytes] : inputs) {
      std::vector<std::string> args = {name};
      if (one_grf) args.insert(args.begin(), "-1");
      expected[name] = written_alone({{name, bytes}}, args);
    }
    for (int round = 0; round < 3; ++round) {
      ScratchDir dir;
      for (const auto& [name, bytes] : inputs) write_file(dir.file(name), bytes);
      std::vector<Started> runs;
      // Largest first, so that the smaller ones start while it writes.
      for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) {
        std::vector<std::string> args = {it->first};
        if (one_grf) args.insert(args.begin(), "-1");
        runs.push_back(start_tool(dir.path, args));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      for (Started& r : runs) EXPECT_EQ(finish(&r), 1) << r.printed;
      std::map<std::string, Bytes> all;
      for (const auto& [name, files] : expected) all.insert(files.begin(), files.end());
      EXPECT_EQ(grf_files(dir.path), all) << (one_grf ? "-1" : "per block") << ", round " << round;
      EXPECT_FALSE(fs::exists(dir.path / "diffweld.tmp"));
    }
  }
}

// A run killed while it holds the lock leaves nothing that blocks the next.
TEST(SideBySide, AKilledRunDoesNotBlockTheNext) {
#ifdef _WIN32
  // A named pipe that nobody writes to holds the first run inside its lock.
  ScratchDir dir;
  const std::string pipe_name =
      "\\\\.\\pipe\\diffweld-side-by-side-" + std::to_string(GetCurrentProcessId()) + ".grd";
  HANDLE pipe = CreateNamedPipeW(wide(pipe_name).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1,
                                 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  Started stuck = start_tool(dir.path, {pipe_name});
  os::File probe;
  bool held = false;
  for (int i = 0; i < 600 && !held; ++i) {
    held = os::lock_directory(dir.path.string().c_str(), false, &probe) == os::LockState::kBusy;
    if (!held) {
      probe.close();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  read_printed(&stuck);
  ASSERT_TRUE(held) << "the run never took the directory's lock: " << stuck.printed;
  TerminateProcess(stuck.process, 9);
  EXPECT_EQ(finish(&stuck), 9);
  CloseHandle(pipe);
  EXPECT_EQ(os::lock_directory(dir.path.string().c_str(), false, &probe), os::LockState::kHeld)
      << "the lock outlived its holder";
  probe.close();
#else
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.file("p.grd").c_str(), 0600), 0);
  // Held open for writing, so that the first run waits for data on it.
  int writer = open(dir.file("p.grd").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  Started stuck = start_tool(dir.path, {"p.grd"});
  // Its standard output is a pipe and not flushed yet: ask the lock instead.
  int probe = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool held = false;
  for (int i = 0; i < 600 && !held; ++i) {
    held = flock(probe, LOCK_EX | LOCK_NB) != 0;
    if (!held) {
      flock(probe, LOCK_UN);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ASSERT_TRUE(held) << "the run never took the directory's lock";
  kill(stuck.pid, SIGKILL);
  EXPECT_EQ(finish(&stuck), -1);
  close(writer);
  EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0) << "the lock outlived its holder";
  close(probe);
#endif

  write_file(dir.file("x.grd"), climate_pair_grd());
  ToolRun next = run_tool(DIFFWELD_BINARY, dir.path.string(), {"x.grd"});
  EXPECT_EQ(next.status, 1) << next.out;
  EXPECT_EQ(next.out.find(kWaiting), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path / "x.grf"));
}

}  // namespace
