/*
 * Writes HTML pages of thumbnails for a preset folder or for the memory dots, and renews the
 * thumbnails stored inside a folder's preset files. Three workers do this from given paths and
 * collect what went wrong in a PageReport; the dialog's commands first ask for the paths through
 * hooks, while PagesAfterRender runs the same workers with default hooks. Rendering a dot or a
 * preset loads it into the shared gParams, so the current settings are parked before and restored
 * after. Renders land in the working block's offlineImage, whose tiles have to be freed after use.
 * One failing file or dot is reported and the rest still run.
 */
#include "ui/PublishPages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/DialogFlags.h"
#include "host/PluginMain.h"
#include "imaging/MipBuild.h"
#include "imaging/Sampling.h"
#include "imaging/TiledImage.h"
#include "render/RenderDrivers.h"
#include "settings/DotMap.h"
#include "settings/ParamBlock.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsStores.h"
#include "settings/ThumbnailBlock.h"
#include "ui/HtmlPages.h"

namespace {

// The headless thumbnail is rendered with its shorter side at most this
// long (the dialog's snapshot cuts a square from a preview of about that
// size) and its longer side at most kMaxOfflineThumbnailSide.
constexpr int32_t kThumbnailRenderSide = 128;
constexpr int32_t kMaxOfflineThumbnailSide = 2048;

constexpr char kSavePageTitle[] = "Save an HTML page";
constexpr char kPickSourceTitle[] = "Pick any preset file of the folder to publish";
constexpr char kPresetsPageName[] = "Nuvra presets.html";
constexpr char kDotsPageName[] = "Nuvra memory dots.html";

bool gPresetsPageBusy = false;  // a presets page is being made (gExportBusy: a refresh runs)
PageRequests gRequests;         // what a scripted run asked for
bool gHaveRequests = false;

// ---------------------------------------------------------------------------
// Hooks with their defaults

struct WaitCursor {
  // Shows the wait cursor for as long as this object lives, so each way out of the scope takes it
  // back. It keeps a reference, so the hooks must outlive it.
  const PageHooks& hooks;
  explicit WaitCursor(const PageHooks& h) : hooks(h) {
    if (hooks.setWaitCursor) hooks.setWaitCursor(hooks.context, true);
  }
  ~WaitCursor() {
    if (hooks.setWaitCursor) hooks.setWaitCursor(hooks.context, false);
  }
};

bool DotHoldsSettings(const PageHooks& hooks, int32_t n) {
  // A hook's answer is final. Without one, a dot counts only when it is marked persistent and its
  // store file can actually be opened.
  if (hooks.dotHoldsSettings) return hooks.dotHoldsSettings(hooks.context, n);
  if (n < 0 || n >= kMemoryDotCount || gDotPersistent[n] != 1) return false;
  char name[64];
  if (!SlotFileName(n, name, sizeof name)) return false;
  const int fd = OpenStoreFile(name, false);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool MakeThumbnail(const PageHooks& hooks) {
  if (hooks.makeThumbnail) return hooks.makeThumbnail(hooks.context);
  return RenderThumbnailOffline(hooks.context);
}

void Problem(const PageHooks& hooks, PageReport& report, int32_t result, const std::string& text) {
  report.problems.push_back(text);
  // The first problem decides the result and later ones only add their text: a failed render
  // followed by a failed write stays kPageRenderFailed.
  if (report.result == kPageDone) report.result = result;
  if (hooks.report) hooks.report(hooks.context, text.c_str());
}

// Matches anywhere in the text, not just at its end; a null text matches nothing.
bool ContainsNoCase(const char* text, const char* part) {
  return text && strcasestr(text, part) != nullptr;
}

// An open folder's entries, in the order the file system gives them.
struct FolderListing {
  int fd = -1;
  DIR* dir = nullptr;
  explicit FolderListing(const char* folder) {
    if (!folder || !folder[0]) return;
    fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // closedir closes the descriptor it was given, so the directory stream gets a copy. The first
    // one stays open for the calls that reach entries relative to this folder.
    const int listFd = dup(fd);
    dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir && listFd >= 0) close(listFd);
  }
  ~FolderListing() {
    if (dir) closedir(dir);
    if (fd >= 0) close(fd);
  }
  bool ok() const { return dir != nullptr; }
  // The next name, or null at the end.
  const char* Next() {
    // The returned name lives in the stream's buffer and holds only until the next call; a caller
    // that needs it longer must copy it.
    while (const dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) return e->d_name;
    }
    return nullptr;
  }
};

