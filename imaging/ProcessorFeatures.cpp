#include "imaging/ProcessorFeatures.h"

const ProcessorFeatures& Processor() {
  static const ProcessorFeatures features = [] {
    __builtin_cpu_init();
    ProcessorFeatures f{};
    f.avx2 = __builtin_cpu_supports("avx2");
    f.avx512 = f.avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    f.avx512bw = f.avx512 && __builtin_cpu_supports("avx512bw");
    f.avx512vbmi = f.avx512bw && __builtin_cpu_supports("avx512vbmi");
    return f;
  }();
  return features;
}
