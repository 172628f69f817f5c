// The root search and the normal reuse gap values: the eye's octave values
// from the context and the coarse sum at the hit. Both must give exactly the
// values a full evaluation gives.
#include <gtest/gtest.h>

#include "scene_fixture.h"
#include "water/Scene.h"
#include "water/Trace.h"
#include "water/WaveField.h"

namespace {

TEST(GapReuse, EyeAndCoarseStatesGiveTheFullEvaluationsBitForBit) {
  struct Case {
    int32_t seed;
    float waviness, height, yCenter;
  };
  // Rings around a centre on the water, a large seed shift, calm water.
  for (const Case& k : {Case{1841, 40, 50, 0.8f}, Case{-99999, 90, 100, 0.7f},
                        Case{3, 0, 80, 0.9f}}) {
    SceneFixture s;
    s.params.randomSeed = k.seed;
    s.params.wavinessFloat = k.waviness;
    s.params.heightFloat = k.height;
    s.params.yCenter = k.yCenter;
    RenderContext& c = s.Derive();
    const double h = CameraHeight(c);
    const Vec3d eye{0, h, 0};
    for (int i = 0; i < 12; ++i) {
      const double u = -0.3 + 0.05 * i, b = 0.02 + 0.03 * i;
      const Vec3d ray = CameraRay(u, b, c);
      const double footprint = PixelOctaveWeights({u, b}, eye, ray, c, uint32_t(i));
      EXPECT_EQ(CoarseSurfaceGapAtEye(h, c), CoarseSurfaceGap(eye, c));
      c.maxMarch = 3 * (-h / ray.y);
      Vec3d P{}, Q{};
      CoarseGapState atP;
      ASSERT_TRUE(MarchToSurface(eye, ray, c, P, atP));
      ASSERT_TRUE(MarchToSurface(eye, ray, c, Q));
      EXPECT_EQ(P.x, Q.x);
      EXPECT_EQ(P.y, Q.y);
      EXPECT_EQ(P.z, Q.z);
      EXPECT_EQ(SurfaceGapAfterCoarse(P, atP, c), SurfaceGap(P, c));
      const Vec3d n1 = SurfaceNormal(P, footprint, c, atP, c.octaveWeight), n2 = SurfaceNormal(P, footprint, c);
      EXPECT_EQ(n1.x, n2.x);
      EXPECT_EQ(n1.y, n2.y);
      EXPECT_EQ(n1.z, n2.z);
    }
  }
}

}  // namespace