// The entry's status without following a link; false when it has none.
bool EntryStatus(int folder, const char* name, struct stat* st) {
  return fstatat(folder, name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

// A file we may not write, or that nobody may (a file marked read-only
// stays so even for the superuser).
bool ReadOnly(int folder, const char* name, const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
         faccessat(folder, name, W_OK, AT_EACCESS) != 0;
}

// A file of the folder opened for reading (regular files only, never
// blocking on a pipe); -1 otherwise.
int OpenEntryForReading(int folder, const char* name, bool followLink) {
  // O_NONBLOCK keeps the open from hanging on a pipe with no writer. The type is then checked on
  // the descriptor, not on the name, so the file tested is the one that will be read.
  const int fd =
      openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  // Non-blocking mode was wanted only for the open, so reads get the normal behaviour back.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

void CopyPath(char* to, const char* from) {
  // The target must hold 260 bytes. A longer path is cut to 259 and a null one becomes empty.
  std::snprintf(to, 260, "%s", from ? from : "");
}

// The folder of a chosen file, with its trailing '/'.
void FolderOfFile(const char* path, char* folder) {
  const char* slash = std::strrchr(path, '/');
  // "/a/b/sea.q8r" gives "/a/b/", and a path without a slash gives an empty folder. A folder part
  // of 260 bytes or more leaves the target unchanged, as there would be no room for the closing
  // zero.
  const size_t n = slash ? size_t(slash - path) + 1 : 0;
  if (n < 260) {
    std::memcpy(folder, path, n);
    folder[n] = 0;
  }
}

// The view fields a thumbnail render changes.
struct SavedFields {
  // RenderThumbnailOffline puts back just these and not the whole record, because
  // RewritePresetThumbnails still has to encode the loaded preset from gParams afterwards.
  int32_t panX, panY, renderTarget, previewScale, outputSizeMode;
};
SavedFields SaveFields(const ParamBlock& p) {
  return {p.panX, p.panY, p.renderTarget, p.previewScale, p.outputSizeMode};
}
void RestoreFields(ParamBlock& p, const SavedFields& s) {
  p.panX = s.panX;
  p.panY = s.panY;
  p.renderTarget = s.renderTarget;
  p.previewScale = s.previewScale;
  p.outputSizeMode = s.outputSizeMode;
}

// The current settings parked in the spare slot while other settings are
// loaded. They come back from a copy of the whole record: the file form
// keeps the light and a few other fields only to hundredths, and the
// centre only to 1/65536, so reading the slot back would move them.
struct ParkedSettings {
  ParamBlock whole;
  void Park() {
    std::memcpy(static_cast<void*>(&whole), gParams, sizeof whole);
    StoreSlot(gGlobals, kParkingSlot);
  }
  // Valid only after Park, which fills the copy.
  void Restore() { std::memcpy(static_cast<void*>(gParams), &whole, sizeof whole); }
};

// Renders the current settings into the offline image at width x height
// (8-bit RGBA); false (image without tiles, *why filled) when it cannot.
bool RenderOfflineImage(int32_t width, int32_t height, std::string* why) {
  // After true the caller owns the image's tiles and must free them; after false none are left.
  // renderTarget and previewScale stay changed either way, so callers restore them.
  PluginGlobals& g = *gGlobals;
  TiledImage& image = g.workingBlock->offlineImage;
  // Drops what an earlier render left behind before the image is set up anew.
  FreeTiles(&image);
  image.owner = &g;
  if (!InitTiledImage(&image, width, height, Rgba8, EdgeClamp)) {
    *why = "no memory for a " + std::to_string(width) + " x " + std::to_string(height) + " image";
    return false;
  }
  if (!PrepareOfflineSource(&image)) {
    FreeTiles(&image);
    *why = "no memory for the picture to render from";
    return false;
  }
  ParamBlock& p = *gParams;
  p.renderTarget = kTargetOfflineImage;
  p.previewScale = 1;
  // The working block points at the image only during the render and is cleared before the outcome
  // is looked at, so no failure leaves the pointer set.
  g.workingBlock->renderOutput = &image;
  const int16_t before = GetResult();
  const bool rendered = RenderOffline(&image);
  g.workingBlock->renderOutput = nullptr;
  // An error counts against this render only if the result was clean before it. One left over from
  // earlier work does not make a finished image fail.
  if (!rendered || (before == noErr && GetResult() != noErr)) {
    FreeTiles(&image);
    *why = rendered ? "the render was stopped" : "no memory for the picture to render from";
    return false;
  }
  return true;
}

bool RenderReady(std::string* why) {
  if (!gGlobals || !gParams || !gGlobals->workingBlock) {
    *why = "no working buffers";
    return false;
  }
  // Tested after the buffers: RenderOfflineImage needs both the working block and a source picture
  // with tiles.
  if (!gGlobals->sourceImage.tiles) {
    *why = "no picture loaded to render";
    return false;
  }
  return true;
}

// The name with its last extension replaced by ".q5q".
std::string RenamedToQ5q(const char* name) {
  std::string n(name);
  // "sea.v2.q9q" becomes "sea.v2.q5q"; a name without a point just gets the extension added.
  const size_t point = n.rfind('.');
  if (point != std::string::npos) n.erase(point);
  return n + ".q5q";
}

// Writes bytes as the folder's file `name`, completed under a temporary
// name first, keeping the old file's mode.
bool ReplaceFile(int folder, const char* name, const std::vector<uint8_t>& bytes, int mode) {
  char temp[kPagePathCapacity];
  const int fd = CreatePartFile(folder, name, temp, mode);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes, so the loop goes on from where it stopped. An
    // interrupted call is tried again, and any other failure ends the loop with done short.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  // Closing can still report a write error, so its result counts too. The part file takes the real
  // name only when everything arrived; otherwise it is removed and the old file stays as it was.
  const bool closed = close(fd) == 0;
  if (done != bytes.size() || !closed) {
    unlinkat(folder, temp, 0);
    return false;
  }
  return CommitPartFile(folder, temp, name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Thumbnails

void DotThumbnailSize(int32_t length, int32_t* width, int32_t* height) {
  // Without globals a square is assumed.
  const IRect f = gGlobals ? gGlobals->offlineRect : IRect{0, 0, 1, 1};
  const int64_t w = int64_t(f.right) - f.left, h = int64_t(f.bottom) - f.top;
  if (length < 1) length = 1;
  int64_t tw = length, th = length;
  // The longer side gets the full length: 3000 x 2000 at length 150 gives 150 x 100. A very narrow
  // picture could come out as 0, so both sides are held at 1 or more.
  if (w >= h) th = h * length / (w > 0 ? w : 1);
  else tw = w * length / h;
  *width = int32_t(tw < 1 ? 1 : tw);
  *height = int32_t(th < 1 ? 1 : th);
}

// Renders dot n with its longer side at the given length. After kPageDone the picture waits in
// offlineImage and the caller frees it; after another result there is nothing to free.
int32_t RenderDotThumbnail(int32_t n, int32_t length, std::string* why) {
  std::string local;
  if (!why) why = &local;
  if (!RenderReady(why)) return kPageRenderFailed;
  ParamBlock& p = *gParams;
  // Parked only once RenderReady has confirmed that gParams exists, and restored below whether or
  // not the dot could be loaded and rendered.
  ParkedSettings parked;
  parked.Park();

  int32_t result = kPageDone;
  if (!LoadSlot(gGlobals, n)) {
    *why = "its settings could not be read";
    result = kPageFailed;
  } else {
    int32_t width = 1, height = 1;
    DotThumbnailSize(length, &width, &height);
    // Replaces the mode that came in with the slot's own settings.
    p.outputSizeMode = 3;
    if (!RenderOfflineImage(width, height, why)) result = kPageRenderFailed;
  }
  parked.Restore();
  // An offline render of the input's size was the last one asked for (a
  // PSD size chosen before is asked for again by the size dialog).
  p.outputSizeMode = 3;
  return result;
}

// Renders the current settings small and puts the middle square into the display's thumbnail
// image. Apart from the view fields, which are put back, the settings stay as loaded.
bool RenderThumbnailOffline(void*) {
  std::string why;
  if (!RenderReady(&why) || !HaveDisplayThumbnail(gGlobals)) return false;
  PluginGlobals& g = *gGlobals;
  ParamBlock& p = *gParams;
  const SavedFields fields = SaveFields(p);
  const IRect f = g.offlineRect;
  const double w = double(f.right) - f.left, h = double(f.bottom) - f.top;
  if (w < 1 || h < 1) return false;
  const double shorter = w < h ? w : h, longer = w < h ? h : w;
  // 4000 x 3000 is reduced by 3000 / 128 = 23.44 to 171 x 128. A picture whose shorter side is 128
  // or less is not enlarged.
  double reduce = shorter > kThumbnailRenderSide ? shorter / kThumbnailRenderSide : 1.0;
  // Long strips are limited by their longer side instead: 20000 x 500 would come out 5120 long, so
  // the factor becomes 20000 / 2048 = 9.77 and the render 2048 x 51.
  if (longer / reduce > kMaxOfflineThumbnailSide) reduce = longer / kMaxOfflineThumbnailSide;
  const int32_t rw = int32_t(w / reduce + 0.5) < 1 ? 1 : int32_t(w / reduce + 0.5);
  const int32_t rh = int32_t(h / reduce + 0.5) < 1 ? 1 : int32_t(h / reduce + 0.5);
  p.outputSizeMode = 3;
  const bool rendered = RenderOfflineImage(rw, rh, &why);
  // Comes before the test, so the fields return after a failed render as well.
  RestoreFields(p, fields);
  if (!rendered) return false;

  // The square at the middle, as the dialog's snapshot cuts it from the preview.
  TiledImage& image = g.workingBlock->offlineImage;
  const int32_t side = rw < rh ? rw : rh;
  TiledImage square{};
  square.owner = &g;
  bool ok = InitTiledImage(&square, side, side, Rgba8, EdgeClamp);
  if (ok) {
    // For 171 x 128 the square is 128 wide and starts at column (171 - 128) / 2 = 21.
    const int32_t x0 = (rw - side) / 2, y0 = (rh - side) / 2;
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x) {
        float px[4];
        ReadPixel(x0 + x, y0 + y, &image, 0, px);
        // The stored thumbnail is made opaque whatever alpha the render left.
        px[3] = 1.0f;
        WritePixel(x, y, &square, 0, px);
      }
    // Runs after the last pixel is written, because the smaller levels are made from the full-size
    // one, and before the resampling that reads the square.
    BuildMipLevels(&square);
    const IRect all = {0, 0, g.thumbnailImage.height[0], g.thumbnailImage.width[0]};
    ResampleImage(&square, &g.thumbnailImage, {0, 0, side, side}, all, 0.1f);
    FreeTiles(&square);
  }
  // Freed whether or not the square could be made; the caller gets only the thumbnail image.
  FreeTiles(&image);
  return ok;
}

// ---------------------------------------------------------------------------
// The presets page

PageReport WritePresetsPage(const PageHooks& hooks, const char* folder, const char* pagePath,
                            int32_t columns) {
  PageReport report;
  // ReadSettings puts each preset's stored picture into the display thumbnail, so without that
  // image there is nowhere to read to.
  if (!gGlobals || !HaveDisplayThumbnail(gGlobals)) {
    Problem(hooks, report, kPageUnopened, "no thumbnail image to read the presets into");
    return report;
  }
  FolderListing listing(folder);
  if (!listing.ok()) {
    Problem(hooks, report, kPageUnopened,
            std::string(folder ? folder : "") + ": the folder cannot be listed: " +
                std::strerror(errno));
    return report;
  }
  HtmlWriter page;
  if (OpenPage(&page, pagePath, folder, kPresetsPageKind, columns) != 0) {
    Problem(hooks, report, kPageUnopened,
            std::string(pagePath ? pagePath : "") + ": the page cannot be opened");
    return report;
  }
  while (const char* name = listing.Next()) {
    struct stat st;
    // A link is not followed here, so a link to a folder passes this test. OpenEntryForReading
    // then turns it down, and it gets a cell without a picture.
    if (!EntryStatus(listing.fd, name, &st) || S_ISDIR(st.st_mode)) continue;
    if (!ContainsNoCase(name, ".q8r")) continue;
    // The cell is written before the thumbnail is read, so a preset that cannot be opened or has
    // no thumbnail still appears under its name.
    WriteImageCell(&page, name, name, kPresetCellSize, kPresetCellSize);
    ++report.cells;

    bool thumbnailRead = false;
    const int fd = OpenEntryForReading(listing.fd, name, true);  // only read
    // Only the thumbnail is read, which is why this function does not park the current settings.
    if (fd >= 0) ReadSettings(gGlobals, fd, kReadThumbnailOnly, &thumbnailRead);  // closes fd
    // A preset without a stored thumbnail gets no picture (the display
    // thumbnail still holds the one read before).
    if (!thumbnailRead) continue;
    const std::string image = CleanFileName(std::string(CutAtLastPoint(name)) + ".jpg");
    const int32_t written = WritePageImage(&page, image.c_str(), &gGlobals->thumbnailImage);
    if (written == kPageImageWritten) {
      ++report.imagesWritten;
    } else if (written == kPageImageFailed) {
      Problem(hooks, report, kPageFailed,
              std::string(page.imageFolder) + image + ": the image could not be written");
    }
    // kPageImageTooLong: an image path over 259 bytes is not written.
  }
  // The page counts as written when it closes properly, even if some images failed; those are
  // listed among the problems.
  report.pageWritten = ClosePage(&page) == 0;
  if (!report.pageWritten)
    Problem(hooks, report, kPageFailed,
            std::string(pagePath) + ": the page could not be written");
  return report;
}

// ---------------------------------------------------------------------------
// The memory-dots page

PageReport WriteDotsPage(const PageHooks& hooks, const char* pagePath, int32_t thumbnailLength) {
  PageReport report;
  HtmlWriter page;
  if (OpenPage(&page, pagePath, nullptr, kDotsPageKind, kDotsPageColumns) != 0) {
    Problem(hooks, report, kPageUnopened,
            std::string(pagePath ? pagePath : "") + ": the page cannot be opened");
    return report;
  }
  {
    WaitCursor wait(hooks);
    for (int32_t n = 0; n < kMemoryDotCount; ++n) {
      // Empty dots are left out altogether and get no cell.
      if (!DotHoldsSettings(hooks, n)) continue;
      char name[32];
      // Dots are counted from 0 in the code but from 1 in names and messages, so n = 0 becomes
      // "dot 1.jpg".
      std::snprintf(name, sizeof name, "dot %d.jpg", int(n + 1));
      std::string why;
      const int32_t rendered = RenderDotThumbnail(n, thumbnailLength, &why);
      // A thumbnail that could not be rendered keeps its cell at the size it would have.
      int32_t width = 1, height = 1;
      DotThumbnailSize(thumbnailLength, &width, &height);
      if (rendered == kPageDone) {
        TiledImage& image = gGlobals->workingBlock->offlineImage;
        // The size is taken from the rendered image, so the cell matches the file exactly.
        width = image.width[0];
        height = image.height[0];
        // Unlike on the presets page, an image path that is too long is reported as a problem here
        // too.
        if (WritePageImage(&page, name, &image) == kPageImageWritten)
          ++report.imagesWritten;
        else
          Problem(hooks, report, kPageFailed,
                  std::string(page.imageFolder) + name + ": the image could not be written");
        // Released before the next dot is rendered, whether or not the file was written.
        FreeTiles(&image);
      } else {
        Problem(hooks, report, rendered,
                "dot " + std::to_string(n + 1) + ": the thumbnail could not be rendered (" + why +
                    "); no image was written for it");
      }
      WriteImageCell(&page, name, name, width, height);
      ++report.cells;
    }
  }
  report.pageWritten = ClosePage(&page) == 0;
  if (!report.pageWritten)
    Problem(hooks, report, kPageFailed,
            std::string(pagePath) + ": the page could not be written");
  return report;
}

// ---------------------------------------------------------------------------
// Rewriting the thumbnails of a preset folder

PageReport RewritePresetThumbnails(const PageHooks& hooks, const char* folder) {
  // Loads each writable preset of the folder, renders its thumbnail anew and replaces the file.
  // Problems with one file do not stop the others.
  PageReport report;
  if (!gGlobals || !gParams) {
    Problem(hooks, report, kPageFailed, "no settings to work with");
    return report;
  }
  FolderListing listing(folder);
  if (!listing.ok()) {
    Problem(hooks, report, kPageUnopened,
            std::string(folder ? folder : "") + ": the folder cannot be listed: " +
                std::strerror(errno));
    return report;
  }
  ParkedSettings parked;
  // Each file below is loaded over the current settings. Every skip inside the loop is a continue,
  // so the Restore at the end is always reached.
  parked.Park();
  if (hooks.repaint) hooks.repaint(hooks.context);
  {
    WaitCursor wait(hooks);
    while (const char* entry = listing.Next()) {
      // Copied because the name is still needed after other calls, and the listing's own buffer is
      // reused for the next entry.
      const std::string name(entry);
      struct stat st;
      // Folders, links and other non-files, and read-only files are skipped.
      if (!EntryStatus(listing.fd, name.c_str(), &st) || !S_ISREG(st.st_mode)) continue;
      if (ReadOnly(listing.fd, name.c_str(), st)) continue;
      if (!ContainsNoCase(name.c_str(), "q9q") && !ContainsNoCase(name.c_str(), "q5q")) continue;

      // Starts each file from the same look, so that values of the previous preset are not carried
      // into one that does not set them.
      SetDefaultLook();
      const int fd = OpenEntryForReading(listing.fd, name.c_str(), false);
      const int read = fd >= 0 ? ReadSettings(gGlobals, fd, kReadIntoParams, nullptr)
                               : int(kSettingsReadNoFile);
      // A file that does not read whole as settings is not one of ours to
      // rewrite.
      if (read != kSettingsReadOk) continue;
      // The settings take the name of the file they came from, cut to the field's size if need be.
      std::snprintf(gParams->name, sizeof gParams->name, "%s", name.c_str());
      if (hooks.settingsLoaded) hooks.settingsLoaded(hooks.context);
      // Must succeed before anything is encoded; otherwise the file would be saved with the
      // previous preset's picture.
      if (!MakeThumbnail(hooks)) {
        Problem(hooks, report, kPageRenderFailed,
                name + ": the thumbnail could not be rendered; the file was left as it was");
        continue;
      }
      const std::vector<uint8_t> bytes = EncodeSettings(gGlobals, true);
      // The mask drops the file type bits and keeps the permission bits for the new file.
      if (!ReplaceFile(listing.fd, name.c_str(), bytes, int(st.st_mode & 07777))) {
        Problem(hooks, report, kPageFailed, name + ": could not be rewritten");
        continue;
      }
      ++report.imagesWritten;
      if (ContainsNoCase(name.c_str(), "q9q")) {
        const std::string renamed = RenamedToQ5q(name.c_str());
        // The file is already safely rewritten under its old name at this point. RENAME_NOREPLACE
        // makes the call fail when the new name is taken, so another preset is not overwritten;
        // the file then keeps its old name and the problem is reported.
        if (renameat2(listing.fd, name.c_str(), listing.fd, renamed.c_str(), RENAME_NOREPLACE) != 0)
          Problem(hooks, report, kPageFailed,
                  name + ": rewritten, but not renamed to " + renamed + ": " +
                      std::strerror(errno));
      }
    }
  }
  parked.Restore();
  return report;
}

// ---------------------------------------------------------------------------
// The dialog's commands

PageReport PublishPresetsPage(const PageHooks& hooks) {
  PageReport report;
  // Stands until a worker's report replaces it, so each early way out and each dismissed dialog
  // comes back as cancelled.
  report.result = kPageCancelled;
  if (gPresetsPageBusy || !gParams || !hooks.choosePresetFile || !hooks.choosePagePath)
    return report;
  gPresetsPageBusy = true;
  char chosen[kPathBytes] = {};
  if (hooks.choosePresetFile(hooks.context, kPickSourceTitle, chosen, gParams->sourceFolder) == 1) {
    // The chosen file matters only for its folder, which is kept in the settings and offered again
    // next time.
    FolderOfFile(chosen, gParams->sourceFolder);
    char page[kPathBytes];
    // The default name is filled in before the dialog opens, and the chosen path comes back in the
    // same buffer.
    CopyPath(page, kPresetsPageName);
    const bool dialogOpen = hooks.fileDialogOpen && hooks.fileDialogOpen(hooks.context);
    if (!dialogOpen && hooks.choosePagePath(hooks.context, kSavePageTitle, kPresetsPageName,
                                            page, gParams->psdPath) == 1) {
      {
        WaitCursor wait(hooks);
        report = WritePresetsPage(hooks, gParams->sourceFolder, page, kPresetsPageColumns);
      }
      // The page is opened only when it was written, and after the inner scope has taken the wait
      // cursor away.
      if (report.pageWritten && hooks.openPage) hooks.openPage(hooks.context, page);
    }
  }
  gPresetsPageBusy = false;
  gExportBusy = false;
  return report;
}

PageReport PublishDotsPage(const PageHooks& hooks) {
  PageReport report;
  report.result = kPageCancelled;
  if (!gParams || !hooks.choosePagePath) return report;
  // A file dialog that is already open ends the command before a second one is asked for.
  if (hooks.fileDialogOpen && hooks.fileDialogOpen(hooks.context)) return report;
  char page[kPathBytes];
  CopyPath(page, kDotsPageName);
  if (hooks.choosePagePath(hooks.context, kSavePageTitle, kDotsPageName, page,
                           gParams->psdPath) != 1)
    return report;
  report = WriteDotsPage(hooks, page);
  if (report.pageWritten && hooks.openPage) hooks.openPage(hooks.context, page);
  return report;
}

PageReport RefreshPresetThumbnails(const PageHooks& hooks) {
  PageReport report;
  report.result = kPageCancelled;
  // A refresh that is already running turns a second one away; ExportBusy lets others ask for the
  // same flag.
  if (gExportBusy || !gParams || !hooks.choosePresetFile) return report;
  gExportBusy = true;
  char chosen[kPathBytes] = {};
  if (hooks.choosePresetFile(hooks.context, kPickSourceTitle, chosen, gParams->sourceFolder) == 1) {
    FolderOfFile(chosen, gParams->sourceFolder);
    report = RewritePresetThumbnails(hooks, gParams->sourceFolder);
  }
  gExportBusy = false;
  return report;
}

bool ExportBusy() { return gExportBusy; }

// ---------------------------------------------------------------------------
// Headless requests

void RequestPagesAfterRender(const PageRequests& requests) {
  // Replaces any earlier requests as a whole; they are not added together. With none of the three
  // set, nothing is left to do.
  gRequests = requests;
  gHaveRequests = requests.presetsPage || requests.dotsPage || requests.refreshThumbnails;
}

void ForgetPageRequests() {
  gRequests = PageRequests{};
  gHaveRequests = false;
}

int32_t PagesAfterRender() {
  if (!gHaveRequests) return 0;
  // The requests are copied and forgotten first, so they run once and a second call returns 0.
  const PageRequests r = gRequests;
  ForgetPageRequests();
  // Without hooks no wait cursor appears, no page is opened, and preset thumbnails are made by
  // RenderThumbnailOffline.
  const PageHooks headless;
  int32_t result = 0;
  auto note = [&](const PageReport& report) {
    // Keeps the first result that is not 0. The later requests still run, but their results no
    // longer change what is returned.
    if (result == 0) result = report.result;
  };
  if (r.presetsPage) {
    if (gParams) CopyPath(gParams->sourceFolder, r.presetsFolder);
    note(WritePresetsPage(headless, r.presetsFolder, r.presetsPagePath, r.columns));
  }
  if (r.dotsPage) note(WriteDotsPage(headless, r.dotsPagePath));
  if (r.refreshThumbnails) note(RewritePresetThumbnails(headless, r.refreshFolder));
  return result;
}
