// The players' door from a command line, for the page's browser test: the
// run the page's default conversion makes (run_at_door), made again by the
// console build so that the page's files and log can be compared with it.
#include "cli/run.h"

int main(int argc, char** argv) {
  return run_at_door(argc, argv);
}
