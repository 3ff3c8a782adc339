// Writing pseudo-sprites: the records the tool composes itself (record count,
// climate skips, identity, replacements).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "io/output_file.h"

// One field value for write_pseudo: a number for each b, w and d of the
// format, a text for each s; other letters take none.
struct PseudoValue {
  PseudoValue(uint32_t n) : number(n) {}
  PseudoValue(int n) : number(static_cast<uint32_t>(n)) {}
  PseudoValue(std::string_view t) : text(t) {}
  PseudoValue(const std::string& t) : text(t) {}
  uint32_t number = 0;
  std::string_view text;
};

// The payload length of a pseudo-sprite is a 16-bit field.
inline constexpr uint32_t kMaxPseudoPayload = 65535;

// Payload bytes that `format` takes with these values.
uint32_t pseudo_payload_size(std::string_view format, std::initializer_list<PseudoValue> values);

// Writes one pseudo-sprite at the current position: 16-bit payload length,
// info byte 0xFF, then the fields in format order (b: 8 bits, w: 16 bits,
// d: 32 bits, s: text and a zero byte; other letters write nothing). Returns
// false, writing nothing, when the payload would exceed kMaxPseudoPayload;
// the file is then marked as failed, so that it is never committed.
bool write_pseudo(OutputFile* out, std::string_view format,
                  std::initializer_list<PseudoValue> values);
