#include "common/os.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/grd_builder.h"
#include "support/run_tool.h"

using namespace grdtest;
namespace fs = std::filesystem;

namespace {

Bytes read_through_os(const std::string& path) {
  os::File file = os::open_for_reading(path.c_str());
  Bytes bytes;
  if (!file.is_open()) return bytes;
  uint8_t buffer[7];  // small, so that reads end in the middle of CR LF
  for (int64_t got; (got = os::read_some(file, buffer, sizeof buffer)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + got);
  return bytes;
}

// Every byte comes back as written: no text mode turning CR LF into LF or
// ending the file at a 0x1A (the shipped sample has one at offset 75).
TEST(OsFiles, BytesPassUnchanged) {
  ScratchDir dir;
  Bytes bytes = {'a', '\r', '\n', 0x1A, 0, '\n', '\r', 0x1A, 0xFF, '\r'};
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
  {
    os::File out = os::create_for_writing(dir.file("x").c_str());
    ASSERT_TRUE(out.is_open());
    ASSERT_TRUE(os::write_all(out, bytes.data(), bytes.size()));
    ASSERT_TRUE(os::sync(out));
    ASSERT_TRUE(out.close());
  }
  EXPECT_EQ(read_file(dir.file("x")), bytes);
  EXPECT_EQ(read_through_os(dir.file("x")), bytes);

  os::File in = os::open_for_reading(dir.file("x").c_str());
  uint8_t at[3];
  ASSERT_TRUE(os::seek(in, 3));
  ASSERT_EQ(os::read_some(in, at, 3), 3);
  EXPECT_EQ(Bytes(at, at + 3), (Bytes{0x1A, 0, '\n'}));
}

// Directories and missing files are refused with the reason Linux gives.
TEST(OsFiles, RefusalsSayWhy) {
  ScratchDir dir;
  fs::create_directory(dir.path / "d");
  errno = 0;
  EXPECT_FALSE(os::open_for_reading(dir.file("d").c_str()).is_open());
  EXPECT_EQ(errno, EISDIR);
  errno = 0;
  EXPECT_FALSE(os::create_for_writing(dir.file("d").c_str()).is_open());
  EXPECT_EQ(errno, EISDIR);
  errno = 0;
  EXPECT_FALSE(os::remove_file(dir.file("d").c_str()));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(fs::is_directory(dir.path / "d"));
  errno = 0;
  EXPECT_FALSE(os::open_for_reading(dir.file("missing").c_str()).is_open());
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_FALSE(os::remove_file(dir.file("missing").c_str()));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_STREQ(os::error_text(EISDIR), "Is a directory");
  EXPECT_STREQ(os::error_text(EXDEV), "Invalid cross-device link");
}

// One file under two names is the same file; two files with equal bytes
// are not, and neither is a name that does not exist.
TEST(OsFiles, SameFileByIdentity) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.file("a"), {1, 2, 3}));
  ASSERT_TRUE(write_file(dir.file("b"), {1, 2, 3}));
  fs::create_hard_link(dir.path / "a", dir.path / "link");
  EXPECT_TRUE(os::same_file(dir.file("a").c_str(), dir.file("a").c_str()));
  EXPECT_TRUE(os::same_file(dir.file("a").c_str(), dir.file("link").c_str()));
  EXPECT_FALSE(os::same_file(dir.file("a").c_str(), dir.file("b").c_str()));
  EXPECT_FALSE(os::same_file(dir.file("a").c_str(), dir.file("missing").c_str()));
}

TEST(OsFiles, RenamingReplacesOnlyWhenAsked) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.file("new"), {'n'}));
  ASSERT_TRUE(write_file(dir.file("old"), {'o'}));
  errno = 0;
  EXPECT_FALSE(os::rename_no_replace(dir.file("new").c_str(), dir.file("old").c_str()));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_file(dir.file("old")), Bytes{'o'});
  EXPECT_TRUE(os::rename_replacing(dir.file("new").c_str(), dir.file("old").c_str()));
  EXPECT_EQ(read_file(dir.file("old")), Bytes{'n'});
  EXPECT_FALSE(fs::exists(dir.path / "new"));
}

#ifdef _WIN32
// Holds a file open without letting anyone rename, replace or delete it, as
// a virus scanner may do for a moment after a file is written.
struct Held {
  HANDLE handle;
  explicit Held(const std::string& path)
      : handle(CreateFileW(utf8_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr)) {}
  ~Held() { release(); }
  void release() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(handle, INVALID_HANDLE_VALUE));
  }
};

TEST(OsFiles, RenameWaitsForABriefHold) {
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replacing" : "not replacing");
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir.file("new"), {'n'}));
    if (replace) {
      ASSERT_TRUE(write_file(dir.file("old"), {'o'}));
    }
    Held held(dir.file(replace ? "old" : "new"));
    ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      held.release();
    });
    bool renamed = replace
                       ? os::rename_replacing(dir.file("new").c_str(), dir.file("old").c_str())
                       : os::rename_no_replace(dir.file("new").c_str(), dir.file("old").c_str());
    releaser.join();
    EXPECT_TRUE(renamed) << os::error_text(errno);
    EXPECT_EQ(read_file(dir.file("old")), Bytes{'n'});
  }
}

// A hold that outlasts the retries is reported, and both files stay.
TEST(OsFiles, RenameGivesUpOnALongHold) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.file("new"), {'n'}));
  ASSERT_TRUE(write_file(dir.file("old"), {'o'}));
  Held held(dir.file("old"));
  errno = 0;
  EXPECT_FALSE(os::rename_replacing(dir.file("new").c_str(), dir.file("old").c_str()));
  EXPECT_EQ(errno, EACCES);
  held.release();
  EXPECT_EQ(read_file(dir.file("old")), Bytes{'o'});
  EXPECT_EQ(read_file(dir.file("new")), Bytes{'n'});
}

// Windows keeps a read-only file from being replaced, -f or not.
TEST(OsFiles, ReadOnlyTargetIsKept) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.file("new"), {'n'}));
  ASSERT_TRUE(write_file(dir.file("old"), {'o'}));
  ASSERT_TRUE(SetFileAttributesW(utf8_path(dir.file("old")).c_str(), FILE_ATTRIBUTE_READONLY));
  errno = 0;
  EXPECT_FALSE(os::rename_replacing(dir.file("new").c_str(), dir.file("old").c_str()));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(read_file(dir.file("old")), Bytes{'o'});
  SetFileAttributesW(utf8_path(dir.file("old")).c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

}  // namespace
