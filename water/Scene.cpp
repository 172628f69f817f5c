// The scene of one render job: the derivation of the context from the settings
// and the image size (the spin frame's two mappings are inline in the header).
#include "water/Scene.h"

#include <algorithm>
#include <cmath>

#include "imaging/NoiseTables.h"
#include "imaging/TiledImage.h"
#include "settings/ParamBlock.h"
#include "water/WaveField.h"

// -----------------------------------------------------------------------------
// Derive scene
// -----------------------------------------------------------------------------

namespace {

constexpr float kInv65535 = 1.5259022e-5f;
constexpr int32_t kReflectionAddressMode = 2;
constexpr uint32_t kNoPixelSeed = 82593538;

void DeriveSpin(const ParamBlock& p, RenderContext& ctx) {
  float f = (p.spin / -90.0f) * 1.5707964f;  // minus the spin angle
  double c = std::cos(double(f)), s = std::sin(double(f));
  ctx.spinMatrix[0][0] = c;
  ctx.spinMatrix[0][1] = -s;
  ctx.spinMatrix[1][0] = s;
  ctx.spinMatrix[1][1] = c;
  double ci = std::cos(-double(f)), si = std::sin(-double(f));
  ctx.unspinMatrix[0][0] = ci;
  ctx.unspinMatrix[0][1] = -si;
  ctx.unspinMatrix[1][0] = si;
  ctx.unspinMatrix[1][1] = ci;
  ctx.pixelSize = 1.0 / double(ctx.width);

  // The image's extent across the turned horizon: twice the larger distance
  // of the two left corners from the line through the centre at angle f.
  double top = std::fabs(-(-0.5) * s + (-0.5 * ctx.aspect) * c);
  double bottom = std::fabs(-(-0.5) * s + (0.5 * ctx.aspect) * c);
  ctx.frameHeight = float(2.0 * std::max(top, bottom));
}

void DeriveScalars(const ParamBlock& p, const NoiseTables& noise, RenderContext& ctx) {
  ctx.altitudeScale = float(p.altitudeFloat * 0.01 * 5);
  ctx.rippleSpan = float(p.sizeFloat * 0.01 * 6 * ctx.altitudeScale);
  ctx.ringHeight = float(p.heightFloat * 0.01 * 0.2);
  if (ctx.rippleSpan > 0) ctx.invRippleSpan = float(1.0 / ctx.rippleSpan);
  ctx.horizonFrac = float(p.horizonFloat * 0.99 * 0.01);
  ctx.offsetFrac = float(p.offsetFloat * 0.01 * (1 - ctx.horizonFrac) + ctx.horizonFrac);
  ctx.flatPerspective = float((p.perspectiveFloat + 1) * 0.01 * 0.125 * 1.5);
  ctx.horizonPos = float((ctx.horizonFrac - 0.5) * ctx.frameHeight);
  ctx.offsetPos = float((ctx.offsetFrac - 0.5) * ctx.frameHeight);
  const float* r = noise.randomTable;
  for (int i = 0; i < 9; ++i) {
    ctx.flatRippleOffsets.x[i] = float((r[400 + 2 * i] - 0.5) * ctx.rippleSpan * 0.18);
    ctx.flatRippleOffsets.z[i] = float((r[401 + 2 * i] - 0.5) * ctx.rippleSpan * 0.18);
  }
  int32_t scale = std::max(p.previewScale, 1);
  // A scripted centre far outside the image gives a mark no i32 holds: it
  // converts as the processor does (INT32_MIN), never undefined.
  ctx.centreMarkX = TruncToInt32((ctx.width / float(scale)) * p.xCenter - float(p.panX / scale));
  ctx.centreMarkY = TruncToInt32((ctx.height / float(scale)) * p.yCenter - float(p.panY / scale));
}

void DeriveColours(const ParamBlock& p, RenderContext& ctx) {
  ctx.quality = p.renderTarget == kTargetPreview ? 10 : 50;
  ctx.renderStyle = p.waterStyle == 2 ? 2 : 1;
  ctx.flatStyle = ctx.renderStyle == 1;
  ctx.waterColour[0] = p.waterRed * kInv65535;
  ctx.waterColour[1] = p.waterGreen * kInv65535;
  ctx.waterColour[2] = p.waterBlue * kInv65535;
  ctx.waterColour[3] = 1.0f;
  ctx.glitterColour[0] = p.glitterRed * double(kInv65535);
  ctx.glitterColour[1] = p.glitterGreen * double(kInv65535);
  ctx.glitterColour[2] = p.glitterBlue * double(kInv65535);
  for (int i = 0; i < 3; ++i) ctx.waterTint[i] = ctx.waterColour[i] * 0.333;
  ctx.crestColour[0] = 0.8;
  ctx.crestColour[1] = 0.9;
  ctx.crestColour[2] = 0.6;
  ctx.waveAmplitude = float(p.wavinessFloat * 0.01 * 4);
  ctx.brillianceFrac = float(p.brillianceFloat * 0.01);
  ctx.altitudeFrac = float(p.altitudeFloat * 0.01);
  ctx.perspectiveFrac = float(p.perspectiveFloat * 0.01);
  ctx.octaveGain = float(p.complexityFloat * 0.16 * 0.01 + 0.08);
  double d = 1.0 - float(p.complexityFloat * 0.01);
  for (int k = 0; k < 5; ++k)
    ctx.octaveSharpness[k] = (0.01 - p.wavinessFloat * 0.0001) + d * 0.5 * d * k / 5;
}

// lightX and lightY place the light on a disc (centre straight up, rim on
// the horizon); only at the centre does lightZ give the height.
void DeriveLight(const ParamBlock& p, RenderContext& ctx) {
  float X = p.lightX, Y = p.lightZ, Z = -p.lightY;
  double r = std::sqrt(double(X) * X + double(Z) * Z);
  if (r > 0) {
    double s = std::sin(r * 3.141592653589793 / 2);
    X = float(X / r * s);
    Z = float(Z / r * s);
    // Rounding can push X^2 + Z^2 a hair above 1 on the rim.
    Y = std::sqrt(std::max(1 - X * X - Z * Z, 0.0f));
  }
  double L[3] = {X, Y, Z};
  if (Y < 0.01f) {
    L[1] = 0.01;
    double len = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
    if (len > 0)
      for (double& c : L) c /= len;
  }
  for (int i = 0; i < 3; ++i) ctx.lightDir[i] = L[i];
}

// The ground point of the mean water plane under the spin-frame point
// (u, b), b measured from the horizon; false when its ray does not descend.
bool GroundPoint(double u, double b, double cameraHeight, const RenderContext& ctx, Vec3d& g) {
  Vec3d d = CameraRay(u, b, ctx);
  if (d.y >= 0) return false;
  double t = cameraHeight / d.y;
  g = {-d.x * t, cameraHeight - d.y * t, -d.z * t};
  return true;
}

void DeriveCamera(const ParamBlock& p, const NoiseTables& noise, RenderContext& ctx) {
  ctx.focalLength = (1.0 - ctx.perspectiveFrac) + 0.2;
  double cameraHeight = CameraHeight(ctx);

  Vec3d d = CameraRay(0, (ctx.offsetFrac - 0.5) * ctx.frameHeight - ctx.horizonPos, ctx);
  ctx.offsetLineDepth = std::fabs(cameraHeight / d.y * d.z);

  ImagePoint start = ToImage(-1, ctx.offsetPos, ctx);
  ImagePoint end = ToImage(1, ctx.offsetPos, ctx);
  ctx.offsetLineStart[0] = float(start.x);
  ctx.offsetLineStart[1] = float(start.y);
  ctx.offsetLineEnd[0] = float(end.x);
  ctx.offsetLineEnd[1] = float(end.y);
  ctx.offsetLineDelta[0] = ctx.offsetLineEnd[0] - ctx.offsetLineStart[0];
  ctx.offsetLineDelta[1] = ctx.offsetLineEnd[1] - ctx.offsetLineStart[1];

  ctx.rippleFrequency = float(p.undulationFloat * 0.01 * 40);
  Vec2d c = MapToSpinFrame(p.xCenter, p.yCenter, ctx);
  Vec3d centre;
  if (!GroundPoint(c.u, c.v - ctx.horizonPos, cameraHeight, ctx, centre)) {
    ctx.rippleScale = 0;
    return;
  }
  ctx.rippleCentre[0] = centre.x;
  ctx.rippleCentre[1] = centre.y;
  ctx.rippleCentre[2] = centre.z;
  Vec3d side = centre;  // the side ray descends like the centre one
  GroundPoint(c.u + p.sizeFloat * 0.01 * 2, c.v - ctx.horizonPos, cameraHeight, ctx, side);
  Vec3d gap = side - centre;
  ctx.rippleScale = std::sqrt(Dot(gap, gap));
  ctx.invRippleScale = ctx.rippleScale > 0 ? 1.0 / ctx.rippleScale : 1.0;
  const float* r = noise.randomTable;
  for (int i = 0; i < 9; ++i) {
    ctx.rippleOffsets.x[i] = float((r[400 + 2 * i] - 0.5) * ctx.rippleScale * 0.18);
    ctx.rippleOffsets.z[i] = float((r[401 + 2 * i] - 0.5) * ctx.rippleScale * 0.18);
  }
}

}  // namespace

void SetContextImageSize(RenderContext& ctx, float width, float height) {
  ctx.width = width;
  ctx.height = height;
  ctx.aspect = height / width;
  ctx.invWidth = float(1.0 / width);
  ctx.invHeight = float(1.0 / height);
}

void DeriveScene(const ParamBlock& p, const NoiseTables& noise, RenderContext& ctx) {
  ctx.params = &p;
  ctx.noise = &noise;
  // Reflections look above the image's top edge: clamp and blur there. The
  // first job sets it before any worker reads the image.
  if (ctx.sourceImage && ctx.sourceImage->addressMode != kReflectionAddressMode)
    ctx.sourceImage->addressMode = kReflectionAddressMode;
  ctx.previewScale = p.previewScale;
  ctx.panX = p.panX;
  ctx.panY = p.panY;

  DeriveSpin(p, ctx);
  DeriveScalars(p, noise, ctx);
  DeriveColours(p, ctx);
  DeriveLight(p, ctx);
  DeriveCamera(p, noise, ctx);
  ctx.lodSeed = kNoPixelSeed;
  PrepareWaveTables(ctx);
}
