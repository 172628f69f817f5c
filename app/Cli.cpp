#include "app/Cli.h"

#include <cstdio>

int RunNuvraCli(int, char**) {
  std::fprintf(stderr, "nuvra: not built yet\n");
  return 2;
}
