#include "imaging/LoadHostImage.h"

#include <cstdint>

#include "host/HostServices.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "imaging/LoadHostTile.h"
#include "imaging/TiledImage.h"
#include "settings/ParamBlock.h"

void LoadHostImage(TiledImage& image) {
  if (!gParams || !image.tiles) return;
  ParamBlock& p = *gParams;
  const int32_t scale = p.previewScale, panX = p.panX, panY = p.panY;
  const int32_t target = p.renderTarget;
  const IRect in = GetInRect(), out = GetOutRect(), mask = GetMaskRect();
  p.previewScale = 1;
  p.panX = p.panY = 0;

  bool complete = true;
  for (int32_t t = image.firstTile[0]; t <= image.lastTile[0]; ++t) {
    const TileRecord& tile = image.tiles[t];
    RequestHostRect({tile.top, tile.left, tile.top + tile.rows, tile.left + kTileSize});
    const OSErr err = AdvanceHostState();
    if (err != noErr) {
      SetResult(err);
      if (gGlobals) {
        gGlobals->internalError = kLoadHostImageError;
        gGlobals->loadingFullTiles = 0;
      }
      complete = false;
      break;
    }
    LoadHostTile(image, t);
  }

  if (complete) image.mipState = 1;
  p.previewScale = scale;
  p.panX = panX;
  p.panY = panY;
  p.renderTarget = target;
  SetInRect(in);
  SetOutRect(out);
  SetMaskRect(mask);
}
