// The tool as the page's worker runs it: the console tool's run, whose
// standard output becomes the page's log, with every event also handed to
// the page as JSON (Module.onEvent), and the few facts and rules the page
// shows before a run, taken from the tool rather than written again.
#include <emscripten.h>

#include <string>

#include "cli/command_line.h"
#include "cli/event_report.h"
#include "cli/run.h"

EM_JS(void, hand_event_to_page, (const char* json, size_t size), {
  if (Module['onEvent']) Module['onEvent'](UTF8ToString(json, size));
});

int main(int argc, char** argv) {
  EventReport events([](std::string_view json) { hand_event_to_page(json.data(), json.size()); });
  return run_tool(argc, argv, &events);
}

extern "C" {

// The version, the temporary file's name and the identity's defaults, as JSON.
EMSCRIPTEN_KEEPALIVE const char* diffweld_facts() {
  static const std::string facts = tool_facts_json();
  return facts.c_str();
}

// The GRFID byte a number after -g gives (0 to 255), or -1 when the text
// holds no number, so that the tool keeps its default.
EMSCRIPTEN_KEEPALIVE int diffweld_grfid_byte(const char* text) {
  uint8_t byte = 0;
  return read_grfid_byte(text, &byte) ? byte : -1;
}

}  // extern "C"
