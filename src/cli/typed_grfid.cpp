/*
 * Checks three typed texts in field order and stops at the first one refused, recording its field,
 * reason and wording. Only when all pass are they turned into ID bytes, by the same helpers the
 * command line uses. The result is then rendered as JSON, whose keys depend on the refusal reason.
 */
#include "cli/typed_grfid.h"

#include <algorithm>

#include "cli/command_line.h"
#include "cli/console_report.h"
#include "cli/event_report.h"
#include "grf/identity.h"

namespace {

std::string trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// False when nothing is left from `from` on, so an empty run of digits doesn't count as a number.
bool all_of(const std::string& s, size_t from, bool (*is)(char)) {
  if (from >= s.size()) return false;
  for (size_t i = from; i < s.size(); ++i)
    if (!is(s[i])) return false;
  return true;
}

bool decimal(char c) {
  return c >= '0' && c <= '9';
}
bool hexadecimal(char c) {
  return decimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr const char* kRange = "Enter a number from 0 to 255 (or hex such as 0x1F).";

// Why the number typed is turned back, into `typed`; false when it is taken.
bool number_refused(const std::string& text, TypedGrfid* typed) {
  // Returns true so that each check can fill `typed` and leave in one statement.
  auto refuse = [&](TypedRefusal reason, std::string why) {
    typed->reason = reason;
    typed->text = text;
    typed->why = std::move(why);
    return true;
  };
  if (text.empty()) return refuse(TypedRefusal::kRange, kRange);
  if (text[0] == '-' || text[0] == '+')
    return refuse(TypedRefusal::kSign, text + " has a sign: " + kRange);
  // The length test leaves a bare "0x" as not hex; it then fails the decimal test and is refused
  // as not a number.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
             all_of(text, 2, hexadecimal);
  if (!hex && !all_of(text, 0, decimal))
    return refuse(TypedRefusal::kNotNumber, text + " is not a number: " + kRange);
  // A lone "0" passes, but "000" is refused. This comes before the size check, so "0400" is
  // reported as octal, not as a number out of range.
  if (!hex && text.size() > 1 && text[0] == '0') {
    int16_t octal = 0;
    parse_short(text.c_str(), &octal);
    typed->octal = octal;
    return refuse(TypedRefusal::kOctal,
                  text + " starts with 0, which the console version reads as an octal number (" +
                      std::to_string(octal) + "): type it without the leading 0.");
  }
  // Past 16 bits the reader has cut the number already: count its digits.
  size_t digits =
      hex ? text.size() - std::min(text.find_first_not_of('0', 2), text.size()) : text.size();
  int16_t value = 0;
  parse_short(text.c_str(), &value);
  // The digit count catches what the cut value hides: 65537 could come back as 1, but has five
  // digits. The value catches the rest, such as 300. Leading hex zeros don't count, so 0x00ff has
  // two digits and passes.
  if (digits > (hex ? 2u : 3u) || value > 255)
    return refuse(TypedRefusal::kOver255, text + " is more than 255: " + kRange);
  return false;
}

const char* reason_name(TypedRefusal reason) {
  switch (reason) {
    case TypedRefusal::kNone:
      return "none";
    case TypedRefusal::kInitials:
      return "initials";
    case TypedRefusal::kRange:
      return "range";
    case TypedRefusal::kSign:
      return "sign";
    case TypedRefusal::kNotNumber:
      return "not_number";
    case TypedRefusal::kOctal:
      return "octal";
    case TypedRefusal::kOver255:
      return "over_255";
  }
  return "none";
}

}  // namespace

TypedGrfid read_typed_grfid(const std::string& initials, const std::string& first,
                            const std::string& second) {
  TypedGrfid typed;
  bool plain = initials.size() == 2;
  // Two bytes aren't enough: an accented letter in UTF-8 is also two bytes long. Its bytes fail
  // here whether char is signed (negative, so below the space) or unsigned (above 0x7E).
  for (char c : initials) plain = plain && c > ' ' && c < 0x7F;
  if (!plain) {
    typed.field = 0;
    typed.reason = TypedRefusal::kInitials;
    typed.why = "Enter two letters or digits, such as your initials.";
    return typed;
  }
  const std::string numbers[2] = {trimmed(first), trimmed(second)};
  for (int i = 0; i < 2; ++i) {
    if (number_refused(numbers[i], &typed)) {
      typed.field = i + 1;
      return typed;
    }
  }
  GrfIdentity identity;
  set_initials(&identity, initials);
  // Both texts have passed number_refused by now, so each fits in one byte.
  read_grfid_byte(numbers[0].c_str(), &identity.grfid[2]);
  read_grfid_byte(numbers[1].c_str(), &identity.grfid[3]);
  typed.ok = true;
  typed.grfid = identity.grfid;
  return typed;
}

std::string typed_grfid_json(const TypedGrfid& typed) {
  if (typed.ok) return "{\"ok\":true,\"grfid\":\"" + hex_grfid(typed.grfid) + "\"}";
  std::string json = "{\"ok\":false,\"field\":" + std::to_string(typed.field) + ",\"reason\":\"" +
                     reason_name(typed.reason) + '"';
  // The initials refusal never sets `text`, so the key is left out instead of being sent empty.
  if (typed.reason != TypedRefusal::kInitials) json += ",\"text\":" + json_string(typed.text);
  if (typed.reason == TypedRefusal::kOctal) json += ",\"octal\":" + std::to_string(typed.octal);
  return json + ",\"why\":" + json_string(typed.why) + "}";
}
