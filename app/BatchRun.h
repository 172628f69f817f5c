// Many files at once: `nuvra apply A.png B.tif ... -o FOLDER/` or
// `--suffix -water`. The plug-in is loaded once; every file is then its own
// filter run (Parameters when asked, Prepare, Start, Continue, Finish), as a
// host runs a filter on one document after another, with its own checks of
// the files it reads and writes and its results committed together. A file
// that fails is reported with its name and the reason, and the others go on;
// Ctrl-C stops the batch (the file under way writes nothing).
#pragma once

#include <string>
#include <vector>

#include "app/FilterRun.h"
#include "app/TerminalStatus.h"

// The output of every input: named as the input, with `suffix` before its
// extension ("photo.png" and "-water" give "photo-water.png"), in `folder`
// when one is given, else beside the input. False with a reason when the
// suffix cannot be part of a file name.
bool PlanBatchOutputs(const std::vector<std::string>& inputs, const std::string& folder,
                      const std::string& suffix, std::vector<std::string>* outputs,
                      std::string* error);

// The checks across the files of a batch, before any runs: two inputs must
// not have the same output, and no output may be one of the inputs (it
// would be read after it was replaced, or replaced after it was read).
// False with the reason (a usage problem).
bool CheckBatchFiles(const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs, std::string* error);

struct BatchFileReport {
  std::string input, output;
  int exitCode = kExitOk;
  std::string message;  // when it failed
};

struct BatchReport {
  int exitCode = kExitOk;
  std::vector<BatchFileReport> files;  // the files run, in order
  int written = 0, failed = 0, notRun = 0;
};

// Runs `options` (its input and output left empty) over every input into
// its output. Failures are printed through status (always); the progress,
// each file's last line and the total only when status is enabled. Answers
// 0 when every file was written, else the exit code of the first file that
// failed (6 when Ctrl-C stopped the batch); 4 with nothing run when the
// plug-in cannot be loaded.
int RunBatch(const RunOptions& options, const std::vector<std::string>& inputs,
             const std::vector<std::string>& outputs, TerminalStatus& status,
             BatchReport* report);

// "INPUT: reason" for a failed file, unless the reason already begins with
// the input's name.
std::string BatchFailureLine(const std::string& input, const std::string& message);
