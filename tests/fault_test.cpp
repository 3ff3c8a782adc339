// Whole-program tests of hostile inputs and failing file systems: each checks
// the message, the exit status (0 is failure), and that no existing file was
// lost or changed and no unfinished GRF got a final name.
//
// Cases that need what only Linux offers (another user, FIFOs, mounts,
// ptrace) are skipped in the Windows build, each with its reason.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "support/folder_snapshot.h"
#include "support/grd_builder.h"
#include "support/run_tool.h"

namespace {

using namespace grdtest;
namespace fs = std::filesystem;

using Spawned = ToolRun;

struct SpawnOptions {
  bool unprivileged = false;  // when running as root, run the tool as nobody
  bool measure = false;       // measure the tool's peak memory
  std::vector<std::string> env;
};

#ifdef _WIN32

#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << "not on Windows: " why

// Windows reads the peak working set of the finished process through its
// handle; there is no other user to run as (the cases that need one skip).
Spawned spawn_tool(const std::string& dir, const std::vector<std::string>& args,
                   const SpawnOptions& options = {}) {
  return run_tool(DIFFWELD_BINARY, dir, args, options.measure);
}

#else

constexpr uid_t kNobody = 65534;

// The VmHWM line of /proc/PID/status, in KiB.
long peak_of(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

// The rchar line of /proc/PID/io: bytes the process asked read calls for.
long long bytes_read_by(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  if (!f) return -1;
  char line[256];
  long long bytes = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "rchar: %lld", &bytes) == 1) break;
  std::fclose(f);
  return bytes;
}

