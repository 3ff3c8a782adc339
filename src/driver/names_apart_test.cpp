/*
 * Checks the names given to sets of clashing claims against a table of expected files. Each set is
 * run as listed and then reversed, and every input must get the same files both times. A last pair
 * checks what the input that gives way is told about the clash.
 */
#include "driver/names_apart.h"

#include <gtest/gtest.h>

namespace {

using Files = std::vector<std::string>;

// Whatever order they come in, the input whose name sorts first keeps its
// names; another takes its extension, then numbers; the same input twice
// and an input that writes nothing take nothing from another.
TEST(NamesApart, NoTwoInputsWriteOneFileWhateverTheirOrder) {
  struct Case {
    const char* what;
    std::vector<NameClaim> claims;
    std::vector<Files> files;
  };
  // In the second case set1.grd goes first, since '.' sorts before '1', and its ending "1" takes
  // set11.grf before set11.grd is looked at.
  const Case cases[] = {
      {"one name, two extensions",
       {{"dir/arctic.grd", {"", "-windows"}}, {"dir/arctic.exe", {"", "-windows"}}},
       {{"dir/arctic_grd.grf", "dir/arctic_grd-windows.grf"},
        {"dir/arctic.grf", "dir/arctic-windows.grf"}}},
      {"a part's name is another's first (set1 part 2 and set11)",
       {{"set11.grd", {""}}, {"set1.grd", {"", "1"}}},
       {{"set11_grd.grf"}, {"set1.grf", "set11.grf"}}},
      {"the extension's name held too, and no extension",
       {{"b_grd", {""}}, {"b.grd", {""}}, {"b.exe", {""}}},
       {{"b_grd_2.grf"}, {"b_grd.grf"}, {"b.grf"}}},
      {"the same input twice, and one that writes nothing",
       {{"x.grd", {""}}, {"./x.grd", {""}}, {"x.exe", {}}},
       {{"x.grf"}, {"./x.grf"}, {}}},
      {"folders of their own", {{"a/x.grd", {""}}, {"b/x.grd", {""}}}, {{"a/x.grf"}, {"b/x.grf"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool reversed : {false, true}) {
      std::vector<NameClaim> claims = c.claims;
      if (reversed) std::reverse(claims.begin(), claims.end());
      std::vector<ClaimedNames> names = keep_names_apart(claims);
      for (size_t i = 0; i < claims.size(); ++i) {
        // The expected files stay in listed order: with three claims reversed, claim 0 is the
        // listed claim 2.
        size_t original = reversed ? claims.size() - 1 - i : i;
        EXPECT_EQ(names[i].files, c.files[original]) << claims[i].input;
      }
    }
  }
  // p.exe sorts before p.grd, so the claim listed first is the one that loses p.grf.
  std::vector<ClaimedNames> names = keep_names_apart({{"p.grd", {""}}, {"p.exe", {""}}});
  EXPECT_EQ(names[0].taken, "p.grf");
  EXPECT_EQ(names[0].holder, "p.exe");
  EXPECT_TRUE(names[1].taken.empty());
}

}  // namespace
