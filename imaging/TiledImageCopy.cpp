#include "imaging/TiledImageCopy.h"

#include <cstring>

#include "imaging/ConvertLevel.h"
#include "imaging/MipBuild.h"
#include "imaging/ResampleImage.h"
#include "imaging/TiledImageCreate.h"

void CopyImage(const TiledImage* source, TiledImage* destination) {
  if (!source || !destination) return;
  if (source->width[0] == destination->width[0] && source->height[0] == destination->height[0]) {
    if (source->tiles && destination->tiles) ConvertLevel(source, destination, 0, 0);
    if (destination->edgeMode != EdgeNoMips) BuildMipLevels(destination);
    return;
  }
  const IRect from = {0, 0, source->height[0], source->width[0]};
  const IRect to = {0, 0, destination->height[0], destination->width[0]};
  ResampleImage(source, destination, from, to, 0.5f);
}

void CopyTiles(const TiledImage* source, TiledImage* destination) {
  if (!source || !destination || !source->tiles || !destination->tiles) return;
  if (source->width[0] != destination->width[0] || source->height[0] != destination->height[0] ||
      source->bytesPerPixel != destination->bytesPerPixel ||
      source->maxLevel != destination->maxLevel || source->totalBytes != destination->totalBytes)
    return;
  const int32_t first = source->firstTile[0], last = source->lastTile[source->maxLevel];
  for (int32_t i = first; i <= last; ++i) {
    const TileRecord& from = source->tiles[i];
    if (from.pixels && destination->tiles[i].pixels)
      std::memcpy(destination->tiles[i].pixels, from.pixels, size_t(TileBytes(source, from)));
  }
  destination->mipState = source->mipState;
}
