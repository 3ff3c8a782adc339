// The bodies of the fuzz targets, shared by the libFuzzer binaries and by the
// replay of the regression inputs in the ordinary test suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Each returns an empty string when the input was handled soundly, or a
// description of the broken promise. Sanitizer findings abort on their own.

// Writes the bytes to an in-memory file, finds its GRD data and reads block
// after block the way the driver does; also measures records straight from
// the bytes.
std::string reader_input(const uint8_t* data, size_t size);

// Splits the bytes at zero bytes into an argument vector and parses it.
std::string command_line_input(const uint8_t* data, size_t size);

// The first byte picks the mode and options, the rest becomes one or two
// input files in a private scratch directory; then runs the whole conversion
// and checks the files it leaves.
std::string whole_run_input(const uint8_t* data, size_t size);

// Indexes the bytes as a GRF file, as the viewer does, and decodes every
// picture the index lists from its own bytes.
std::string grf_view_input(const uint8_t* data, size_t size);

}  // namespace fuzz
