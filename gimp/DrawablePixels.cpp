#include "gimp/DrawablePixels.h"

#include <cstring>

namespace {

// Linear precisions hand the filter the linear values, perceptual ones the
// perceptual values: whatever the drawable holds, without a tone-curve
// conversion on the way in or out.
bool IsLinear(GimpPrecision p) {
  switch (p) {
    case GIMP_PRECISION_U8_LINEAR:
    case GIMP_PRECISION_U16_LINEAR:
    case GIMP_PRECISION_U32_LINEAR:
    case GIMP_PRECISION_HALF_LINEAR:
    case GIMP_PRECISION_FLOAT_LINEAR:
    case GIMP_PRECISION_DOUBLE_LINEAR:
      return true;
    default:
      return false;
  }
}

// 8 and 16 bits go as they are; 32-bit integers, half, float and double
// all become 32-bit float, the filter's deepest depth.
int32_t FilterDepth(GimpPrecision p) {
  switch (p) {
    case GIMP_PRECISION_U8_LINEAR:
    case GIMP_PRECISION_U8_GAMMA:
      return 8;
    case GIMP_PRECISION_U16_LINEAR:
    case GIMP_PRECISION_U16_GAMMA:
      return 16;
    default:
      return 32;
  }
}

}  // namespace

bool DescribeDrawable(gint32 image, gint32 drawable, DrawableLayout* layout, std::string* why) {
  DrawableLayout l;
  const bool rgb = gimp_drawable_is_rgb(drawable);
  const bool gray = gimp_drawable_is_gray(drawable);
  if (!rgb && !gray) {
    *why = "only RGB and grayscale drawables can be filtered";
    return false;
  }
  l.colorPlanes = rgb ? 3 : 1;
  l.hasAlpha = gimp_drawable_has_alpha(drawable);
  l.width = gimp_drawable_width(drawable);
  l.height = gimp_drawable_height(drawable);
  gint x = 0, y = 0;
  gimp_drawable_offsets(drawable, &x, &y);
  l.offsetX = x;
  l.offsetY = y;
  const GimpPrecision precision = gimp_image_get_precision(image);
  l.depth = FilterDepth(precision);
  std::string name = rgb ? (IsLinear(precision) ? "RGB" : "R'G'B'") : (IsLinear(precision) ? "Y" : "Y'");
  if (l.hasAlpha) name += "A";
  name += l.depth == 8 ? " u8" : l.depth == 16 ? " u16" : " float";
  // The drawable's own colour space, so babl converts only the sample type.
  l.format = babl_format_with_space(name.c_str(), gimp_drawable_get_format(drawable));
  if (!l.format) {
    *why = "no pixel format " + name;
    return false;
  }
  *layout = l;
  return true;
}

bool ReadDrawable(gint32 image, gint32 drawable, const DrawableLayout& l, HostImage* out,
                  std::string* why) {
  HostImage img;
  img.width = l.width;
  img.height = l.height;
  img.colorPlanes = l.colorPlanes;
  img.hasAlpha = l.hasAlpha;
  img.depth = l.depth;
  if (!AllocateHostImage(img, why)) return false;
  GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
  if (!buffer) {
    *why = "cannot read the drawable's pixels";
    return false;
  }
  const GeglRectangle rect = {0, 0, l.width, l.height};
  gegl_buffer_get(buffer, &rect, 1.0, l.format, img.pixels.data(), gint(RowBytes(img)),
                  GEGL_ABYSS_NONE);
  g_object_unref(buffer);
  if (img.depth == 16) {
    uint16_t* p = reinterpret_cast<uint16_t*>(img.pixels.data());
    const size_t n = img.pixels.size() / 2;
    for (size_t i = 0; i < n; ++i) p[i] = FileToHost16(p[i]);
  }
  // The filter hands the profile on to the files it writes itself (PSD).
  if (GimpColorProfile* profile = gimp_image_get_color_profile(image)) {
    gsize length = 0;
    const guint8* icc = gimp_color_profile_get_icc_profile(profile, &length);
    if (icc && length > 0) img.iccProfile.assign(icc, icc + length);
    g_object_unref(profile);
  }
  *out = std::move(img);
  return true;
}

bool ReadSelectionMask(gint32 image, const DrawableLayout& l, std::vector<uint8_t>* mask) {
  if (gimp_selection_is_empty(image)) return false;
  GeglBuffer* buffer = gimp_drawable_get_buffer(gimp_image_get_selection(image));
  if (!buffer) return false;
  mask->assign(size_t(l.width) * size_t(l.height), 0);
  // The selection is the image's size; the drawable may sit anywhere on it,
  // and what lies outside the image is not selected.
  const GeglRectangle rect = {l.offsetX, l.offsetY, l.width, l.height};
  gegl_buffer_get(buffer, &rect, 1.0, babl_format("Y u8"), mask->data(), l.width, GEGL_ABYSS_NONE);
  g_object_unref(buffer);
  return true;
}

void WriteShadow(gint32 drawable, const DrawableLayout& l, const HostImage& image) {
  GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable);
  const GeglRectangle rect = {0, 0, l.width, l.height};
  if (image.depth == 16) {
    std::vector<uint16_t> values(image.pixels.size() / 2);
    std::memcpy(values.data(), image.pixels.data(), image.pixels.size());
    for (uint16_t& v : values) v = HostToFile16(v);
    gegl_buffer_set(shadow, &rect, 0, l.format, values.data(), gint(RowBytes(image)));
  } else {
    gegl_buffer_set(shadow, &rect, 0, l.format, image.pixels.data(), gint(RowBytes(image)));
  }
  gegl_buffer_flush(shadow);
  g_object_unref(shadow);
}