// Like run_tool, and can take away root's power to read and write anything
// and measure the tool's peak memory. The peak is read when the tool exits,
// from its own image: the ru_maxrss of wait4 would also count the pages of
// this test process that the child shared until its exec.
Spawned spawn_tool(const std::string& dir, const std::vector<std::string>& args,
                   const SpawnOptions& options = {}) {
  Spawned result;
  int out_fd = memfd_create("diffweld-out", 0);
  if (out_fd < 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (options.unprivileged && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    }
    for (const std::string& e : options.env) putenv(const_cast<char*>(e.c_str()));
    dup2(out_fd, 1);
    close(out_fd);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    std::vector<char*> argv = {const_cast<char*>(DIFFWELD_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (options.measure && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    execv(DIFFWELD_BINARY, argv.data());
    _exit(127);
  }
  int wstatus = 0;
  bool past_exec = false;
  while (waitpid(pid, &wstatus, 0) == pid && WIFSTOPPED(wstatus)) {
    int signal = WSTOPSIG(wstatus);
    if (signal == SIGTRAP && (wstatus >> 16) == PTRACE_EVENT_EXIT) {
      result.peak_kib = peak_of(pid);
      result.read_bytes = bytes_read_by(pid);
      signal = 0;
    } else if (signal == SIGTRAP && !past_exec) {
      past_exec = true;
      // The stop after exec: from here on, stop once more at the exit.
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
      signal = 0;
    }
    ptrace(PTRACE_CONT, pid, nullptr, signal);
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  char buf[65536];
  ssize_t n;
  for (off_t at = 0; (n = pread(out_fd, buf, sizeof buf, at)) > 0; at += n)
    result.out.append(buf, static_cast<size_t>(n));
  close(out_fd);
  return result;
}

#endif

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

#ifndef _WIN32
// A mount made by a test, undone when the test ends.
struct Mounted {
  std::string path;
  bool ok = false;
  ~Mounted() {
    if (ok) umount2(path.c_str(), MNT_DETACH);
  }
};

bool mount_tmpfs(Mounted* m, const std::string& path, const std::string& size) {
  m->path = path;
  m->ok = mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  return m->ok;
}

// Makes dir read-only by binding it onto itself without write access.
bool mount_read_only(Mounted* m, const std::string& dir) {
  m->path = dir;
  if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  m->ok = true;
  return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}
#endif

// A block of three sprites, one of each kind of record, with a map of what
// each of its bytes is: where an input cut just before that byte ends.
struct Fixture {
  Bytes bytes;
  std::vector<std::string> fault_at;  // for each offset, the rejection a cut there gives
};

Fixture three_sprite_block() {
  const std::string name = "trgcr";
  struct Part {
    size_t length;
    std::string fault;
  };
  auto block_fault = [](const std::string& what) {
    return "Rejected block 0 of x.grd: the input ends inside the block's " + what;
  };
  auto sprite_fault = [](int i, const std::string& what) {
    return "Rejected block 0 of x.grd, sprite " + std::to_string(i) + ": the input ends " + what;
  };
  std::vector<Part> parts = {
      {4, "Not a valid GRD file."},
      {2, block_fault("version")},
      {3, block_fault("header")},
      {name.size() + 1, block_fault("base name")},
  };
  // Sprite 0: compressed, five pixels as a literal of two and a back-reference of three.
  Bytes stream = cat({literal(2), backref(3, 2)});
  // Sprite 1: two pixels whose size field counts the bytes stored (info bit
  // 1), header and stream; sprite 2: a pseudo-sprite.
  Bytes stored = cat({picture_header(1, 2), literal(2, 9)});
  Bytes payload = {0x00, 0x01};
  auto common = [&](int i) {
    parts.push_back({2, sprite_fault(i, "inside the sprite's number")});
    parts.push_back({2, sprite_fault(i, "inside the record's size")});
    parts.push_back({1, sprite_fault(i, "before the record's info byte")});
  };
  common(0);
  parts.push_back({7, sprite_fault(0, "inside the record's header")});
  parts.push_back({stream.size(), sprite_fault(0, "inside the record's pixel stream")});
  common(1);
  parts.push_back({stored.size(), sprite_fault(1, "inside the record's data")});
  common(2);
  parts.push_back({payload.size(), sprite_fault(2, "inside the record's data")});

  Fixture f;
  f.bytes = grd_block(name, {{100, compressed_record(5, stream)},
                             {101, sized_record(0x02, stored)},
                             {200, pseudo_record(payload)}});
  for (const Part& p : parts) f.fault_at.insert(f.fault_at.end(), p.length, p.fault);
  return f;
}

TEST(FaultTruncation, FixtureMapCoversEveryByte) {
  Fixture f = three_sprite_block();
  EXPECT_EQ(f.fault_at.size(), f.bytes.size());
}

// An input that ends at any byte of a block is rejected with the line for
// the field it ends in, status 0, and nothing of the block is listed or
// written; the whole block is read and converted normally.
TEST(FaultTruncation, InputEndingAtEveryByteOfABlock) {
  Fixture f = three_sprite_block();
  for (bool show : {true, false}) {
    for (size_t cut = 0; cut <= f.bytes.size(); ++cut) {
      SCOPED_TRACE((show ? "show mode, cut at " : "converting, cut at ") + std::to_string(cut));
      ScratchDir dir;
      Bytes input(f.bytes.begin(), f.bytes.begin() + static_cast<long>(cut));
      write_file(dir.file("x.grd"), input);
      std::vector<std::string> args = {"x.grd"};
      if (show) args.insert(args.begin(), "-s");
      Spawned run = spawn_tool(dir.path.string(), args);
      Snapshot left = snapshot_of(dir.path);
      if (cut == f.bytes.size()) {
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_EQ(count_of(run.out, "Rejected"), 0u) << run.out;
        EXPECT_EQ(count_of(run.out, "Sprites:\n"), show ? 1u : 0u) << run.out;
        EXPECT_EQ(left.size(), show ? 1u : 2u);
        if (!show) {
          EXPECT_EQ(left.count("x.grf"), 1u);
        }
        continue;
      }
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_NE(run.out.find(f.fault_at[cut] + "\n"), std::string::npos) << run.out;
      EXPECT_EQ(count_of(run.out, "Rejected") + count_of(run.out, "Not a valid"), 1u) << run.out;
      EXPECT_EQ(run.out.find("Sprites:"), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("Renaming"), std::string::npos) << run.out;
      EXPECT_EQ(left, (std::map<std::string, Bytes>{{"x.grd", input}}));
    }
  }
}

// A second block cut short: the first block's file stays committed, nothing
// of the second is written, and the run still reports the failure.
TEST(FaultTruncation, LaterBlockCutShortKeepsEarlierOutput) {
  ScratchDir dir;
  Fixture f = three_sprite_block();
  Bytes input = cat({f.bytes, Bytes(f.bytes.begin(), f.bytes.begin() + 30)});
  write_file(dir.file("x.grd"), input);
  Spawned run = spawn_tool(dir.path.string(), {"x.grd"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Renaming diffweld.tmp to x.grf\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Rejected block 1 of x.grd, sprite 0: the input ends inside the record's "
                         "pixel stream\n"),
            std::string::npos)
      << run.out;
  Snapshot left = snapshot_of(dir.path);
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(left.count("x.grf"), 1u);
  EXPECT_EQ(left["x.grd"], input);
}

// A block of several MiB cut short near its end, after most of its sprites
// went on their way to the output: per block nothing of it is left, not
// even the temporary file, and with -1 the one file is byte for byte the
// file made without that block, whether blocks were written after it (it is
// in the input read first) or not (in the input read last), and whether its
// runs were held until they ended or too long to hold.
TEST(FaultTruncation, LargeBlockCutShortLeavesNothingInEitherMode) {
  for (int step : {1, 2}) {  // 1: one long run after another; 2: a run per sprite
    std::vector<Sprite> sprites;
    for (int i = 0; i < 100; ++i)
      sprites.push_back({static_cast<uint16_t>(10 + step * i),
                         pseudo_record(Bytes(65000, static_cast<uint8_t>(i)))});
    Bytes big = grd_block("trgt", sprites);
    Bytes cut(big.begin(), big.end() - 30000);
    Bytes good = grd_block("trgcr", {{100, pseudo_record({1, 2, 3})}, {101, pseudo_record({4})}});
    for (bool bad_read_first : {true, false}) {
      SCOPED_TRACE("step " + std::to_string(step) +
                   (bad_read_first ? ", in the input read first" : ", in the input read last"));
      // Inputs are read from the last named to the first.
      std::string bad_name = bad_read_first ? "b.grd" : "a.grd";
      std::string other = bad_read_first ? "a.grd" : "b.grd";
      ScratchDir with, without;
      write_file(with.file(bad_name), cat({good, cut}));
      write_file(with.file(other), good);
      write_file(without.file(bad_name), good);
      write_file(without.file(other), good);
      Spawned faulty = spawn_tool(with.path.string(), {"-1", "a.grd", "b.grd"});
      Spawned clean = spawn_tool(without.path.string(), {"-1", "a.grd", "b.grd"});
      EXPECT_EQ(faulty.status, 0) << faulty.out;
      EXPECT_EQ(clean.status, 1) << clean.out;
      EXPECT_EQ(count_of(faulty.out, "Rejected block 1 of " + bad_name), 1u) << faulty.out;
      Snapshot made = snapshot_of(with.path), expected = snapshot_of(without.path);
      ASSERT_EQ(made.count("a.grf"), 1u);
      EXPECT_TRUE(made["a.grf"] == expected["a.grf"]) << "the -1 file differs";
      EXPECT_EQ(made.size(), 3u) << "only the inputs and a.grf";

      ScratchDir per_block;
      write_file(per_block.file("x.grd"), cat({good, cut}));
      Spawned run = spawn_tool(per_block.path.string(), {"x.grd"});
      EXPECT_EQ(run.status, 0) << run.out;
      Snapshot left = snapshot_of(per_block.path);
      EXPECT_EQ(left.size(), 2u) << "only the input and x.grf";
      EXPECT_EQ(left.count("x.grf"), 1u);
    }
  }
}

// What a case lays out before the run, what it runs, and what must follow.
struct FaultCase {
  std::string name;
  std::function<void(const ScratchDir&)> setup;
  std::vector<std::string> args;
  std::string message;  // a whole line the output must hold
  int status;
  // Files that must appear, or be replaced (relative paths); everything
  // else must be as before.
  std::vector<std::string> created = {};
};

void expect_case(const FaultCase& c, const ScratchDir& dir, const Spawned& run,
                 std::map<std::string, Bytes> before) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(run.status, c.status) << run.out;
  EXPECT_NE(run.out.find(c.message + "\n"), std::string::npos) << run.out;
  Snapshot after = snapshot_of(dir.path);
  for (const std::string& name : c.created) {
    EXPECT_EQ(after.count(name), 1u) << name << " was not created";
    after.erase(name);
    before.erase(name);
  }
  EXPECT_EQ(after, before) << "files were lost, changed or left behind";
}

// Runs the tool once for each case, each in a directory of its own.
void run_cases(std::span<const FaultCase> cases) {
  for (const FaultCase& c : cases) {
    ScratchDir dir;
    c.setup(dir);
    Snapshot before = snapshot_of(dir.path);
    expect_case(c, dir, spawn_tool(dir.path.string(), c.args), before);
  }
}

Bytes two_block_input() {
  return cat({grd_block("trgcr", {{100, pseudo_record({1, 2, 3})}}),
              grd_block("trgcr", {{101, pseudo_record({4, 5})}})});
}

void lay_input(const ScratchDir& dir) {
  write_file(dir.file("x.grd"), two_block_input());
}

// A run that rejects a block or an input never costs a file that stood
// before: with -1 and -f the old file stays byte for byte instead of a new
// one that lacks the rejected sprites; per block, only the rejected block's
// file stays. No temporary file is left, and where no file stood, -1 still
// gives what could be converted.
TEST(FaultRuns, AFailedRunKeepsTheOldFile) {
  const Bytes good = grd_block("trgcr", {{100, pseudo_record({1, 2, 3})}});
  const Bytes cut_block = [] {
    Bytes b = three_sprite_block().bytes;
    return Bytes(b.begin(), b.begin() + 30);
  }();
  const Bytes old_file = {5, 5, 5, 5};
  const std::string kept =
      "Kept the old out.grf as it was: a block of this run was rejected, and the new file would "
      "lack its sprites. Get the damaged input again, or name another .grf file to keep what "
      "could be converted.";
  struct Case {
    std::string name;
    Bytes input;  // x.grd
    std::vector<std::string> args;
    std::string message;
    std::vector<std::string> created;  // or replaced; out.grf and out1.grf stand before
    bool old_files = true;
  };
  std::vector<Case> cases = {
      {"-1 -f with a cut block",
       cat({good, cut_block}),
       {"-1", "-f", "x.grd", "out.grf"},
       kept,
       {}},
      {"-1 -f with an unknown version",
       cat({good, grd_block("trgcr", {{101, pseudo_record({4})}}, 2)}),
       {"-1", "-f", "x.grd", "out.grf"},
       kept,
       {}},
      {"-1 -f with a file that is no patch",
       {'h', 'e', 'l', 'l', 'o', '\n'},
       {"-1", "-f", "x.grd", "out.grf"},
       "Not a valid GRD file.",
       {}},
      {"-1 with a file that is no patch",
       {'h', 'e', 'l', 'l', 'o', '\n'},
       {"-1", "x.grd"},
       "Not a valid GRD file.",
       {},
       false},
#ifndef _WIN32
      // Reading a process's memory at address 0 fails (EIO): an input that
      // opens and cannot be read.
      {"-1 -f with a read error",
       good,
       {"-1", "-f", "mem.grd", "x.grd", "out.grf"},
       "Can't read mem.grd: " + std::string(std::strerror(EIO)),
       {}},
#endif
      {"per block -f with a cut block",
       cat({good, cut_block}),
       {"-f", "x.grd", "out.grf"},
       "Rejected block 1 of x.grd, sprite 0: the input ends inside the record's pixel stream",
       {"out.grf"}},
      {"-1 -f with a cut block and no old file",
       cat({good, cut_block}),
       {"-1", "-f", "x.grd", "out.grf"},
       "Renaming diffweld.tmp to out.grf",
       {"out.grf"},
       false},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir.file("x.grd"), c.input);
#ifndef _WIN32
    if (c.args.front() == "-1" && c.args.size() > 2 && c.args[2] == "mem.grd")
      fs::create_symlink("/proc/self/mem", dir.path / "mem.grd");
#endif
    if (c.old_files) {
      write_file(dir.file("out.grf"), old_file);
      write_file(dir.file("out1.grf"), old_file);
    }
    Snapshot before = snapshot_of(dir.path);
    FaultCase expected{c.name, nullptr, c.args, c.message, 0, c.created};
    expect_case(expected, dir, spawn_tool(dir.path.string(), c.args), before);
  }
}

// Targets that cannot be taken: the rename fails with its reason, the
// temporary file goes, the input stops there (no x1.grf) and nothing that
// stood before is touched.
TEST(FaultTargets, TargetsThatCannotBeTaken) {
  auto target_dir = [](const ScratchDir& dir) {
    lay_input(dir);
    fs::create_directory(dir.path / "x.grf");
    write_file(dir.file("x.grf/inside"), {1, 2, 3});
  };
  std::vector<FaultCase> cases = {
      {"a directory as target", target_dir, {"x.grd"}, "Error while renaming: File exists", 0},
      {"a directory as target with -f",
       target_dir,
       {"-f", "x.grd"},
       "Error while renaming: Is a directory",
       0},
      {"a directory as the one-GRF target",
       target_dir,
       {"-1", "x.grd"},
       "Error while renaming: File exists",
       0},
      {"an existing file without -f",
       [](const ScratchDir& dir) {
         lay_input(dir);
         write_file(dir.file("x.grf"), {7, 7, 7});
       },
       {"x.grd"},
       "Error while renaming: File exists",
       0},
      {"an output name in a missing directory",
       lay_input,
       {"x.grd", "nodir/y.grf"},
       "Error while renaming: No such file or directory",
       0},
  };
  run_cases(cases);
}

// Output names that lead into other directories work like any other.
TEST(FaultTargets, OutputsInOtherDirectories) {
  std::vector<FaultCase> cases = {
      {"an output name in a subdirectory",
       [](const ScratchDir& dir) {
         lay_input(dir);
         fs::create_directory(dir.path / "sub");
       },
       {"x.grd", "sub/y.grf"},
       "Renaming diffweld.tmp to sub/y1.grf",
       1,
       {"sub/y.grf", "sub/y1.grf"}},
      {"an input in a directory with a dot",
       [](const ScratchDir& dir) {
         fs::create_directory(dir.path / "data.old");
         write_file(dir.file("data.old/x.grd"), two_block_input());
       },
       {"data.old/x.grd"},
       "Renaming diffweld.tmp to data.old/x1.grf",
       1,
       {"data.old/x.grf", "data.old/x1.grf"}},
  };
  run_cases(cases);
}

// An output name on another file system: the temporary file cannot be
// renamed there, nothing is copied half-way, and the message says what to
// change: the folder, or, when it could not be written anyway, that.
TEST(FaultTargets, OutputNameOnAnotherFileSystem) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("needs a second volume to name the output on");
#else
  for (bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "a read-only folder" : "a folder that can be written");
    ScratchDir dir;
    ScratchDir elsewhere;
    Mounted mounted, locked;
    struct stat here {
    }, there{};
    stat(dir.path.c_str(), &here);
    stat("/dev/shm", &there);
    std::string other;
    if (geteuid() == 0 && mount_tmpfs(&mounted, elsewhere.path.string(), "1m")) {
      other = elsewhere.path.string();
      if (read_only && !mount_read_only(&locked, other))
        GTEST_SKIP() << "cannot make a read-only bind mount here";
    } else if (!read_only && here.st_dev != there.st_dev && access("/dev/shm", W_OK) == 0) {
      other = "/dev/shm";
    } else {
      GTEST_SKIP() << "no second file system to name an output on (needs root for a tmpfs)";
    }
    std::string target = other + "/diffweld-fault-" + std::to_string(getpid()) + ".grf";
    lay_input(dir);
    Snapshot before = snapshot_of(dir.path);
    std::string message =
        read_only ? "Error while renaming: can't write in the folder of " + target + ": " +
                        std::strerror(EROFS) + "; name an output in a folder you can write to"
                  : "Error while renaming: " + target +
                        " is on another drive than the current folder, where diffweld.tmp is "
                        "written; run diffweld in the folder of " +
                        target + ", or name an output on this drive";
    FaultCase c{"an output name on another file system", nullptr, {"x.grd", target}, message, 0};
    expect_case(c, dir, spawn_tool(dir.path.string(), c.args), before);
    EXPECT_FALSE(fs::exists(target));
    std::error_code ignored;
    fs::remove(target, ignored);
  }
#endif
}

