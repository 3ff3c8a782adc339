// Sprite records shaped like real game graphics, for the input generator and
// the record length benchmark: compressed sprites that mix literal runs and
// back-references, sprites stored with their size counting the compressed
// data (info bit 1), and pseudo-sprites.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

using Bytes = std::vector<uint8_t>;

// xorshift64*: fast, and the same data for the same seed on every machine.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1Dull;
  }
  // Uniform in [lo, hi].
  uint32_t range(uint32_t lo, uint32_t hi) {
    return lo + static_cast<uint32_t>(next() % (hi - lo + 1));
  }
  bool chance(double p) {
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0) < p;
  }
};

inline void put16(Bytes* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

struct Stats {
  uint64_t compressed = 0, sized = 0, pseudo = 0, literals = 0, backrefs = 0;
};

// A compressed sprite: a size, an info byte with bit 1 clear, seven header
// bytes and a token stream. The shapes and the token mix follow what the
// project's real-data checks produce from the OpenGFX base set: sprites of
// about 1500 pixels on average (a few very large ones), about three tokens
// in four back-references yielding 3 to 15 pixels, and literal runs that
// are mostly 1 to 4 pixels long. `backref_share` sets the share of
// back-reference tokens.
inline void compressed_sprite(Rng* rng, Stats* st, Bytes* out, double backref_share = 0.76) {
  uint32_t w, h;
  uint32_t shape = rng->range(0, 999);
  if (shape < 500) {  // ground tiles, small vehicles, icons
    w = rng->range(8, 64);
    h = rng->range(8, 31);
  } else if (shape < 950) {  // buildings, larger vehicles
    w = rng->range(24, 64);
    h = rng->range(24, 64);
  } else if (shape < 995) {  // big buildings and landscape pieces
    w = rng->range(64, 128);
    h = rng->range(48, 128);
  } else {  // the odd very large sprite (title art, maps)
    w = rng->range(200, 256);
    h = rng->range(100, 125);
  }
  uint32_t pixels = w * h;
  put16(out, pixels + 8);
  out->push_back(rng->chance(0.5) ? 0x09 : 0x01);
  out->push_back(static_cast<uint8_t>(h));
  put16(out, w);
  put16(out, static_cast<uint16_t>(-static_cast<int>(w / 2)));
  put16(out, static_cast<uint16_t>(-static_cast<int>(h / 2)));
  uint32_t left = pixels;
  uint8_t colour = static_cast<uint8_t>(rng->next());
  while (left != 0) {
    if (rng->chance(backref_share)) {
      uint32_t n = 15;
      if (!rng->chance(0.19)) {
        n = 3;
        while (n < 14 && rng->chance(0.65)) ++n;
      }
      if (n > left) n = left;
      out->push_back(static_cast<uint8_t>(0x80 | ((16 - n) << 3)));
      out->push_back(static_cast<uint8_t>(rng->range(1, 255)));
      left -= n;
      ++st->backrefs;
    } else {
      uint32_t n = 1;
      if (rng->chance(0.03)) {
        n = rng->range(17, 128);
      } else {
        while (n < 16 && rng->chance(0.62)) ++n;
      }
      if (n > left) n = left;
      out->push_back(static_cast<uint8_t>(n == 128 ? 0 : n));
      for (uint32_t i = 0; i < n; ++i) {
        if (rng->chance(0.3)) colour = static_cast<uint8_t>(rng->next());
        out->push_back(colour);
      }
      left -= n;
      ++st->literals;
    }
  }
  ++st->compressed;
}

// A sprite whose size field counts info, header and the stored data.
inline void sized_sprite(Rng* rng, Stats* st, Bytes* out) {
  uint32_t data = rng->chance(0.9) ? rng->range(64, 2500) : rng->range(2500, 20000);
  put16(out, data + 8);
  out->push_back(0x0B);
  out->push_back(static_cast<uint8_t>(rng->range(8, 64)));
  for (int i = 0; i < 6; ++i) out->push_back(static_cast<uint8_t>(rng->next()));
  for (uint32_t i = 0; i < data; ++i) out->push_back(static_cast<uint8_t>(rng->next() >> 24));
  ++st->sized;
}

// A pseudo-sprite: mostly short action records, now and then a long table.
inline void pseudo_sprite(Rng* rng, Stats* st, Bytes* out) {
  uint32_t payload = rng->chance(0.9) ? rng->range(4, 120) : rng->range(120, 4000);
  put16(out, payload);
  out->push_back(0xFF);
  for (uint32_t i = 0; i < payload; ++i) out->push_back(static_cast<uint8_t>(rng->next() >> 32));
  ++st->pseudo;
}

// One record of the usual mix: 90% compressed, 5% info bit 1, 5% pseudo.
inline void mixed_record(Rng* rng, Stats* st, Bytes* out) {
  uint32_t kind = rng->range(0, 99);
  if (kind < 90) {
    compressed_sprite(rng, st, out);
  } else if (kind < 95) {
    sized_sprite(rng, st, out);
  } else {
    pseudo_sprite(rng, st, out);
  }
}

// The head of a self-extracting executable: 16 KiB with "MZ", "JD" and the
// GRD data offset 1 << 14 at 30/31; the GRD data follows it.
inline Bytes exe_head() {
  Bytes head(16384, 0x90);
  head[0] = 'M';
  head[1] = 'Z';
  head[28] = 'J';
  head[29] = 'D';
  head[30] = 1;
  head[31] = 14;
  return head;
}

}  // namespace bench
