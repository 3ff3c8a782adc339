// The viewer's index and decoder against grfcodec, a decoder nobody here
// wrote: every OpenGFX file (container 2) is listed by grfcodec, and each of
// its sprites must be what the index says, in number, kind, size, offsets,
// zoom and depth, and each 8-bit picture the pixels grfcodec draws on its
// sheets. OpenGFX has no 32 bpp sprite, so grfcodec encodes some from
// pictures made here, and they must decode to those pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <map>
#include <sstream>

#include "grf/grf_file.h"
#include "realdata/pcx.h"
#include "realdata/png.h"
#include "realdata/process.h"
#include "support/grd_builder.h"

using namespace realdata;
using grdtest::Bytes;

namespace {

const fs::path kOpenGfx = REALDATA_OPENGFX_DIR;
const fs::path kWork = REALDATA_VIEW_WORK_DIR;

const std::array<const char*, 6> kOpenGfxFiles = {"ogfx1_base.grf",  "ogfxc_arctic.grf",
                                                  "ogfxe_extra.grf", "ogfxh_tropical.grf",
                                                  "ogfxi_logos.grf", "ogfxt_toyland.grf"};

std::string grfcodec() {
  static const std::string path = find_program("grfcodec");
  return path;
}

std::string missing() {
  std::string m;
  if (grfcodec().empty()) m += " grfcodec (package grfcodec)";
  for (const char* f : kOpenGfxFiles)
    if (!fs::exists(kOpenGfx / f))
      m += " " + (kOpenGfx / f).string() + " (package openttd-opengfx)";
  return m;
}

// As the other real-data checks: a skip, unless CI or
// DIFFWELD_REALDATA_REQUIRED=1 say the packages are installed.
#define REQUIRE_VIEWER_PACKAGES()                                                          \
  do {                                                                                     \
    std::string m = missing();                                                             \
    if (!m.empty()) {                                                                      \
      const char* ci = std::getenv("CI");                                                  \
      const char* required = std::getenv("DIFFWELD_REALDATA_REQUIRED");                    \
      if ((ci && std::string(ci) == "true") || (required && std::string(required) == "1")) \
        FAIL() << "missing:" << m;                                                         \
      GTEST_SKIP() << "the viewer's checks need Debian's grfcodec and openttd-opengfx; "   \
                      "missing:"                                                           \
                   << m;                                                                   \
    }                                                                                      \
  } while (0)

// A file read the way the page reads one: slices through pread, each
// counted, so that a check can see that the index reads in windows and
// each byte once.
struct FileSource {
  int fd = -1;
  uint64_t reads = 0, bytes = 0, largest = 0;
  GrfSource source;

