#include "render/TileJob.h"

TileGrid gTileGrid = {};

void SetupTileGrid(const IRect& rect) {
  TileGrid& g = gTileGrid;
  g.tileSize = kJobTileSize;
  g.width = rect.right - rect.left;
  g.height = rect.bottom - rect.top;
  g.batchRect = rect;
  if (g.width < 0) g.width = 0;
  if (g.height < 0) g.height = 0;
  g.tilesAcross = (g.width + kJobTileSize - 1) / kJobTileSize;
  g.tileCount = g.tilesAcross * ((g.height + kJobTileSize - 1) / kJobTileSize);
  g.tileIndex = 0;
}

void TileRect(TileGrid& g) {
  const int32_t across = g.tilesAcross > 0 ? g.tilesAcross : 1;
  const int32_t row = g.tileIndex / across;
  const int32_t column = g.tileIndex - row * across;
  const int32_t lastColumn = (g.width + kJobTileSize - 1) / kJobTileSize - 1;
  const int32_t lastRow = (g.height + kJobTileSize - 1) / kJobTileSize - 1;
  const int32_t w = column == lastColumn ? g.width - kJobTileSize * lastColumn : kJobTileSize;
  const int32_t h = row == lastRow ? g.height - kJobTileSize * lastRow : kJobTileSize;
  g.jobRect = {kJobTileSize * row, kJobTileSize * column, kJobTileSize * row + h,
               kJobTileSize * column + w};
  g.recordColumns = w + 2;
  g.recordRows = h + 2;
}
