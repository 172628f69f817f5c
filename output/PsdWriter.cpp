/*
 * Produces the layered document from the current settings, using the working block's offline image
 * as the layer. WritePsdFile saves the view state, opens the file, hands it to WritePsd and
 * restores the state whatever the result. WritePsd allocates the image, gathers the metadata, has
 * WritePsdDocument stream the sections, then finishes the file and frees the image. Both work on
 * the shared gParams and gGlobals.
 */
#include "output/PsdWriter.h"

#include <cstring>
#include <vector>

#include "host/HostServices.h"
#include "host/PluginMain.h"
#include "imaging/JpegMetadata.h"
#include "imaging/TiledImage.h"
#include "output/PsdKeywords.h"
#include "output/PsdProgress.h"
#include "output/PsdSections.h"
#include "render/JobRunner.h"
#include "render/RenderDrivers.h"

namespace {

void RenderLayer(TiledImage* image) { RenderOffline(image); }

// The host's colour profile, locked for the length of a write.
struct HostProfile {
  const uint8_t* bytes = nullptr;
  int32_t size = 0;
  Handle handle = nullptr;

  HostProfile() {
    const FilterRecord* fr = gFilterRecord;
    if (!fr || !fr->iCCprofileData || fr->iCCprofileSize <= 0 || !fr->handleProcs ||
        !fr->handleProcs->lockProc)
      return;
    Ptr p = fr->handleProcs->lockProc(fr->iCCprofileData, false);
    if (!p) return;
    // Set only once the lock has succeeded, so the destructor unlocks exactly what was locked.
    // Otherwise bytes stays null and size 0, which means no profile.
    handle = fr->iCCprofileData;
    bytes = reinterpret_cast<const uint8_t*>(p);
    size = fr->iCCprofileSize;
  }
  ~HostProfile() {
    if (handle && gFilterRecord && gFilterRecord->handleProcs &&
        gFilterRecord->handleProcs->unlockProc)
      gFilterRecord->handleProcs->unlockProc(handle);
  }
  // A copy would unlock the same handle a second time.
  HostProfile(const HostProfile&) = delete;
  HostProfile& operator=(const HostProfile&) = delete;
};

}  // namespace

int32_t WritePsd(PsdFile& file, const PsdOptions& options) {
  // This function takes over the open file, so each early return must close it, which also removes
  // the temporary.
  if (!gGlobals || !gGlobals->workingBlock || !gParams) {
    ClosePsdFile(file);
    return kPsdNoImage;
  }
  WorkingBlock& block = *gGlobals->workingBlock;

  KeywordList keywords;
  FillPsdKeywords(keywords, options.bytesPerChannel, gParams->glue);

  // An empty embedded image, then its tiles.
  TiledImage& image = block.offlineImage;
  image.owner = gGlobals;
  // The old pointer is dropped without being freed, so the image must own no tiles on entry.
  image.tiles = nullptr;
  image.tileCount = 0;
  image.heapOwned = 0;
  if (!InitTiledImage(&image, options.width, options.height,
                      PsdPixelFormat(options.bytesPerChannel), EdgeClamp)) {
    ClosePsdFile(file);
    return kPsdNoImage;
  }
  if (!PsdFitsFormat(options)) {
    FreeTiles(&image);
    ClosePsdFile(file);
    return kPsdWriteFailed;
  }
  // A layer of another size or format than the source image is rendered
  // from a copy of the picture: take its memory too before writing anything.
  const bool render = options.outputSizeMode == 3 || options.outputSizeMode == 6;
  // Runs only for output size modes 3 and 6. A failure here still precedes the first byte, so only
  // the tiles and the temporary need undoing.
  if (render && !PrepareOfflineSource(&image)) {
    FreeTiles(&image);
    ClosePsdFile(file);
    return kPsdNoImage;
  }
  gParams->renderTarget = kTargetOfflineImage;
  block.renderOutput = &image;

  // The two records and the profile stay in named locals because meta holds bare pointers into
  // them; they must outlive WritePsdDocument.
  const std::vector<uint8_t> iptc = BuildIptcRecord(TodayUtc());
  const std::vector<uint8_t> exif = BuildExifTiff();
  const HostProfile profile;
  const PsdMetadata meta{iptc.data(),   int32_t(iptc.size()), exif.data(),     int32_t(exif.size()),
                         profile.bytes, profile.size,         &keywords,       kMakerWebAddress};
  const PsdLayerSource source{&image, render ? RenderLayer : nullptr, &gGlobals->psdLayersDone};

  const int32_t written = WritePsdDocument(file, options, meta, source);
  // Called even after a failed section: the failed flag then makes it discard the temporary
  // instead of renaming it.
  const int32_t closed = FinishPsdFile(file);
  ReleaseOfflineSource();
  FreeTiles(&image);
  return written != 0 || closed != 0 ? kPsdWriteFailed : 0;
}

int32_t WritePsdFile(const PsdFileRecord& record) {
  if (!gParams || !gGlobals) return kPsdWriteFailed;
  ParamBlock& p = *gParams;
  PluginGlobals& g = *gGlobals;

  // Copied before the first assignment below, since the write changes the render target and scale
  // in place.
  const int32_t panX = p.panX, panY = p.panY, target = p.renderTarget, scale = p.previewScale;
  const IRect inRect = GetInRect(), outRect = GetOutRect(), maskRect = GetMaskRect();
  p.renderTarget = kTargetOfflineImage;
  p.previewScale = 1;
  if (g.workingBlock) g.workingBlock->renderOutput = &g.workingBlock->offlineImage;

  PsdOptions options;
  GetPsdOptions(g, options);
  g.psdLayerTotal = options.layerCount;
  // WritePsd passes this counter's address as layersDone, so it has to restart at zero for each
  // document.
  g.psdLayersDone = 0;

  // One byte longer than the record's field, so a path that fills it completely still ends in a
  // terminator.
  char path[sizeof record.path + 1];
  std::memcpy(path, record.path, sizeof record.path);
  path[sizeof record.path] = 0;

  int32_t result = kPsdWriteFailed;
  PsdFile file;
  if (OpenPsdFile(path, file)) {
    SetOfflineProgressHook(ShowPsdProgress);
    result = WritePsd(file, options);
    // Removed after success and failure alike, so later offline rendering does not report to this
    // document's progress display.
    SetOfflineProgressHook(nullptr);
  }

  p.panX = panX;
  p.panY = panY;
  p.renderTarget = target;
  p.previewScale = scale;
  SetInRect(inRect);
  SetOutRect(outRect);
  SetMaskRect(maskRect);
  // Comes last because it depends on the restored target and scale; the preview rectangles are set
  // again only if the caller was rendering the preview.
  if (p.renderTarget == kTargetPreview) SetPreviewRects(p.previewScale);
  return result;
}