  explicit FileSource(const fs::path& path) {
    fd = ::open(path.c_str(), O_RDONLY);
    source.size = fd >= 0 ? fs::file_size(path) : 0;
    source.read = [this](uint64_t offset, uint8_t* dst, size_t n) {
      ++reads;
      bytes += n;
      largest = std::max<uint64_t>(largest, n);
      return ::pread(fd, dst, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
    };
  }
  ~FileSource() {
    if (fd >= 0) ::close(fd);
  }
};

// One picture of a grfcodec listing: a line of a sprite, and the mask line
// that follows a 32 bpp one.
struct ListedPicture {
  std::string sheet, depth;
  long x = 0, y = 0, width = 0, height = 0, x_offset = 0, y_offset = 0;
  std::string zoom, flags;  // flags as listed, in their order
  std::string mask_sheet;
  long mask_x = -1, mask_y = -1;
};

struct Listed {
  enum Kind { kPseudo, kInclude, kPicture } kind = kPseudo;
  size_t length = 0;    // a pseudo-sprite's
  int first_byte = -1;  // a pseudo-sprite's, when listed as hex
  std::vector<ListedPicture> pictures;
};

// grfcodec's .nfo: a line per sprite, numbered, and "|" lines for a
// picture's further zoom levels and depths; a pseudo-sprite's bytes go on
// lines that start with a tab.
std::vector<Listed> read_listing(const std::string& nfo) {
  std::vector<Listed> out;
  std::istringstream lines(nfo);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '\t' || line.rfind("//", 0) == 0) continue;
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first == "|") {
      if (out.empty() || out.back().kind != Listed::kPicture) continue;
      std::string depth;
      words >> depth;
      ListedPicture p;
      p.sheet = second;
      p.depth = depth;
      if (depth == "mask") {
        if (out.back().pictures.empty()) continue;
        ListedPicture& last = out.back().pictures.back();
        last.mask_sheet = second;
        words >> last.mask_x >> last.mask_y;
        continue;
      }
      words >> p.x >> p.y >> p.width >> p.height >> p.x_offset >> p.y_offset >> p.zoom;
      for (std::string f; words >> f;) p.flags += (p.flags.empty() ? "" : " ") + f;
      out.back().pictures.push_back(p);
      continue;
    }
    Listed l;
    if (second == "*") {
      words >> l.length;
      std::string byte;
      if (words >> byte && byte.size() == 2 && std::isxdigit(static_cast<unsigned char>(byte[0])) &&
          std::isxdigit(static_cast<unsigned char>(byte[1])))
        l.first_byte = std::stoi(byte, nullptr, 16);
    } else if (second == "**") {
      l.kind = Listed::kInclude;
    } else {
      l.kind = Listed::kPicture;
      ListedPicture p;
      p.sheet = second;
      words >> p.depth >> p.x >> p.y >> p.width >> p.height >> p.x_offset >> p.y_offset >> p.zoom;
      for (std::string f; words >> f;) p.flags += (p.flags.empty() ? "" : " ") + f;
      l.pictures.push_back(p);
    }
    out.push_back(l);
  }
  return out;
}

const char* zoom_name(uint8_t zoom) {
  static const char* const names[] = {"normal", "zi4", "zi2", "zo2", "zo4", "zo8"};
  return zoom <= kMostZoom ? names[zoom] : "?";
}

std::string flags_of(const GrfVariant& v) {
  std::string f;
  if (v.type & kTypeChunked) f = "chunked";
  if (v.type & kTypeNoCrop) f += f.empty() ? "nocrop" : " nocrop";
  return f;
}

// A sheet grfcodec drew pictures on: palette indices (PCX, or an 8-bit
// PNG) or RGBA (its .32.png sheets).
struct Sheet {
  size_t width = 0, height = 0, channels = 1;
  Bytes pixels;
};

Sheet read_sheet(const fs::path& path) {
  Sheet s;
  Bytes f = grdtest::read_file(path);
  if (path.extension() == ".pcx") {
    Pcx p = read_pcx(f);
    s.width = p.width;
    s.height = p.height;
    s.pixels = std::move(p.pixels);
  }
#if REALDATA_HAVE_ZLIB
  if (path.extension() == ".png") {
    PngPicture p = read_png(f);
    s.width = p.width;
    s.height = p.height;
    s.channels = static_cast<size_t>(p.channels);
    s.pixels = std::move(p.pixels);
  }
#endif
  return s;
}

// The rectangle of a sheet where grfcodec drew a picture; empty when it
// lies outside.
Bytes cut(const Sheet& sheet, long x, long y, long width, long height) {
  Bytes out;
  if (x < 0 || y < 0 || static_cast<size_t>(x + width) > sheet.width ||
      static_cast<size_t>(y + height) > sheet.height)
    return out;
  const size_t c = sheet.channels;
  for (long row = 0; row < height; ++row) {
    auto from = sheet.pixels.begin() + static_cast<long>(((y + row) * sheet.width + x) * c);
    out.insert(out.end(), from, from + width * static_cast<long>(c));
  }
  return out;
}

struct Compared {
  size_t sprites = 0, pictures = 0, pixels_compared = 0;
};

