#include "imaging/HostPixelFormat.h"

#include "host/HostServices.h"
#include "host/PluginMain.h"
#include "platform/PluginApi.h"

namespace {

void FillPreview(HostPixelFormat& f, const PluginGlobals* g) {
  if (!g || !g->previewBuffer || g->previewWidth <= 0 || g->previewHeight <= 0) return;
  const int64_t stride = int64_t(g->previewWidth) * g->previewHeight;
  const int32_t planes = g->previewPlanes;
  // The colour writer touches three planes, the gray writer one.
  const int64_t needed = stride * (planes >= 3 ? 3 : 1);
  if (planes < 1 || needed > g->previewBufferSize) return;
  f.preview = g->previewBuffer;
  f.previewWidth = g->previewWidth;
  f.previewHeight = g->previewHeight;
  f.previewStride = int32_t(stride);
  f.previewPlanes = planes;
}

}  // namespace

void FillHostPixelFormat(HostPixelFormat& f, int32_t target, int32_t glue,
                         TiledImage* targetImage, const PluginGlobals* globals) {
  f = HostPixelFormat{};
  f.target = target;
  f.glue = glue;
  f.targetImage = targetImage;

  int32_t mode = plugInModeRGBColor, depth = 8;
  if (const FilterRecord* fr = gFilterRecord) {
    mode = fr->imageMode;
    depth = fr->depth;
    f.hasTransparency = fr->filterCase == filterCaseEditableTransparencyNoSelection ||
                        fr->filterCase == filterCaseEditableTransparencyWithSelection;
    f.planes = fr->planes;
    f.inputPlanes = fr->inHiPlane - fr->inLoPlane + 1;
    f.columnStep = fr->planes;
    // The transparency plane follows the layer's colour planes.
    f.alphaPlane = fr->inLayerPlanes > 0 ? fr->inLayerPlanes : fr->planes - 1;
    if (target != 2) {
      f.input = fr->inData;
      f.inputRowBytes = fr->inRowBytes;
      f.output = fr->outData;
      f.outputRowBytes = fr->outRowBytes;
      f.outputRect = GetOutRect();
      if (fr->haveMask && fr->maskData) {
        f.mask = static_cast<const uint8_t*>(fr->maskData);
        f.maskRowBytes = fr->maskRowBytes;
      }
    }
  }

  f.gray = f.planes < 3;
  f.is8Bit = (mode == plugInModeGrayScale || mode == plugInModeRGBColor) && depth <= 8;
  f.is16Bit = (mode == plugInModeGray16 || mode == plugInModeRGB48) && depth == 16;
  f.is32Bit = mode == plugInModeRGB96 || mode == plugInModeGray32 || depth == 32;

  switch (target) {
    case 0:
      f.floatTarget = f.is32Bit;
      break;
    case 2:
      f.floatTarget =
          targetImage && (targetImage->format == GrayFloat || targetImage->format == RgbaFloat);
      break;
    default:
      f.floatTarget = 0;
      break;
  }

  if (f.is32Bit) {
    f.maxValue = 65535;
    f.alphaFull = 1;
    f.fullScale = 1.0f;
    f.halfValue = 32767;
    f.unitValue = 1;
  } else if (f.is16Bit) {
    f.maxValue = 32768;
    f.alphaFull = 32768;
    f.fullScale = 32768.0f;
    f.halfValue = 16384;
    f.unitValue = 1;
  } else {
    f.maxValue = 255;
    f.alphaFull = 255;
    f.fullScale = 255.0f;
    f.halfValue = 128;
    f.unitValue = 128;
  }
  f.invMaxValue = 1.0f / float(f.maxValue);
  f.invAlphaFull = 1.0f / float(f.alphaFull);
  f.invFullScale = 1.0f / f.fullScale;

  if (target == 1) FillPreview(f, globals);
}

PixelFormat HostWorkingFormat() {
  HostPixelFormat f;
  FillHostPixelFormat(f, 0, 1, nullptr, nullptr);
  return f.is32Bit ? RgbaFloat : f.is16Bit ? Rgba16 : Rgba8;
}