// Inputs that cannot be read: the run fails at once with the reason, and
// writes nothing, also when a one-GRF run had already begun its file.
TEST(FaultInputs, InputsThatCannotBeRead) {
  std::vector<FaultCase> cases = {
      {"a directory as input",
       [](const ScratchDir& dir) { fs::create_directory(dir.path / "d.grd"); },
       {"d.grd"},
       "Can't open d.grd: Is a directory",
       0},
      {"a directory as input, one GRF",
       [](const ScratchDir& dir) { fs::create_directory(dir.path / "d.grd"); },
       {"-1", "d.grd"},
       "Can't open d.grd: Is a directory",
       0},
      {"a directory as the second input, after a converted one",
       [](const ScratchDir& dir) {
         fs::create_directory(dir.path / "d.grd");
         lay_input(dir);
       },
       {"d.grd", "x.grd"},
       "Can't open d.grd: Is a directory",
       0,
       {"x.grf", "x1.grf"}},
      {"a missing input",
       [](const ScratchDir&) {},
       {"missing.grd"},
       "Can't open missing.grd: No such file or directory",
       0},
  };
  for (const FaultCase& c : cases) {
    ScratchDir dir;
    c.setup(dir);
    Snapshot before = snapshot_of(dir.path);
    // A one-GRF run that fails on the spot removes its unfinished file.
    expect_case(c, dir, spawn_tool(dir.path.string(), c.args), before);
  }
}

