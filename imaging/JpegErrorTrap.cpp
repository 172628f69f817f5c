#include "imaging/JpegErrorTrap.h"

namespace {

[[noreturn]] void TrapError(j_common_ptr cinfo) {
  JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
  std::longjmp(trap->jump, 1);
}

void TrapMessage(j_common_ptr cinfo, int level) {
  JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
  if (level < 0) {
    ++trap->manager.num_warnings;
    if (trap->failOnWarning) std::longjmp(trap->jump, 1);
  }
}

void SilentOutput(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* InstallJpegErrorTrap(JpegErrorTrap* trap, bool failOnWarning) {
  jpeg_std_error(&trap->manager);
  trap->manager.error_exit = TrapError;
  trap->manager.emit_message = TrapMessage;
  trap->manager.output_message = SilentOutput;
  trap->failOnWarning = failOnWarning;
  return &trap->manager;
}
