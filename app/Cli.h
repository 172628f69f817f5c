// The nuvra command line: `nuvra info` and `nuvra apply`.
#pragma once

#include <string>

int RunNuvraCli(int argc, char** argv);

// The text of `nuvra --help`.
const char* NuvraHelpText();
