#include "cli/typed_grfid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_report.h"

namespace {

// The GRFID -g writes for the same three texts.
std::string grfid_of_g(const std::string& initials, const std::string& first,
                       const std::string& second) {
  std::vector<const char*> argv = {"diffweld",    "-g",           initials.c_str(),
                                   first.c_str(), second.c_str(), "x.grd"};
  RunSettings settings;
  testing::internal::CaptureStdout();
  parse_command_line(static_cast<int>(argv.size()), argv.data(), &settings);
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
  return hex_grfid(settings.identity.grfid);
}

// What the page takes is -g's bytes for the very texts; what it turns back
// -g would have read as another number than the player likely meant (or as
// nothing), and the answer says which field and why.
TEST(TypedGrfid, TakesWhatGReadsAlikeAndTurnsBackLikelyMistypes) {
  struct Case {
    const char* initials;
    const char* first;
    const char* second;
    const char* grfid;  // when taken
    int field;          // else the field to mend
    const char* why;    // and a part of the words
    const char* json;   // and what of it the page reads, after the field
  };
  const Case cases[] = {
      {"DW", "1", "2", "44570102", -1, "", ""},
      {"AB", "0x1F", "255", "41421FFF", -1, "", ""},
      {"AB", " 0X0a ", "0", "41420A00", -1, "", ""},
      {"AB", "0x00ff", "000", nullptr, 2,
       "000 starts with 0, which the console version reads as "
       "an octal number (0)",
       R"("reason":"octal","text":"000","octal":0,)"},
      {"AB", "0x0100", "1", nullptr, 1, "0x0100 is more than 255",
       R"("reason":"over_255","text":"0x0100",)"},
      {"AB", "010", "1", nullptr, 1,
       "010 starts with 0, which the console version reads as an "
       "octal number (8): type it without the leading 0.",
       R"("reason":"octal","text":"010","octal":8,)"},
      {"AB", "1", "ABCD", nullptr, 2, "ABCD is not a number: Enter a number from 0 to 255",
       R"("reason":"not_number","text":"ABCD",)"},
      {"AB", "12ab", "1", nullptr, 1, "12ab is not a number",
       R"("reason":"not_number","text":"12ab",)"},
      {"AB", "300", "1", nullptr, 1, "300 is more than 255",
       R"("reason":"over_255","text":"300",)"},
      {"AB", "65537", "1", nullptr, 1, "65537 is more than 255",
       R"("reason":"over_255","text":"65537",)"},
      {"AB", "1", "-1", nullptr, 2, "-1 has a sign", R"("reason":"sign","text":"-1",)"},
      {"AB", "", "1", nullptr, 1, "Enter a number from 0 to 255 (or hex such as 0x1F).",
       R"("reason":"range","text":"",)"},
      {"AB", "0x", "1", nullptr, 1, "0x is not a number", R"("reason":"not_number","text":"0x",)"},
      {"A", "1", "2", nullptr, 0, "Enter two letters or digits", R"("reason":"initials",)"},
      {"ABC", "1", "2", nullptr, 0, "two letters", R"("reason":"initials",)"},
      {"\xC3\xA9", "1", "2", nullptr, 0, "two letters", R"("reason":"initials",)"},
      {"A ", "1", "2", nullptr, 0, "two letters", R"("reason":"initials",)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.initials) + "|" + c.first + "|" + c.second);
    TypedGrfid typed = read_typed_grfid(c.initials, c.first, c.second);
    ASSERT_EQ(typed.ok, c.grfid != nullptr) << typed.why;
    if (typed.ok) {
      EXPECT_EQ(hex_grfid(typed.grfid), c.grfid);
      EXPECT_EQ(hex_grfid(typed.grfid), grfid_of_g(c.initials, c.first, c.second));
      EXPECT_EQ(typed_grfid_json(typed),
                std::string("{\"ok\":true,\"grfid\":\"") + c.grfid + "\"}");
    } else {
      EXPECT_EQ(typed.field, c.field);
      EXPECT_NE(typed.why.find(c.why), std::string::npos) << typed.why;
      // The reason as a code and the text typed: the page says it in its
      // own words from these, never from `why`.
      EXPECT_EQ(typed_grfid_json(typed).rfind("{\"ok\":false,\"field\":" + std::to_string(c.field) +
                                                  "," + c.json + "\"why\":\"",
                                              0),
                0u)
          << typed_grfid_json(typed);
    }
  }
}

}  // namespace
