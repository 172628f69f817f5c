// The processor's vector extensions that the wide paths are chosen by, read
// once, and the target attributes of the AVX-512 paths. Code for an
// extension sits in functions compiled for it and runs only where the
// processor has it; every path gives the same values.
#pragma once

struct ProcessorFeatures {
  bool avx2;
  bool avx512;      // F and VL, with AVX2
  bool avx512bw;    // ... and byte and word lanes
  bool avx512vbmi;  // ... and byte permutes
};

// This processor's features (each entry implies the ones above it).
const ProcessorFeatures& Processor();

#define NUVRA_TARGET_AVX512 "avx2,avx512f,avx512vl"
#define NUVRA_TARGET_AVX512_BW "avx2,avx512f,avx512vl,avx512bw"
#define NUVRA_TARGET_AVX512_VBMI "avx2,avx512f,avx512vl,avx512bw,avx512vbmi"
