// The tool's fixed texts as the tests expect them, written out here once and
// independently of the code that prints them. Only the version number comes
// from the build (CMakeLists.txt), the one place it is set.
#pragma once

namespace grdtest {

inline constexpr char kBanner[] = "\nDIFFWELD version " DIFFWELD_VERSION
                                  "\n"
                                  "Turns GRD sprite-difference data into GRF replacement files.\n"
                                  "The diffweld project, under the MIT licence.\n"
                                  "====================================\n";

// The usage text and the newline printed after it.
inline constexpr char kUsage[] =
    "\nUsage:\n  \tDIFFWELD [options] <GRD-File> [<GRF-File>]\n"
    "\tWill create a GRF-File from a GRD or grfdiff EXE file.\n\n"
    "Options:\n\t-h  Show this help\n\t-s -v -l Show Sprites in GRD-File\n"
    "\t-1  convert file to one grf\n\t-D  Don't map sprite numbers\n"
    "\t-f  Forced delete of the grf file\n"
    "\t-p  Mark each file's palette (DOS or Windows) for OpenTTD\n -- GRFID -- \n"
    "\t-g <initials> <firstbyte> <secondbyte>\n"
    "\t-i <name/short description> <description>\n\n"
    "GRD-File: grd or exe file(s) including the difference Data\n"
    "GRF-File: a output file name with the extension .grf\n\n";

inline constexpr char kNoMapWarning[] =
    "WARNING, disableing climate sprite maps is a very bad idea!\n";

// Said once by a converting run whose GRFID starts with FF, which the game
// refuses to load.
inline constexpr char kReservedNote[] =
    "Note: a GRFID that starts with FF is reserved, and OpenTTD will not load these files; "
    "choose another with -g <initials> <firstbyte> <secondbyte>.\n";

}  // namespace grdtest
