#include "imaging/Noise.h"

const uint8_t kReferencePermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,
    103, 30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,
    0,   26,  197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149,
    56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166,
    77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,
    245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187,
    208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186,
    3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212,
    207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213, 119, 248,
    152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107,
    49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,
    150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,
    215, 61,  156, 180,
};

const int8_t noiseGradients[16][2] = {
    {1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {1, 0},  {-1, 0},
    {0, 1}, {0, -1}, {0, 1},  {0, -1},  {1, 1}, {-1, 1}, {0, 1}, {0, -1},
};

void PrepareNoise(NoiseTables& t, int32_t seed) {
  for (int i = 0; i < 2048; ++i) t.randomBytes[i] = randomSource[i] & 255;
  for (uint32_t i = 0; i < 2048; ++i) {
    // Only the entry at j keeps the value moved there.
    const int32_t j = randomSource[(uint32_t(seed) + i) & 2047];
    const int32_t moved = t.randomBytes[i];
    t.randomBytes[i] = t.randomBytes[j];
    t.randomBytes[j] = moved;
    t.randomBytes[i] = randomSource[i] & 255;
  }
  for (int i = 0; i < 2048; ++i) t.randomTable[i] = float(t.randomBytes[i] * 0.003921568627451);
  for (uint32_t i = 0; i < 256; ++i) {
    const int32_t p = kReferencePermutation[(i + uint32_t(seed)) & 255];
    t.noisePermutation[i] = p;
    t.noisePermutation[i + 256] = p;
  }
  // The corner lookups of the noise functions, cell by cell.
  const int32_t* p = t.noisePermutation;
  for (int32_t X = 0; X < 256; ++X) {
    for (int32_t Y = 0; Y < 256; ++Y) {
      const int32_t A = p[X] + Y, B = p[X + 1] + Y;
      const int32_t h00 = p[p[A]] & 15, h10 = p[p[B]] & 15;
      const int32_t h01 = p[p[A + 1]] & 15, h11 = p[p[B + 1]] & 15;
      t.cornerGradients[X * 256 + Y] = uint16_t(h00 | h10 << 4 | h01 << 8 | h11 << 12);
    }
  }
  for (int32_t i = 0; i < 256; ++i) {
    t.permutation[i] = uint8_t(p[i]);
    t.nextPermutation[i] = uint8_t(p[i + 1]);
    t.cornerPairs[i] = uint8_t((p[p[i]] & 15) | (p[p[i + 1]] & 15) << 4);
  }
}