// Lists the file with grfcodec into `dir` (sheets of `format`, pcx or png)
// and holds the index to the listing, picture by picture, and every
// picture's pixels to the sheets: indices, masks, and with png RGBA.
void expect_listed_alike(const fs::path& grf, const fs::path& dir, const std::string& format,
                         Compared* compared) {
  SCOPED_TRACE(grf.filename().string());
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(grf, dir / grf.filename());
  Finished d = run_command(
      {{grfcodec(), "-d", "-o", format, grf.filename().string(), "sheets"}, dir, "", dir / "log"});
  ASSERT_EQ(d.status, 0) << d.output;
  std::vector<Listed> listed =
      read_listing(read_text(dir / "sheets" / (grf.stem().string() + ".nfo")));
  ASSERT_FALSE(listed.empty());

  FileSource file(grf);
  GrfIndex index = index_grf(file.source);
  ASSERT_EQ(index.fault, GrfFault::kNone) << "at " << index.fault_offset;
  EXPECT_EQ(index.container, 2);
  ASSERT_EQ(index.entries.size(), listed.size());
  // Read in windows, each byte once.
  EXPECT_LE(file.bytes, file.source.size);
  EXPECT_LE(file.largest, 256u << 10);

  std::map<std::string, Sheet> sheets;
  auto sheet = [&](const std::string& name) -> const Sheet& {
    if (!sheets.count(name)) sheets[name] = read_sheet(dir / name);
    return sheets[name];
  };
  for (const GrfEntry& e : index.entries) {
    const Listed& l = listed[e.number];
    SCOPED_TRACE("sprite " + std::to_string(e.number));
    if (e.kind == EntryKind::kPseudo || e.kind == EntryKind::kCount) {
      ASSERT_EQ(l.kind, Listed::kPseudo);
      EXPECT_EQ(e.length, l.length);
      if (l.first_byte >= 0) {
        EXPECT_EQ(e.action, l.first_byte);
      }
      continue;
    }
    if (e.kind == EntryKind::kSound) {
      EXPECT_EQ(l.kind, Listed::kInclude);
      continue;
    }
    ASSERT_EQ(e.kind, EntryKind::kSprite);
    ASSERT_EQ(l.kind, Listed::kPicture);
    ASSERT_EQ(e.variant_count, l.pictures.size());
    ++compared->sprites;
    for (uint32_t k = 0; k < e.variant_count; ++k) {
      const GrfVariant& v = index.variants[e.first_variant + k];
      const ListedPicture& p = l.pictures[k];
      SCOPED_TRACE("picture " + std::to_string(k));
      bool rgb = (v.colour & kColourRgb) != 0;
      EXPECT_EQ(p.depth, rgb ? "32bpp" : "8bpp");
      EXPECT_EQ(p.mask_x >= 0, rgb && (v.colour & kColourPalette) != 0);
      EXPECT_EQ(v.width, p.width);
      EXPECT_EQ(v.height, p.height);
      EXPECT_EQ(v.x_offset, p.x_offset);
      EXPECT_EQ(v.y_offset, p.y_offset);
      EXPECT_EQ(zoom_name(v.zoom), p.zoom);
      EXPECT_EQ(flags_of(v), p.flags);

      DecodedSprite s;
      ASSERT_EQ(read_variant(file.source, index.container, v, &s), ImageFault::kNone);
      EXPECT_EQ(s.width, v.width);
      EXPECT_EQ(s.height, v.height);
      ++compared->pictures;
      if (!rgb) {
        ASSERT_EQ(s.indices, cut(sheet(p.sheet), p.x, p.y, p.width, p.height));
        compared->pixels_compared += s.indices.size();
        continue;
      }
      ASSERT_EQ(s.rgba, cut(sheet(p.sheet), p.x, p.y, p.width, p.height));
      compared->pixels_compared += s.rgba.size() / 4;
      if (p.mask_x >= 0) {
        ASSERT_EQ(s.indices, cut(sheet(p.mask_sheet), p.mask_x, p.mask_y, p.width, p.height));
      }
    }
  }
}

// Every sprite of every OpenGFX file, as grfcodec lists and draws it.
TEST(GrfView, IndexesAndDrawsOpenGfxAsGrfcodecDoes) {
  REQUIRE_VIEWER_PACKAGES();
  Compared compared;
  for (const char* f : kOpenGfxFiles)
    ASSERT_NO_FATAL_FAILURE(
        expect_listed_alike(kOpenGfx / f, kWork / fs::path(f).stem(), "pcx", &compared));
  EXPECT_GT(compared.sprites, 10000u);
  std::printf("%zu sprites, %zu pictures, %zu pixels alike\n", compared.sprites, compared.pictures,
              compared.pixels_compared);
}

