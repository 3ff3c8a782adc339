// The run told as events for a program rather than a person: one JSON
// object per event, handed to a sink as it happens. The page's build passes
// them to the page, which so learns of inputs, blocks, files, problems and
// progress without reading the console's English.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/report.h"

class EventReport : public Report {
 public:
  using Sink = std::function<void(std::string_view json)>;
  explicit EventReport(Sink sink) : sink_(std::move(sink)) {}

  void tell(const Event& event) override;

 private:
  // Writes each event (event_report.cpp): one specialisation per kind of
  // event, so that a new kind does not link until it is given its JSON there.
  struct Write;

  Sink sink_;
  uint32_t reached_ = 0;  // items of the loop under way already told
  // A loop's progress is told in steps of at least 10 points: every event
  // costs the page a call across into JavaScript, and a patch of a hundred
  // thousand sprites made tens of thousands of them.
  int last_percent_ = -1;
};

// What the page takes from the tool rather than writing it again: the
// version, the temporary file's name and the identity's defaults, as one
// JSON object.
std::string tool_facts_json();

// Text as a JSON string, quotes included. Bytes that are no UTF-8 (a base
// name read from a patch may hold any) stand for the characters U+0080 to
// U+00FF, so that the result is always valid JSON.
std::string json_string(std::string_view text);