// A FIFO that nobody writes to: opening it must not wait for a writer.
TEST(FaultInputs, FifoWithoutWriterDoesNotHang) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("there are no FIFOs in the file system");
#else
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.file("p.grd").c_str(), 0600), 0);
  Spawned run = spawn_tool(dir.path.string(), {"p.grd"});
  EXPECT_NE(run.out.find("\nOpening p.grd \nNot a valid GRD file.\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(fs::exists(dir.path / "p.grf"));
#endif
}

// The temporary file named as an input (or reached through a link): writing
// the output would destroy it before it is read, so the run refuses it.
TEST(FaultInputs, TemporaryFileAsInput) {
  auto temp_input = [](const ScratchDir& dir) {
    write_file(dir.file("diffweld.tmp"), two_block_input());
  };
  auto linked_input = [](const ScratchDir& dir) {
    write_file(dir.file("diffweld.tmp"), two_block_input());
#ifdef _WIN32
    // Symbolic links need a privilege there; a hard link is the same file too.
    fs::create_hard_link(dir.path / "diffweld.tmp", dir.path / "x.grd");
#else
    fs::create_symlink("diffweld.tmp", dir.path / "x.grd");
#endif
  };
  const std::string refusal =
      ": it is the temporary file diffweld.tmp, which every conversion "
      "overwrites";
  std::vector<FaultCase> cases = {
      {"per block", temp_input, {"diffweld.tmp"}, "Can't convert diffweld.tmp" + refusal, 0},
      {"one GRF",
       temp_input,
       {"-1", "./diffweld.tmp"},
       "Can't convert ./diffweld.tmp" + refusal,
       0},
      {"through a link", linked_input, {"x.grd"}, "Can't convert x.grd" + refusal, 0},
  };
  run_cases(cases);
}

TEST(FaultInputs, UnreadableInput) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("taking away the right to read needs another user");
#else
  ScratchDir dir;
  lay_input(dir);
  chmod(dir.file("x.grd").c_str(), 0);
  chmod(dir.path.c_str(), 0755);
  Snapshot before = snapshot_of(dir.path);
  // Root reads anything: the tool then runs as nobody.
  Spawned run = spawn_tool(dir.path.string(), {"x.grd"},
                           SpawnOptions{.unprivileged = true, .measure = false, .env = {}});
  if (run.status == 126 || run.status == 127)
    GTEST_SKIP() << "cannot run the tool as an unprivileged user here";
  FaultCase c{"an unreadable input", nullptr, {"x.grd"}, "Can't open x.grd: Permission denied", 0};
  expect_case(c, dir, run, before);
#endif
}

