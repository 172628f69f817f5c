#include "app/BatchRun.h"

#include "app/OutputFile.h"
#include "app/RunFiles.h"

namespace {

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name with the suffix before its extension; a name whose only dot is
// its first character ("._x", ".hidden") has no extension.
std::string WithSuffix(const std::string& name, const std::string& suffix) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace

// ---------------------------------------------------------------------------
// Where each result goes

bool PlanBatchOutputs(const std::vector<std::string>& inputs, const std::string& folder,
                      const std::string& suffix, std::vector<std::string>* outputs,
                      std::string* error) {
  if (suffix.find('/') != std::string::npos || suffix.find('\0') != std::string::npos) {
    *error = "--suffix cannot hold a '/': \"" + suffix + "\"";
    return false;
  }
  outputs->clear();
  for (const std::string& input : inputs) {
    const std::string name = WithSuffix(NameOf(input), suffix);
    if (name.empty() || name == "." || name == "..") {
      *error = "\"" + input + "\" names no file to take the output's name from";
      return false;
    }
    std::string at;
    if (!folder.empty()) at = folder.back() == '/' ? folder : folder + "/";
    else if (input.find('/') != std::string::npos) at = FolderOf(input) + (FolderOf(input) == "/" ? "" : "/");
    outputs->push_back(at + name);
  }
  return true;
}

bool CheckBatchFiles(const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs, std::string* error) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t k = 0; k < i; ++k)
      if (SameRunFile(outputs[i], outputs[k])) {
        *error = inputs[k] + " and " + inputs[i] + " would both be written to " + outputs[i] +
                 "; one would be lost";
        return false;
      }
    for (size_t k = 0; k < inputs.size(); ++k)
      if (SameRunFile(outputs[i], inputs[k])) {
        *error = outputs[i] + ": the output of " + inputs[i] + " would replace the input image " +
                 inputs[k];
        return false;
      }
  }
  return true;
}

std::string BatchFailureLine(const std::string& input, const std::string& message) {
  if (message.compare(0, input.size() + 1, input + ":") == 0) return message;
  return input + ": " + message;
}

// ---------------------------------------------------------------------------
// The batch

int RunBatch(const RunOptions& options, const std::vector<std::string>& inputs,
             const std::vector<std::string>& outputs, TerminalStatus& status,
             BatchReport* report) {
  BatchReport local;
  BatchReport& rep = report ? *report : local;
  rep = BatchReport{};
  auto interrupted = [&] { return options.interrupted && *options.interrupted; };

  // The plug-in, once for every file.
  std::string pluginPath, why;
  LoadedPlugin plugin;
  if (!FindPlugin(options.pluginPath, &pluginPath, &why) || !LoadPlugin(pluginPath, &plugin, &why)) {
    status.Error(why);
    rep.exitCode = kExitPlugin;
    rep.notRun = int(inputs.size());
    return rep.exitCode;
  }

  const int count = int(inputs.size());
  for (int i = 0; i < count; ++i) {
    if (interrupted()) {
      rep.notRun = count - i;
      break;
    }
    RunOptions o = options;
    o.inputPath = inputs[size_t(i)];
    o.outputPath = outputs[size_t(i)];
    o.plugin = &plugin;
    o.status = &status;
    o.inBatch = true;
    status.BeginFile(o.inputPath, i + 1, count);
    RunReport run;
    const int code = RunFilter(o, &run);
    rep.files.push_back({o.inputPath, o.outputPath, code, run.message});
    if (code == kExitOk) {
      ++rep.written;
      continue;
    }
    ++rep.failed;
    status.Error(BatchFailureLine(o.inputPath, run.message));
    if (rep.exitCode == kExitOk) rep.exitCode = code;
    if (code == kExitCancelled && interrupted()) {
      rep.exitCode = kExitCancelled;
      rep.notRun = count - i - 1;
      break;
    }
  }
  status.BatchTotal(count, rep.written, rep.failed, rep.notRun);
  return rep.exitCode;
}