// The extra file is a NewGRF of its own: its count, identity and INFO.
TEST(GrfView, ReadsOpenGfxExtraIdentityAndPalette) {
  REQUIRE_VIEWER_PACKAGES();
  FileSource file(kOpenGfx / "ogfxe_extra.grf");
  GrfIndex index = index_grf(file.source);
  ASSERT_EQ(index.fault, GrfFault::kNone);
  const GrfFacts& f = index.facts;
  EXPECT_TRUE(f.has_count);
  EXPECT_EQ(f.declared_count + 1, index.entries.size());
  ASSERT_TRUE(f.has_identity);
  EXPECT_EQ(f.identity_fault, InfoFault::kNone);
  EXPECT_EQ(f.grf_version, 8);
  EXPECT_EQ(f.grfid, (std::array<uint8_t, 4>{0xFF, 'O', 'T', 0x01}));
  EXPECT_EQ(f.name, "OpenGFX 7.1");
  EXPECT_NE(f.description.find("OpenGFX"), std::string::npos);
  EXPECT_TRUE(f.has_info);
  EXPECT_EQ(f.info_fault, InfoFault::kNone);
  EXPECT_EQ(f.palette, 'D');
  ASSERT_FALSE(f.names.empty());
  EXPECT_NE(f.names[0].text.find("OpenGFX 7.1"), std::string::npos);
  EXPECT_FALSE(f.descriptions.empty());
}

// A picture made here: RGBA, and the palette indices of its 8-bit side and
// mask, each pixel different from its neighbours, and every fifth column
// transparent (and, in the mask, drawn as it is).
struct MadePicture {
  uint32_t width, height;
  Bytes rgba, indices;
};

MadePicture made_picture(uint32_t width, uint32_t height) {
  MadePicture m{width, height, {}, {}};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      bool clear = x % 5 == 4;
      m.rgba.push_back(static_cast<uint8_t>(x * 3 + y));
      m.rgba.push_back(static_cast<uint8_t>(y * 7 + 1));
      m.rgba.push_back(static_cast<uint8_t>(x ^ y));
      m.rgba.push_back(clear ? 0 : static_cast<uint8_t>(128 + (x + y) % 128));
      m.indices.push_back(clear ? 0 : static_cast<uint8_t>(1 + (x * 5 + y) % 255));
    }
  return m;
}