// The temporary file cannot be created: the run fails before writing any
// file, in both converting modes, and a stale temporary file stays as it was.
TEST(FaultInputs, ReadOnlyCurrentDirectory) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("a folder cannot be made read-only for its owner");
#else
  for (bool stale : {false, true}) {
    for (const char* mode : {"", "-1"}) {
      SCOPED_TRACE(std::string(stale ? "with a stale temporary file, " : "") + "mode " + mode);
      ScratchDir dir;
      lay_input(dir);
      if (stale) write_file(dir.file("diffweld.tmp"), {9, 9});
      Mounted read_only;
      std::string reason;
      SpawnOptions options;
      if (geteuid() == 0) {
        if (!mount_read_only(&read_only, dir.path.string()))
          GTEST_SKIP() << "cannot make a read-only bind mount here";
        reason = std::strerror(EROFS);
      } else {
        chmod(dir.path.c_str(), 0555);
        reason = std::strerror(EACCES);
      }
      Snapshot before = snapshot_of(dir.path);
      std::vector<std::string> args = {"x.grd"};
      if (*mode) args.insert(args.begin(), mode);
      Spawned run = spawn_tool(dir.path.string(), args, options);
      FaultCase c{"read-only directory", nullptr, args, "Can't open diffweld.tmp: " + reason, 0};
      expect_case(c, dir, run, before);
      // Only a stale file that is there is said to stay.
      EXPECT_EQ(
          run.out.find("Error while removing old tempfile: " + reason + "\n") != std::string::npos,
          stale)
          << run.out;
      chmod(dir.path.c_str(), 0700);
    }
  }
