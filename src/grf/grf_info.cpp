#include "grf/grf_info.h"

#include <cstring>

#include "common/coding.h"

namespace {

// The bytes of a record, read from the front; every read checks what is left.
struct Bytes {
  const uint8_t* p;
  size_t left;

  bool byte(uint8_t* v) {
    if (left < 1) return false;
    *v = *p++;
    --left;
    return true;
  }
  bool take(size_t n, const uint8_t** at) {
    if (left < n) return false;
    *at = p;
    p += n;
    left -= n;
    return true;
  }
  // A text up to its zero byte, which is passed; without one, the rest of
  // the bytes, and false.
  bool text(std::string* out) {
    const void* zero = left ? std::memchr(p, 0, left) : nullptr;
    size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : left;
    out->assign(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
    if (!zero) return false;
    ++p;
    --left;
    return true;
  }
};

// The game's Action 14 nests PARA inside INFO and a value's names inside
// that: no deeper.
constexpr int kDeepestNode = 4;

bool is_id(const uint8_t* id, const char (&name)[5]) {
  return std::memcmp(id, name, 4) == 0;
}

// Keeps a text of `language`, replacing one given before in that language.
void keep_text(std::vector<InfoText>* texts, uint8_t language, std::string text) {
  for (InfoText& t : *texts)
    if (t.language == language) {
      t.text = std::move(text);
      return;
    }
  texts->push_back({language, std::move(text)});
}

void keep_binary(const uint8_t* id, const uint8_t* data, size_t n, GrfFacts* facts) {
  if (is_id(id, "PALS")) {
    facts->palette_bytes.assign(reinterpret_cast<const char*>(data), n);
    char c = n == 1 ? static_cast<char>(data[0]) : 0;
    facts->palette = (c == 'D' || c == 'W' || c == 'A' || c == '*') ? c : 0;
  } else if (is_id(id, "BLTR") && n == 1) {
    facts->blitter = static_cast<char>(data[0]);
  } else if (is_id(id, "VRSN") && n == 4) {
    facts->has_version = true;
    facts->version = decode_u32(data);
  } else if (is_id(id, "MINV") && n == 4) {
    facts->has_min_version = true;
    facts->min_version = decode_u32(data);
  } else if (is_id(id, "NPAR") && n == 1) {
    facts->has_parameter_count = true;
    facts->parameter_count = data[0];
  }
}

// Reads nodes up to the zero type that ends them. `in_info`: they are INFO's
// own, whose texts and values are kept.
InfoFault read_nodes(Bytes* in, int depth, bool in_info, GrfFacts* facts) {
  if (depth > kDeepestNode) return InfoFault::kTooDeep;
  for (;;) {
    uint8_t type;
    const uint8_t* id;
    if (!in->byte(&type)) return InfoFault::kCutShort;
    if (type == 0) return InfoFault::kNone;
    if (!in->take(4, &id)) return InfoFault::kCutShort;
    if (type == 'C') {
      bool info = depth == 0 && is_id(id, "INFO");
      if (info) facts->has_info = true;
      InfoFault fault = read_nodes(in, depth + 1, info, facts);
      if (fault != InfoFault::kNone) return fault;
    } else if (type == 'T') {
      uint8_t language;
      std::string text;
      if (!in->byte(&language) || !in->text(&text)) return InfoFault::kCutShort;
      if (!in_info) continue;
      if (is_id(id, "NAME")) keep_text(&facts->names, language, std::move(text));
      if (is_id(id, "DESC")) keep_text(&facts->descriptions, language, std::move(text));
      if (is_id(id, "URL_")) keep_text(&facts->urls, language, std::move(text));
    } else if (type == 'B') {
      const uint8_t *length, *data;
      if (!in->take(2, &length) || !in->take(decode_u16(length), &data))
        return InfoFault::kCutShort;
      if (in_info) keep_binary(id, data, decode_u16(length), facts);
    } else {
      return InfoFault::kUnknownNode;
    }
  }
}

}  // namespace

void read_identity(const uint8_t* data, size_t size, uint32_t sprite, GrfFacts* facts) {
  ++facts->identity_records;
  if (facts->has_identity) return;
  facts->has_identity = true;
  facts->identity_sprite = sprite;
  Bytes in{data, size};
  const uint8_t *action, *version, *id;
  if (!in.take(1, &action) || !in.take(1, &version) || !in.take(4, &id) || !in.text(&facts->name)) {
    facts->identity_fault = InfoFault::kCutShort;
    return;
  }
  facts->grf_version = *version;
  std::memcpy(facts->grfid.data(), id, 4);
  // The description may be left out, but not cut.
  if (in.left > 0 && !in.text(&facts->description)) facts->identity_fault = InfoFault::kCutShort;
}

void read_static_info(const uint8_t* data, size_t size, GrfFacts* facts) {
  Bytes in{data, size};
  uint8_t action;
  InfoFault fault = in.byte(&action) ? read_nodes(&in, 0, false, facts) : InfoFault::kCutShort;
  if (fault != InfoFault::kNone) facts->info_fault = fault;
}
