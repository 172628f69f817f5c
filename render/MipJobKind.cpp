#include "render/MipJobKind.h"

#include <cstring>

#include "imaging/MipBuild.h"

void RunMipJob(TileJob& job) {
  MipJobParams mip;
  std::memcpy(&mip, job.params.bytes, sizeof mip);
  TiledImage* image = mip.image;
  const int32_t destination = mip.sourceLevel + 1;
  if (!image || destination > image->maxLevel) return;
  const IRect& batch = job.grid.batchRect;
  const IRect& tile = job.grid.jobRect;
  const IRect rect = {tile.top + batch.top, tile.left + batch.left, tile.bottom + batch.top,
                      tile.right + batch.left};
  if (job.kind == kJobMipSmooth)
    BuildMipLevelSmooth(image, mip.sourceLevel, rect, destination);
  else
    BuildMipLevel(image, mip.sourceLevel, rect, destination);
}