#endif
}

// A directory where the temporary file goes is not the tool's to remove,
// even when empty: the run fails before writing anything.
TEST(FaultInputs, DirectoryWhereTheTemporaryFileGoes) {
  for (const char* mode : {"", "-1"}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    ScratchDir dir;
    lay_input(dir);
    fs::create_directory(dir.path / "diffweld.tmp");
    Snapshot before = snapshot_of(dir.path);
    std::vector<std::string> args = {"x.grd"};
    if (*mode) args.insert(args.begin(), mode);
    Spawned run = spawn_tool(dir.path.string(), args);
    FaultCase c{"directory as temporary file", nullptr, args,
                "Can't open diffweld.tmp: Is a directory", 0};
    expect_case(c, dir, run, before);
    EXPECT_NE(run.out.find("Error while removing old tempfile: Is a directory\n"),
              std::string::npos)
        << run.out;
  }
}

// A GRD block whose sprites hold about `bytes` bytes, in pseudo-sprites of
// the largest size.
Bytes large_block(uint16_t first_number, size_t bytes) {
  std::vector<Sprite> sprites;
  for (size_t held = 0; held < bytes; held += 65538) {
    sprites.push_back({static_cast<uint16_t>(first_number + sprites.size()),
                       pseudo_record(Bytes(65535, static_cast<uint8_t>(sprites.size())))});
  }
  return grd_block("big", sprites);
}

