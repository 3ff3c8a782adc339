/*
 * Gives the identity texts the form the game reads as UTF-8 and measures the identity record
 * without writing it. The size comes from handing the record's own fields to a function that just
 * counts them, so marks and terminators are included.
 */
#include "grf/identity.h"

#include "common/utf8.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xC3\x9E";

// Whether `text` is well-formed UTF-8 throughout.
bool is_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    // A zero length ends the scan, so each pass that goes on moves forward.
    size_t n = utf8_sequence(text.substr(i));
    if (n == 0) return false;
    i += n;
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
  // Returning marked text as it is makes a second call harmless: C3 9C becomes C3 9E C3 9C and
  // then stays so.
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
