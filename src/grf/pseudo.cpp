/*
 * Composes each record whole in memory and passes it to the output in a single write. Both
 * functions walk the format and the values side by side under the same rules, so a letter added to
 * one switch belongs in the other too, or the length in front stops matching the bytes behind it.
 */
#include "grf/pseudo.h"

#include <cassert>
#include <cerrno>
#include <vector>

#include "common/coding.h"
#include "common/sprite_record.h"

uint32_t pseudo_payload_size(std::string_view format, std::initializer_list<PseudoValue> values) {
  uint32_t size = 0;
  const PseudoValue* v = values.begin();
  for (char letter : format) {
    switch (letter) {
      case 'b':
        size += 1;
        break;
      case 'w':
        size += 2;
        break;
      case 'd':
        size += 4;
        break;
      case 's':
        size += static_cast<uint32_t>(v->text.size()) + 1;
        break;
      default:
        continue;  // consumes no value
    }
    ++v;
  }
  assert(v == values.end());
  return size;
}

bool write_pseudo(OutputFile* out, std::string_view format,
                  std::initializer_list<PseudoValue> values) {
  uint32_t payload = pseudo_payload_size(format, values);
  // Checked before the cast below, which would store a payload of 65536 as 0.
  if (payload > kMaxPseudoPayload) {
    out->fail(EOVERFLOW);
    return false;
  }
  std::vector<uint8_t> record;
  // The 3 bytes ahead of the payload, two of length and one of info, are not counted in the
  // length.
  record.reserve(3 + payload);
  put_u16(&record, static_cast<uint16_t>(payload));
  put_u8(&record, kInfoPseudo);
  const PseudoValue* v = values.begin();
  for (char letter : format) {
    switch (letter) {
      case 'b':
        put_u8(&record, static_cast<uint8_t>(v->number));
        break;
      case 'w':
        put_u16(&record, static_cast<uint16_t>(v->number));
        break;
      case 'd':
        put_u32(&record, v->number);
        break;
      case 's':
        record.insert(record.end(), v->text.begin(), v->text.end());
        put_u8(&record, 0);
        break;
      default:
        continue;
    }
    ++v;
  }
  out->write_bytes(record.data(), record.size());
  return true;
}
