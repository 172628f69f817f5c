#include "output/PsdSections.h"

int32_t WritePsdDocument(PsdFile& file, const PsdOptions& options, const PsdMetadata& meta,
                         const PsdLayerSource& source) {
  static const TiledImage kEmpty{};
  int32_t r = 0;
  r |= WritePsdHeader(file, options);
  r |= WriteColourModeData(file, options);
  r |= WriteImageResources(file, options, meta);
  r |= WriteLayerAndMask(file, options, source);
  r |= WriteMergedImage(file, options, source.image ? *source.image : kEmpty);
  return r ? kPsdWriteFailed : 0;
}
