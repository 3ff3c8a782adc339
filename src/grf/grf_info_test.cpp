/*
 * Checks the two GRF record readers against byte sequences built in memory, with no file involved.
 * Small builders produce nodes, texts and length-prefixed values, which nest by passing one
 * builder's bytes as the body of another. The zero that ends a container is not added by them, so
 * each test appends it, or omits it to form a cut record. Results are read from a GrfFacts that
 * the readers fill in and add to across calls.
 */
#include "grf/grf_info.h"

#include <gtest/gtest.h>

#include "support/grd_builder.h"

using namespace grdtest;

namespace {

GrfFacts identity_of(const Bytes& data) {
  GrfFacts f;
  read_identity(data.data(), data.size(), 2, &f);
  return f;
}

TEST(GrfInfo, IdentityRecord) {
  // Action byte, version 8, four GRFID bytes, then two zero-ended texts.
  GrfFacts f = identity_of({0x08, 0x08, 'A', 'B', 1, 2, 'N', 'a', 0, 'D', 0});
  EXPECT_TRUE(f.has_identity);
  EXPECT_EQ(f.identity_sprite, 2u);
  EXPECT_EQ(f.grf_version, 8);
  EXPECT_EQ(f.grfid, (std::array<uint8_t, 4>{'A', 'B', 1, 2}));
  EXPECT_EQ(f.name, "Na");
  EXPECT_EQ(f.description, "D");
  EXPECT_EQ(f.identity_fault, InfoFault::kNone);

  // The description may be left out; a text without its zero byte is cut,
  // and kept as far as it goes.
  EXPECT_EQ(identity_of({0x08, 0x07, 'A', 'B', 1, 2, 'N', 0}).identity_fault, InfoFault::kNone);
  // The name is stored before its missing zero is noticed, but the reader returns before copying
  // the version and GRFID, so those keep their defaults.
  GrfFacts cut = identity_of({0x08, 0x07, 'A', 'B', 1, 2, 'N', 'a'});
  EXPECT_EQ(cut.identity_fault, InfoFault::kCutShort);
  EXPECT_EQ(cut.name, "Na");
  EXPECT_EQ(identity_of({0x08, 0x07, 'A'}).identity_fault, InfoFault::kCutShort);

  // The first counts; the game refuses a file with a second.
  Bytes second = {0x08, 0x08, 'X', 'Y', 'Z', 'W', 'M', 0};
  // Reuses the filled f on purpose: the record count rises before the early return, while every
  // other field keeps its first value.
  read_identity(second.data(), second.size(), 9, &f);
  EXPECT_EQ(f.identity_records, 2u);
  EXPECT_EQ(f.name, "Na");
}

// Byte by byte: GCC 12 warns of an inserting copy into a vector made just before.
Bytes node(char type, const char (&id)[5], const Bytes& body) {
  Bytes n = {static_cast<uint8_t>(type)};
  for (int i = 0; i < 4; ++i) n.push_back(static_cast<uint8_t>(id[i]));
  for (uint8_t b : body) n.push_back(b);
  return n;
}
Bytes text(uint8_t language, const std::string& t) {
  Bytes b = {language};
  for (char c : t) b.push_back(static_cast<uint8_t>(c));
  b.push_back(0);
  return b;
}
// The length goes in front as two bytes, low byte first, so {7, 0, 0, 0} becomes 4, 0, 7, 0, 0, 0.
// Data must stay below 65536 bytes or the length wraps.
Bytes binary(const Bytes& data) {
  Bytes b = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)};
  for (uint8_t d : data) b.push_back(d);
  return b;
}

TEST(GrfInfo, StaticInfoRecord) {
  // INFO with texts in two languages (the later of one language wins), a
  // URL, the palette, blitter, versions and parameter count, and a PARA
  // container whose own NAME is no name of the file.
  Bytes info = cat({node('T', "NAME", text(0x7F, "Old")),
                    node('T', "NAME", text(0x7F, "Rails")),
                    node('T', "NAME", text(0x02, "Schienen")),
                    node('T', "DESC", text(0x7F, "d")),
                    node('T', "URL_", text(0x7F, "u")),
                    node('B', "PALS", binary({'W'})),
                    node('B', "BLTR", binary({'3'})),
                    node('B', "VRSN", binary({7, 0, 0, 0})),
                    node('B', "MINV", binary({2, 0, 0, 0})),
                    node('B', "NPAR", binary({3})),
                    node('C', "PARA", cat({node('T', "NAME", text(0x7F, "p")), {0}})),
                    {0}});
  Bytes record = cat({{0x14}, node('C', "INFO", info), {0}});
  GrfFacts f;
  read_static_info(record.data(), record.size(), &f);
  EXPECT_EQ(f.info_fault, InfoFault::kNone);
  EXPECT_TRUE(f.has_info);
  ASSERT_EQ(f.names.size(), 2u);
  // "Rails" took the place of "Old" at index 0. PARA's "p" has the same language, so it would show
  // up here if nested names were kept.
  EXPECT_EQ(f.names[0].text, "Rails");
  EXPECT_EQ(f.names[1].language, 0x02);
  EXPECT_EQ(f.names[1].text, "Schienen");
  ASSERT_EQ(f.descriptions.size(), 1u);
  ASSERT_EQ(f.urls.size(), 1u);
  EXPECT_EQ(f.palette, 'W');
  EXPECT_EQ(f.blitter, '3');
  EXPECT_TRUE(f.has_version);
  EXPECT_EQ(f.version, 7u);
  EXPECT_EQ(f.min_version, 2u);
  EXPECT_EQ(f.parameter_count, 3);

  struct Case {
    Bytes record;
    InfoFault fault;
    char palette;
    const char* what;
  };
  // In the cut value, a length of 5 meets one remaining byte. In the last case the read entered
  // for EEEE's contents is at depth 5, above the limit of 4, so it stops before FFFF is looked at.
  const Case cases[] = {
      {cat({{0x14}, node('C', "INFO", cat({node('B', "PALS", binary({'D'})), {0}})), {0}}),
       InfoFault::kNone, 'D', "the tool's own palette record"},
      {cat({{0x14}, node('C', "INFO", cat({node('B', "PALS", binary({'D', 'W'})), {0}})), {0}}),
       InfoFault::kNone, 0, "a palette of two bytes"},
      {cat({{0x14}, node('B', "PALS", binary({'W'})), {0}}), InfoFault::kNone, 0,
       "a palette outside INFO"},
      {cat({{0x14}, node('C', "INFO", cat({node('B', "PALS", {5, 0, 'W'})}))}),
       InfoFault::kCutShort, 0, "a value cut"},
      {cat({{0x14}, node('X', "INFO", {})}), InfoFault::kUnknownNode, 0, "a node of type X"},
      {cat({{0x14},
            node('C', "AAAA",
                 node('C', "BBBB",
                      node('C', "CCCC",
                           node('C', "DDDD", node('C', "EEEE", node('C', "FFFF", {}))))))}),
       InfoFault::kTooDeep, 0, "containers six deep"},
  };
  for (const Case& c : cases) {
    // Fresh facts for each case, since a successful read does not reset an earlier fault or
    // palette.
    GrfFacts g;
    read_static_info(c.record.data(), c.record.size(), &g);
    EXPECT_EQ(g.info_fault, c.fault) << c.what;
    EXPECT_EQ(g.palette, c.palette) << c.what;
  }
}

}  // namespace
