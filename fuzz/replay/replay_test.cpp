// Feeds each file under fuzz/regressions/TARGET to that target's body: every
// input that once broke something (and a spread of the corpus) stays fixed.
#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "entries.h"

namespace {

namespace fs = std::filesystem;

// The parameter of one test: target is both the directory name and the key by which run_entry
// picks the body.
struct Regression {
  std::string target;
  fs::path file;
};

std::vector<Regression> all_regressions() {
  std::vector<Regression> found;
  std::error_code ec;
  // A missing directory only sets ec and adds nothing. A name added here also needs its line in
  // run_entry, or its files pass without being run.
  for (const char* target : {"reader", "command_line", "whole_run", "grf_view"}) {
    fs::path dir = fs::path(DIFFWELD_FUZZ_REGRESSIONS) / target;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
      if (e.is_regular_file()) found.push_back({target, e.path()});
  }
  // Directory order is unspecified; sorting keeps the order of the tests steady.
  std::sort(found.begin(), found.end(),
            [](const Regression& a, const Regression& b) { return a.file < b.file; });
  return found;
}

std::string run_entry(const Regression& r) {
  std::ifstream f(r.file, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const uint8_t* data = bytes.empty() ? nullptr : bytes.data();
  // The tool's narration would bury the test report; stdout goes nowhere meanwhile.
  std::fflush(stdout);
  // Keeps the real stdout so that it can be put back after the call.
  int saved = dup(1);
#ifdef _WIN32
  int null_fd = open("NUL", O_WRONLY);
#else
  int null_fd = open("/dev/null", O_WRONLY);
#endif
  dup2(null_fd, 1);
  close(null_fd);
  std::string fault;
  if (r.target == "reader") fault = fuzz::reader_input(data, bytes.size());
  if (r.target == "command_line") fault = fuzz::command_line_input(data, bytes.size());
  if (r.target == "whole_run") fault = fuzz::whole_run_input(data, bytes.size());
  if (r.target == "grf_view") fault = fuzz::grf_view_input(data, bytes.size());
  // Must come before stdout is restored, or text still buffered would land in the test report.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return fault;
}

class FuzzRegression : public testing::TestWithParam<Regression> {};

TEST_P(FuzzRegression, HandledSoundly) {
  EXPECT_EQ(run_entry(GetParam()), "") << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegression, testing::ValuesIn(all_regressions()),
                         [](const testing::TestParamInfo<Regression>& info) {
                           // Test names may hold only letters, digits and underscores, so "seed-1"
                           // under reader becomes "reader_seed_1". They must also be unique: "a-b"
                           // and "a.b" under one target would clash.
                           std::string name =
                               info.param.target + "_" + info.param.file.filename().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Without any regression file the suite would pass vacuously.
TEST(FuzzRegressions, ArePresent) {
  EXPECT_FALSE(all_regressions().empty());
}

}  // namespace
