// The nuvra command line.
#pragma once

int RunNuvraCli(int argc, char** argv);
