// A GRF file's index (grf/grf_file.h) as the page's viewer takes it: JSON,
// every sprite as a short array so that a file of thousands of sprites
// stays a quick read.
#pragma once

#include <string>

#include "grf/grf_file.h"

// {"container":2,"fault":"none","fault_offset":0,
//  "entries":[[number,kind,action,offset,length,first_variant,variant_count],...],
//  "variants":[[offset,length,width,height,x,y,zoom,colour],...],
//  "facts":{...},"palette":0}
// ("signature_version" after "fault_offset" for an unknown container);
// kind: "pseudo", "count", "sprite", "sound", "missing" or "unknown"; the
// facts' texts as the game shows them (TTD's 8-bit characters, or UTF-8
// behind the "Þ" mark, which is left out). "palette": the one the game
// draws the file named `file_name` in (0 DOS, 1 Windows, 2 and 3 their
// toyland ones): a base set's file as its part says (OpenGFX's and the
// original DOS files in the DOS palette, the Windows files' ending in "r"
// in the Windows one), any other as its palette record says, Windows
// without one.
std::string grf_index_json(const GrfIndex& index, const std::string& file_name);