// The disk fills while the GRF is written: one line with the reason, the
// temporary file is removed, nothing gets a final name, and a file the run
// was told to replace is still there unchanged.
TEST(FaultDisk, DiskFillsWhileWriting) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("filling a disk needs a small volume mounted for it");
#else
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  struct Case {
    std::string name;
    size_t body;
    std::vector<std::string> options;
  };
  std::vector<Case> cases = {
      {"per block, filled when the file is closed", 200 << 10, {}},
      {"per block, filled while writing", 1500 << 10, {}},
      {"per block replacing a file with -f", 200 << 10, {"-f"}},
      {"one GRF", 1500 << 10, {"-1"}},
      {"one GRF replacing a file with -f", 200 << 10, {"-1", "-f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    fs::create_directory(dir.path / "disk");
    Mounted disk;
    if (!mount_tmpfs(&disk, dir.file("disk"), "64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
    write_file(dir.file("x.grd"), large_block(1, c.body));
    write_file(dir.file("disk/out.grf"), {5, 5, 5, 5});
    Snapshot before = snapshot_of(dir.path);
    std::vector<std::string> args = c.options;
    args.push_back(dir.file("x.grd"));
    args.push_back("out.grf");
    Spawned run = spawn_tool(dir.file("disk"), args);
    FaultCase expected{c.name, nullptr, args,
                       "Error while writing diffweld.tmp: " + std::string(std::strerror(ENOSPC)),
                       0};
    expect_case(expected, dir, run, before);
    EXPECT_EQ(run.out.find("Renaming"), std::string::npos) << run.out;
  }
#endif
}

// With -1 a file that cannot be written is told of once the block being
// read ends: the run reads no further (counted in bytes, not time), and
// leaves no temporary file.
TEST(FaultDisk, OneFileStopsAtTheFirstWriteError) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("filling a disk needs a small volume mounted for it");
#else
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  ScratchDir dir;
  fs::create_directory(dir.path / "disk");
  Mounted disk;
  if (!mount_tmpfs(&disk, dir.file("disk"), "1m")) GTEST_SKIP() << "cannot mount a tmpfs here";
  constexpr size_t kBlock = 8 << 20;
  Bytes input;
  for (int i = 0; i < 6; ++i)
    append(&input, large_block(static_cast<uint16_t>(1 + 200 * i), kBlock));
  write_file(dir.file("x.grd"), input);
  std::vector<std::string> args = {"-1", dir.file("x.grd"), "out.grf"};
  // Traced to count what it reads; LeakSanitizer cannot run traced.
  Spawned run = spawn_tool(
      dir.file("disk"), args,
      SpawnOptions{.unprivileged = false, .measure = true, .env = {"ASAN_OPTIONS=detect_leaks=0"}});
  if (run.status == 125) GTEST_SKIP() << "cannot trace the tool here to count what it reads";
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string error =
      "Error while writing diffweld.tmp: " + std::string(std::strerror(ENOSPC)) + "\n";
  ASSERT_NE(run.out.find(error), std::string::npos) << run.out;
  EXPECT_EQ(count_of(run.out, "Generated from"), 1u) << "a second block was read";
  EXPECT_TRUE(snapshot_of(dir.path / "disk").empty());
  ASSERT_GT(run.read_bytes, 0) << "the bytes read could not be counted";
  std::printf("read %lld bytes of %zu before stopping\n", run.read_bytes, input.size());
  // The first block, and what was read on ahead of it.
  EXPECT_LT(run.read_bytes, static_cast<long long>(2 * kBlock));
#endif
}

// wine, unlike Windows, may not know a finished process's peak working set.
#ifdef _WIN32
constexpr bool kPeakMayBeUnknown = true;
#else
constexpr bool kPeakMayBeUnknown = false;
#endif

// A tool started under an emulator (a build for another processor) peaks
// with the emulator's memory.
#if DIFFWELD_EMULATED
#define SKIP_WHEN_EMULATED() GTEST_SKIP() << "the peak memory is the emulator's"
constexpr bool kEmulated = true;
#else
#define SKIP_WHEN_EMULATED() (void)0
constexpr bool kEmulated = false;
#endif

// Measured runs: freed memory must be free again for the figures to mean
// anything under AddressSanitizer, whose leak check cannot run traced.
const SpawnOptions kMeasured{.measure = true,
                             .env = {"ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0"}};

// A block that declares 65535 sprites but holds two must fail cleanly
// without the tool growing beyond what a small valid run needs.
TEST(FaultMemory, DeclaredCountIsNotTrusted) {
  SKIP_WHEN_EMULATED();
  ScratchDir dir;
  Bytes honest = grd_block("big", {{1, pseudo_record({1})}, {2, pseudo_record({2})}});
  Bytes lying = grd_block("big", {{1, pseudo_record({1})}, {2, pseudo_record({2})}}, 1, 65535);
  write_file(dir.file("honest.grd"), honest);
  write_file(dir.file("lying.grd"), lying);
  Spawned small = spawn_tool(dir.path.string(), {"honest.grd"}, kMeasured);
  if (small.status == 125) GTEST_SKIP() << "cannot trace the tool here to read its peak memory";
  if (kPeakMayBeUnknown && small.peak_kib <= 0)
    GTEST_SKIP() << "the peak memory of a finished process is not known here";
  Spawned run = spawn_tool(dir.path.string(), {"lying.grd"}, kMeasured);
  EXPECT_EQ(small.status, 1) << small.out;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Rejected block 0 of lying.grd, sprite 2: the input ends inside the "
                         "sprite's number\n"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(fs::exists(dir.path / "lying.grf"));
  ASSERT_GT(small.peak_kib, 0) << "the peak memory could not be read";
  std::printf("peak memory: %ld KiB for a valid 2-sprite block, %ld KiB for one declaring 65535\n",
              small.peak_kib, run.peak_kib);
  // 65535 zero-filled entries alone would be 2.5 MiB; the block's own bytes
  // are a few dozen.
  EXPECT_LT(run.peak_kib, small.peak_kib + 1024);
}

// Blocks are released one by one: a file of many large blocks peaks near
// one block, not near the whole file.
TEST(FaultMemory, ManyLargeBlocksPeakNearTheLargest) {
  SKIP_WHEN_EMULATED();
#if DIFFWELD_TSAN
  // ThreadSanitizer keeps shadow memory for all the tool ever touched, so
  // peaks mean nothing there; the other builds measure them.
  GTEST_SKIP() << "peak memory is not the tool's own under ThreadSanitizer";
#endif
  ScratchDir dir;
  const size_t block_bytes = 4 << 20;
  {
    Bytes many;
    for (int i = 0; i < 8; ++i)
      append(&many, large_block(static_cast<uint16_t>(1 + 100 * i), block_bytes));
    write_file(dir.file("many.grd"), many);
    write_file(dir.file("one.grd"), large_block(1, block_bytes));
  }
  for (const char* mode : {"-s", "-1"}) {
    SCOPED_TRACE(mode);
    Spawned single = spawn_tool(dir.path.string(), {mode, "one.grd"}, kMeasured);
    if (single.status == 125) GTEST_SKIP() << "cannot trace the tool here to read its peak memory";
    if (kPeakMayBeUnknown && single.peak_kib <= 0)
      GTEST_SKIP() << "the peak memory of a finished process is not known here";
    Spawned eight = spawn_tool(dir.path.string(), {mode, "many.grd"}, kMeasured);
    EXPECT_EQ(single.status, 1) << single.out;
    EXPECT_EQ(eight.status, 1) << eight.out;
    ASSERT_GT(single.peak_kib, 0) << "the peak memory could not be read";
    std::printf("peak memory (%s): %ld KiB for one 4 MiB block, %ld KiB for eight\n", mode,
                single.peak_kib, eight.peak_kib);
    EXPECT_LT(eight.peak_kib, single.peak_kib + static_cast<long>(block_bytes / 1024));
  }
}

// A block is never held whole: one of 96 MiB, far beyond anything the tool
// keeps at once, costs in every mode about what a tiny block costs, and
// under 16 MiB in all (where the build's own memory is the tool's).
// Under ThreadSanitizer (or an emulator) the peaks mean nothing, but the
// conversions, of an input many times the buffers in every mode, are
// watched for races (or run on the other processor).
TEST(FaultMemory, BlockFarLargerThanTheWindowStaysSmall) {
#if DIFFWELD_TSAN
  constexpr bool kPeaksMeanSomething = false;
#else
  constexpr bool kPeaksMeanSomething = !kEmulated;
#endif
  ScratchDir dir;
  write_file(dir.file("big.grd"), large_block(1, 96 << 20));
  write_file(dir.file("tiny.grd"), large_block(1, 1));
  for (std::string mode : {"-s", "-1", "per block"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> tiny_args = {"tiny.grd"}, big_args = {"big.grd"};
    if (mode[0] == '-') {
      tiny_args.insert(tiny_args.begin(), mode);
      big_args.insert(big_args.begin(), mode);
    }
    Spawned tiny = spawn_tool(dir.path.string(), tiny_args, kMeasured);
    if (tiny.status == 125) GTEST_SKIP() << "cannot trace the tool here to read its peak memory";
    if (kPeakMayBeUnknown && tiny.peak_kib <= 0)
      GTEST_SKIP() << "the peak memory of a finished process is not known here";
    Spawned big = spawn_tool(dir.path.string(), big_args, kMeasured);
    EXPECT_EQ(big.status, 1) << big.out;
    fs::remove(dir.path / "big.grf");
    fs::remove(dir.path / "tiny.grf");
    if (!kPeaksMeanSomething) continue;
    std::printf("peak memory (%s): %ld KiB for a tiny block, %ld KiB for one of 96 MiB\n",
                mode.c_str(), tiny.peak_kib, big.peak_kib);
    EXPECT_LT(big.peak_kib, tiny.peak_kib + 12 * 1024);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(big.peak_kib, 16 * 1024);
#endif
  }
}

}  // namespace
