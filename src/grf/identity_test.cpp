#include "grf/identity.h"

#include <gtest/gtest.h>

#include "grf/layout.h"
#include "support/grd_builder.h"
#include "support/recording_report.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

std::string repeated(std::string_view part, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += part;
  return s;
}

// The size the check counts is the size the writer writes, whatever the
// texts, their UTF-8 mark included: both take the record from one place.
// 21842 euro signs (65526 bytes) and no description fit only without it.
TEST(GrfIdentity, TheCheckedSizeIsTheWrittenSize) {
  const std::string names[] = {"", "n", std::string(300, 'n'), "\xC3\x9C",
                               repeated("\xE2\x82\xAC", 21842)};
  for (const std::string& name : names) {
    for (size_t description : {0, 19, 70000}) {
      GrfIdentity identity{
          .grfid = {1, 2, 3, 4}, .name = name, .description = std::string(description, 'd')};
      ScratchDir dir;
      std::string path = dir.file("out.grf");
      OutputFile out;
      ASSERT_TRUE(out.open(path.c_str()));
      write_grf_header(&out, 0, 0, identity);
      bool written = out.close(false);
      EXPECT_EQ(written, identity_fits(identity)) << name.size() << " " << description;
      if (written) {
        // The count record (7 bytes), then the identity record's size field,
        // info byte and payload.
        EXPECT_EQ(read_file(path).size(), 7 + 3 + identity_payload_size(identity));
      }
    }
  }
}

// The game reads a text as TTD's 8-bit characters unless it starts with
// C3 9E: only well-formed UTF-8 beyond ASCII gets the mark.
TEST(GrfIdentity, GameTextMarksUtf8BeyondAscii) {
  const std::string mark = "\xC3\x9E";
  const std::string uber = std::string("\xC3\x9C") + "berlandleitungen";  // Überlandleitungen
  struct Case {
    const char* what;
    std::string text;
    bool marked;
  } cases[] = {
      {"empty", "", false},
      {"ASCII", "Plain name 1.0 (c) ~", false},
      {"a letter beyond ASCII first", uber, true},
      {"letters beyond ASCII inside", "Z\xC3\xBCrich \xC3\x86r\xC3\xB8", true},
      {"three-byte form", "5 \xE2\x82\xAC", true},
      {"four-byte form", "\xF0\x9F\x9A\x82", true},
      {"the highest code point", "\xF4\x8F\xBF\xBF", true},
      {"marked already", mark + uber, false},
      {"the mark alone", "\xC3\x9E", false},
      {"Latin-1, a lone DC", std::string("\xDC") + "berlandleitungen", false},
      {"Latin-1 at the end", "Caf\xE9", false},
      {"UTF-8, then a Latin-1 byte", uber + " \xDC", false},
      {"a lone continuation byte", "a\x80", false},
      {"two-byte overlong", "\xC0\xAF", false},
      {"C1 overlong", "\xC1\xBF", false},
      {"three-byte overlong", "\xE0\x80\xAF", false},
      {"four-byte overlong", "\xF0\x80\x80\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"F5 lead", "\xF5\x80\x80\x80", false},
      {"two-byte form cut short", "ab\xC3", false},
      {"three-byte form cut short", "\xE2\x82", false},
      {"three-byte form, ASCII for its last byte", "\xE2\x82z", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(game_text(c.text), c.marked ? mark + c.text : c.text) << c.what;
}

TEST(GrfIdentity, InitialsAndBlockIndex) {
  struct Case {
    std::string_view initials;
    int block;
    std::array<uint8_t, 4> grfid;
  } cases[] = {
      {"AB", 0, {'A', 'B', 0x2C, 0x10}},
      {"ABC", 1, {'A', 'B', 0x2C, 0x11}},
      {"X", 0, {'X', 0x00, 0x2C, 0x10}},
      {"", 0xF0, {0x00, 0x00, 0x2C, 0x00}},
  };
  for (const Case& c : cases) {
    GrfIdentity identity;
    identity.grfid = {0xFF, 0xFF, 0x2C, 0x10};
    set_initials(&identity, c.initials);
    EXPECT_EQ(block_grfid(identity, c.block), c.grfid) << c.initials;
  }
}

}  // namespace
