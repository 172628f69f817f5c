// Linked into the programs of sanitizer builds: allocations that system
// libraries keep for the life of the process (fontconfig's font cache,
// reached through Qt) are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// ... and quietly so: a program's error output stays its own.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
