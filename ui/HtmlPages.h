// HTML 4.01 pages of thumbnails: a table of cells, each a framed image from
// the page's "web_images" folder with a caption under it. The page is
// written byte by byte in the 8-bit code page (declared ISO-8859-1), every
// line break CR LF.
//
// Nothing is written outside the page's folder and its web_images folder:
// both are held open as directories, the page and every image are created
// inside them by name (never following a symbolic link), and a file reaches
// its name only once it is complete (written beside it under a temporary
// name, then renamed), so a failed write leaves no broken file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "imaging/TiledImage.h"
#include "platform/PluginApi.h"
#include "settings/ParamBlock.h"

constexpr int32_t kPresetsPageKind = 0;
constexpr int32_t kDotsPageKind = 3;
constexpr int32_t kMaxPageColumns = 10;
constexpr int32_t kPageNotOpened = 99;  // OpenPage: the page file cannot be opened
constexpr int32_t kPageWriteFailed = writErr;
// Paths are at most this many bytes (with the terminating zero).
constexpr size_t kPagePathCapacity = kPathBytes;
extern const char kPageImageFolder[];  // "web_images"

// The state of one page being written.
struct HtmlWriter {
  int folder = -1;                         // the page's folder, open
  int imageDir = -1;                       // its web_images folder, open
  int file = -1;                           // the page, under its temporary name
  char pageName[kPagePathCapacity] = {};   // the page's name in its folder
  char tempName[kPagePathCapacity] = {};   // its temporary name there
  char imageFolder[kPagePathCapacity] = {};    // the page's folder + "web_images/"
  char headingFolder[kPagePathCapacity] = {};  // presets page: the folder listed
  int32_t pageKind = kPresetsPageKind;
  int32_t columns = 5;      // thumbnails per row, 1..10
  int32_t column = 1;       // 1-based position of the next cell in the row
  int32_t row = 1;          // 1-based number of the current row
  int32_t captionSize = 3;  // font size of the captions
  std::string text;         // the page so far
};

// ---------------------------------------------------------------------------
// The three text transformations

// Names, captions and the heading's folder: " & < > as named entities,
// bytes 123..159 as "&#NNN;", 160..255 as the ISO-8859-1 entities of HTML 4
// ("&nbsp;" .. "&yuml;"); a zero byte writes nothing, every other byte stays.
std::string EscapeEntities(std::string_view text);
// Image addresses: letters and digits stay, every other byte is "%xx"
// (lowercase hexadecimal).
std::string EscapeAddress(std::string_view text);
// Names of image files: bytes below 32 become spaces; a byte above 127
// becomes (byte & 127) + 32, and '_' when that is a point; '\', '/' and ':'
// become '_'.
std::string CleanFileName(std::string_view name);

// The part after the last '/' (the whole text without one).
std::string_view FileNamePart(std::string_view path);
// The text before its last point (the whole text without one).
std::string_view CutAtLastPoint(std::string_view name);

// ---------------------------------------------------------------------------
// Writing a page

// Creates the web_images folder beside the page and opens the page; writes
// the head. 0, or kPageNotOpened (nothing written, writer closed) when the
// path is empty, longer than 259 bytes or names no file ("", ".", ".."), its
// folder cannot be opened, or the page or the image folder cannot be made
// (a name already taken by something other than a regular file, by a
// symbolic link or by a read-only file counts as such). headingFolder may
// be null.
int32_t OpenPage(HtmlWriter* writer, const char* path, const char* headingFolder,
                 int32_t pageKind, int32_t columns);
// One thumbnail cell of width x height pixels; imageName and caption are
// file names (or paths: their file-name part is used).
void WriteImageCell(HtmlWriter* writer, const char* imageName, const char* caption,
                    int32_t width, int32_t height);
// One empty cell.
void WritePadCell(HtmlWriter* writer);
// Fills the last row, ends the table and the page, writes it and gives it
// its name. 0, or kPageWriteFailed (the page is not written; an older page
// of that name stays as it was). The writer is closed either way.
int32_t ClosePage(HtmlWriter* writer);
// Closes the writer without writing the page (an error before ClosePage).
void AbandonPage(HtmlWriter* writer);

// Results of WritePageImage.
enum PageImageResult : int32_t {
  kPageImageWritten = 0,
  kPageImageBadName = 1,   // no usable file name (empty, '/', ".", "..")
  kPageImageTooLong = 2,   // the image's path would be longer than 259 bytes
  kPageImageFailed = 3,    // the file could not be created or written
};
// Writes the image as a JPEG file (quality 50, with the Exif and IPTC
// segments) named fileName in the web_images folder, replacing an older
// file of that name. fileName is used as given (clean it first).
int32_t WritePageImage(HtmlWriter* writer, const char* fileName, const TiledImage* image);

// ---------------------------------------------------------------------------
// Files inside an open folder, completed before they get their name

// Creates a new file beside `name` in the folder (mode 0666 less the umask,
// or `mode` when not negative); its name goes into tempName (capacity
// kPagePathCapacity). The descriptor, or -1.
int CreatePartFile(int folder, const char* name, char* tempName, int mode = -1);
// Renames the finished temporary file to `name` (replacing a writable
// regular file of that name, never a link, a folder or a read-only file);
// false, with the temporary file removed, when it fails.
bool CommitPartFile(int folder, const char* tempName, const char* name);