// grfcodec encodes container-2 sprites from pictures made here: 8 bpp with
// a 32 bpp variant, 32 bpp with a mask, chunked ones (one wide enough for
// the long span heads, and large enough for 32-bit row offsets) and zoom
// levels. Each must be listed as encoded, decode to what grfcodec draws of
// it, and to the picture it was made from.
TEST(GrfView, DecodesContainer2SpritesGrfcodecEncodes) {
  REQUIRE_VIEWER_PACKAGES();
  if (!REALDATA_HAVE_ZLIB) GTEST_SKIP() << "reading grfcodec's PNG sheets needs zlib1g-dev";
  fs::path dir = kWork / "made";
  fs::remove_all(dir);
  fs::create_directories(dir / "sprites");
  const MadePicture small = made_picture(23, 9), wide = made_picture(300, 60);
  // The sheets: the small picture at (0, 0), the wide one below it.
  const uint32_t sheet_w = 300, sheet_h = 9 + 60;
  Bytes rgba(size_t{sheet_w} * sheet_h * 4, 0), indices(size_t{sheet_w} * sheet_h, 0);
  auto place = [&](const MadePicture& m, uint32_t top) {
    for (uint32_t y = 0; y < m.height; ++y)
      for (uint32_t x = 0; x < m.width; ++x) {
        size_t at = size_t{top + y} * sheet_w + x;
        indices[at] = m.indices[size_t{y} * m.width + x];
        for (int c = 0; c < 4; ++c) rgba[at * 4 + c] = m.rgba[(size_t{y} * m.width + x) * 4 + c];
      }
  };
  place(small, 0);
  place(wide, 9);
  ASSERT_TRUE(
      grdtest::write_file(dir / "sprites/made.png", png_indexed(sheet_w, sheet_h, indices)));
  ASSERT_TRUE(grdtest::write_file(dir / "sprites/made.32.png", png_rgba(sheet_w, sheet_h, rgba)));
  ASSERT_TRUE(write_text(dir / "sprites/made.nfo",
                         "// Automatically generated by GRFCODEC. Do not modify!\n"
                         "// (Info version 32)\n"
                         // Without it grfcodec waits for ever.
                         "// Format: spritenum imagefile depth xpos ypos xsize ysize xrel yrel "
                         "zoom flags\n"
                         "    0 * 4\t 03 00 00 00\n"
                         "    1 sprites/made.png 8bpp 0 0 23 9 -11 -4 normal\n"
                         "    | sprites/made.32.png 32bpp 0 0 23 9 -11 -4 normal\n"
                         "    2 sprites/made.png 8bpp 0 0 23 9 1 2 normal\n"
                         "    | sprites/made.32.png 32bpp 0 0 23 9 -44 -16 zi4\n"
                         "    | sprites/made.png mask 0 0\n"
                         "    | sprites/made.png 8bpp 0 0 23 9 3 4 zo2 chunked nocrop\n"
                         "    3 sprites/made.png 8bpp 0 9 300 60 -150 -30 normal chunked\n"
                         "    | sprites/made.32.png 32bpp 0 9 300 60 -150 -30 zi2 chunked\n"
                         "    | sprites/made.png mask 0 9\n"));
  Finished e = run_command(
      {{grfcodec(), "-e", "-f", "-g", "2", "-s", "made.grf"}, dir, "", dir / "encode.log"},
      std::chrono::seconds(30));
  ASSERT_EQ(e.status, 0) << e.output;

  Compared compared;
  ASSERT_NO_FATAL_FAILURE(expect_listed_alike(dir / "made.grf", dir / "listed", "png", &compared));
  EXPECT_EQ(compared.pictures, 7u);

  FileSource file(dir / "made.grf");
  GrfIndex index = index_grf(file.source);
  ASSERT_EQ(index.entries.size(), 4u);
  // Sprite, variant, the picture it was made from, and its depth.
  struct Want {
    uint32_t sprite, variant;
    const MadePicture& picture;
    uint8_t colour;
  };
  const Want wants[] = {
      {1, 0, small, kColourPalette},
      {1, 1, small, kColourRgb | kColourAlpha},
      {2, 1, small, kColourRgb | kColourAlpha | kColourPalette},
      {2, 2, small, kColourPalette},
      {3, 0, wide, kColourPalette},
      {3, 1, wide, kColourRgb | kColourAlpha | kColourPalette},
  };
  bool long_spans = false, long_offsets = false;
  for (const Want& w : wants) {
    SCOPED_TRACE("sprite " + std::to_string(w.sprite) + " picture " + std::to_string(w.variant));
    const GrfEntry& entry = index.entries[w.sprite];
    ASSERT_LT(w.variant, entry.variant_count);
    const GrfVariant& v = index.variants[entry.first_variant + w.variant];
    ASSERT_EQ(v.colour, w.colour);
    DecodedSprite s;
    ASSERT_EQ(read_variant(file.source, 2, v, &s), ImageFault::kNone);
    if (w.colour & kColourPalette) {
      EXPECT_EQ(s.indices, w.picture.indices);
    }
    if (w.colour & kColourRgb) {
      // The colour of a pixel left transparent is not kept.
      Bytes want = w.picture.rgba, got = s.rgba;
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < want.size(); i += 4)
        if (want[i + 3] == 0) {
          std::fill(&want[i], &want[i] + 3, 0);
          std::fill(&got[i], &got[i] + 3, 0);
        }
      EXPECT_EQ(got, want);
    }
    Bytes bytes;
    SpriteHead2 head;
    ASSERT_TRUE(read_bytes(file.source, v.offset, v.length, &bytes));
    ASSERT_EQ(read_sprite_head2(bytes.data(), bytes.size(), &head), ImageFault::kNone);
    if ((v.type & kTypeChunked) && v.width > 256) long_spans = true;
    if ((v.type & kTypeChunked) && head.expanded > 0xFFFF) long_offsets = true;
  }
  EXPECT_TRUE(long_spans);
  EXPECT_TRUE(long_offsets);
}

}  // namespace
