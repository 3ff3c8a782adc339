#include "grf/identity.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xC3\x9E";

// Whether `text` is well-formed UTF-8: no overlong forms, no
// surrogates, nothing past U+10FFFF, no sequence cut short.
bool is_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    uint8_t lead = static_cast<uint8_t>(text[i]);
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      uint8_t b = static_cast<uint8_t>(text[i + k]);
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string game_text(std::string_view text) {
  if (is_ascii(text) || text.starts_with(kUtf8Mark) || !is_utf8(text)) return std::string(text);
  std::string marked;
  marked.reserve(kUtf8Mark.size() + text.size());
  marked.append(kUtf8Mark).append(text);
  return marked;
}

uint32_t identity_payload_size(const GrfIdentity& identity) {
  // The version takes one byte whatever it is.
  return with_identity_record(
      identity, 0, grf_version(false),
      [](std::string_view format, std::initializer_list<PseudoValue> values) {
        return pseudo_payload_size(format, values);
      });
}

bool identity_fits(const GrfIdentity& identity) {
  return identity_payload_size(identity) <= kMaxIdentityPayload;
}
