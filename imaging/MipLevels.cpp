#include <cstring>

#include "imaging/MipBuild.h"
#include "render/JobRunner.h"

void BuildMipLevels(TiledImage* image) {
  if (!image) return;
  if (image->maxLevel >= 1 && image->tiles) {
    const int32_t kind = image->mipFilter > 0 ? kJobMipSmooth : kJobMipLevel;
    for (int32_t k = 1; k <= image->maxLevel; ++k) {
      JobParams params = {};
      const MipJobParams mip = {image, k - 1, {0, 0, image->height[k], image->width[k]}};
      std::memcpy(params.bytes, &mip, sizeof mip);
      RunJobs(kind, &params);
    }
  }
  image->mipState = 2;
}
