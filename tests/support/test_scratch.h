// Every test program's private scratch folder. The shared test main creates it
// (mode 0700) before the first test and removes it after the last one.
#pragma once

#include <string>

namespace testsupport {

// The folder of this test process, e.g. /tmp/nuvra-test-Ab12Cd (no trailing
// slash). Besides it, the environment points into it before any test runs:
//   NUVRA_SETTINGS_DIR  <scratch>/settings  (the plug-in's settings folder)
//   HOME                <scratch>/home
//   XDG_CACHE_HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME,
//   XDG_RUNTIME_DIR     <scratch>/cache, config, data, state, runtime
//   TMPDIR              <scratch>/tmp
// so neither the tests nor the programs they start (which inherit the
// environment) read or write the user's own folders. A test that wants a
// settings folder of its own still sets it (SetSettingsFolder, or
// NUVRA_SETTINGS_DIR on a command it runs).
const std::string& ScratchFolder();

}  // namespace testsupport
