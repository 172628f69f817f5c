/*
 * Builds a page of thumbnails as text in memory and gives it to the disk in one go at the end.
 * OpenPage opens both folders, creates the page under a temporary name and puts the head into the
 * writer's text; each cell then appends to that text and moves the column and row on. ClosePage
 * pads the last row, writes the text and renames the file, while AbandonPage drops it all. Images
 * go straight to disk through the open image folder, so they must be written between OpenPage and
 * ClosePage.
 */
#include "ui/HtmlPages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "imaging/Jpeg.h"

// Also goes into the image addresses unescaped, so it must stay a single folder name of plain
// characters.
const char kPageImageFolder[] = "web_images";

namespace {

constexpr char kLineBreak[] = "\r\n";
constexpr char kCellStart[] = "<td align=\"center\" valign=\"top\" width=\"20%\">";

// The HTML 4 entities of ISO-8859-1, 160 to 255.
const char* const kLatin1Entities[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// Plain ASCII ranges, independent of the locale: bytes above 127 do not count as letters.
bool IsAlphanumeric(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Setting the descriptor to -1 makes a second call harmless, so AbandonPage may run on a writer
// that is already closed.
void CloseIf(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The capacity includes the terminating zero, so a text of exactly that length is refused; the
// target is then left untouched.
bool CopyInto(char* to, size_t capacity, std::string_view from) {
  if (from.size() >= capacity) return false;
  std::memcpy(to, from.data(), from.size());
  to[from.size()] = 0;
  return true;
}

// A name that stays inside the folder it is opened in.
bool UsableFileName(std::string_view name) {
  // A zero byte inside the name would cut it short once it is passed on as a C string.
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Nothing, or a regular file (not a link) of that name that may be
// written (a file marked read-only stays so even for the superuser).
bool FreeOrRegular(int folder, const char* name, int* mode) {
  struct stat st;
  // Only "no such file" counts as free; any other error means the name cannot be judged and is
  // refused.
  if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  // At least one write bit must be set: a file of mode 0444 is refused here before the access
  // check, which the superuser would pass.
  if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
      faccessat(folder, name, W_OK, AT_EACCESS) != 0)
    return false;
  // Set only for an existing file, so a caller's starting value of -1 survives when the name is
  // free.
  if (mode) *mode = int(st.st_mode & 07777);
  return true;
}

void Put(HtmlWriter* w, std::string_view s) { w->text.append(s.data(), s.size()); }
void PutNumber(HtmlWriter* w, int64_t n) { w->text += std::to_string(n); }

// The end of a row and the spacer row after it.
void EndRow(HtmlWriter* w) {
  Put(w, "</tr>");
  Put(w, kLineBreak);
  Put(w, "<tr>");
  for (int32_t i = 0; i < w->columns; ++i) {
    Put(w, kCellStart);
    Put(w, "<p>&nbsp;</p></td>");
  }
  Put(w, "</tr>");
}

// Keeps the column within 1..columns between calls. With 5 columns the fifth cell moves it to 6,
// which ends the row, adds the spacer and starts again at 1.
void NextColumn(HtmlWriter* w) {
  w->column += 1;
  if (w->column > w->columns) {
    EndRow(w);
    w->row += 1;
    w->column = 1;
  }
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text, so the loop goes on from what was taken. A result of
    // zero counts as failure, or the loop could spin forever.
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text

std::string EscapeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const uint8_t c = uint8_t(ch);
    switch (c) {
      case 0: continue;
      case 34: out += "&quot;"; continue;
      case 38: out += "&amp;"; continue;
      case 60: out += "&lt;"; continue;
      case 62: out += "&gt;"; continue;
      default: break;
    }
    // These bytes and the ones above become plain ASCII references, so the result holds no byte
    // over 122. The longest code, "&#159;", takes 7 bytes with its zero and fits the buffer.
    if (c >= 123 && c <= 159) {
      char code[8];
      std::snprintf(code, sizeof code, "&#%03d;", int(c));
      out += code;
    } else if (c >= 160) {
      out += '&';
      // Byte 160 is entry 0 and 255 is entry 95; 233 gives entry 73, "&eacute;".
      out += kLatin1Entities[c - 160];
      out += ';';
    } else {
      out += ch;
    }
  }
  return out;
}

std::string EscapeAddress(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Three bytes for each input byte is the worst case, so the text does not have to grow again.
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const uint8_t c = uint8_t(ch);
    if (IsAlphanumeric(c)) {
      out += ch;
    } else {
      out += '%';
      // High half first: a space (32) becomes "%20" and a point "%2e".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string CleanFileName(std::string_view name) {
  std::string out(name);
  for (char& ch : out) {
    uint8_t c = uint8_t(ch);
    if (c < 32) {
      c = ' ';
    } else if (c > 127) {
      // The result lies in 32..159, so it can still be above 127: 233 gives 105 + 32 = 137. Byte
      // 142 would give 46, a point, and is replaced so that folding adds no false extension; real
      // points stay.
      c = uint8_t((c & 127) + 32);
      if (c == '.') c = '_';
    }
    // Must come after the folding, which can itself produce these characters: byte 175 turns into
    // 47, a '/'.
    if (c == '\\' || c == '/' || c == ':') c = '_';
    ch = char(c);
  }
  return out;
}

// The result is a view into the caller's text and lives no longer than that. A path ending in '/'
// gives an empty name, which OpenPage refuses.
std::string_view FileNamePart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "a.b.jpg" gives "a.b", and a name whose only point comes first gives an empty text.
std::string_view CutAtLastPoint(std::string_view name) {
  const size_t point = name.rfind('.');
  return point == std::string_view::npos ? name : name.substr(0, point);
}

// ---------------------------------------------------------------------------
// Files completed under a temporary name

int CreatePartFile(int folder, const char* name, char* tempName, int mode) {
  static std::atomic<uint32_t> counter{0};
  if (folder < 0 || !name || !tempName) return -1;
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::snprintf(tempName, kPagePathCapacity, ".nuvra-%ld-%u-%08x.part", long(getpid()),
                  unsigned(counter.fetch_add(1)), unsigned(random()));
    // Exclusive creation fails if the name exists, even as a link, so the descriptor belongs to a
    // file made by this call.
    const int fd = openat(folder, tempName,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode >= 0 ? mode_t(mode) : mode_t(0666));
    if (fd >= 0) {
      // The umask may have removed bits at creation; this sets the requested mode in full, so a
      // rewritten page keeps the permissions of the old one.
      if (mode >= 0) fchmod(fd, mode_t(mode));
      return fd;
    }
    // Only a name already taken is worth another try with a new name; other errors end the loop.
    if (errno != EEXIST) break;
  }
  // An empty name tells AbandonPage that there is no temporary file to remove.
  tempName[0] = 0;
  return -1;
}

bool CommitPartFile(int folder, const char* tempName, const char* name) {
  // The target is checked again because it may have changed since the page was opened. A rename
  // alone needs only write access to the folder and would replace a link or a read-only file.
  if (!FreeOrRegular(folder, name, nullptr) || renameat(folder, tempName, folder, name) != 0) {
    unlinkat(folder, tempName, 0);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The page

int32_t OpenPage(HtmlWriter* w, const char* path, const char* headingFolder, int32_t pageKind,
                 int32_t columns) {
  // The writer is reset without closing what it holds, so an earlier page in it must be closed or
  // abandoned first.
  if (!w) return kPageNotOpened;
  *w = HtmlWriter{};
  if (!path || std::strlen(path) >= kPagePathCapacity) return kPageNotOpened;
  const std::string_view full(path);
  const std::string_view name = FileNamePart(full);
  // Keeps its trailing '/': "/a/b/x.html" gives "/a/b/", and a bare file name gives nothing, which
  // stands for the current folder below.
  const std::string_view folderPart = full.substr(0, full.size() - name.size());
  if (!UsableFileName(name) || !CopyInto(w->pageName, sizeof w->pageName, name))
    return kPageNotOpened;
  const std::string imageFolder = std::string(folderPart) + kPageImageFolder + "/";
  if (!CopyInto(w->imageFolder, sizeof w->imageFolder, imageFolder)) return kPageNotOpened;
  if (headingFolder && !CopyInto(w->headingFolder, sizeof w->headingFolder, headingFolder))
    return kPageNotOpened;

  // The page's folder, then web_images inside it (made when missing, never
  // a link to somewhere else).
  const std::string folder = folderPart.empty() ? std::string(".") : std::string(folderPart);
  // From here on a descriptor is open, so each failure has to go through AbandonPage; the returns
  // above had nothing to release.
  w->folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (w->folder < 0) return kPageNotOpened;
  // An existing entry is accepted for now; the open that follows fails if it is a link or not a
  // folder.
  if (mkdirat(w->folder, kPageImageFolder, 0777) != 0 && errno != EEXIST) {
    AbandonPage(w);
    return kPageNotOpened;
  }
  w->imageDir = openat(w->folder, kPageImageFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Stays -1 for a new page, which then gets the default permissions.
  int mode = -1;
  if (w->imageDir < 0 || !FreeOrRegular(w->folder, w->pageName, &mode)) {
    AbandonPage(w);
    return kPageNotOpened;
  }
  // Created before there is any content, so a folder that cannot be written to is noticed at once
  // and not after the images are done.
  w->file = CreatePartFile(w->folder, w->pageName, w->tempName, mode);
  if (w->file < 0) {
    AbandonPage(w);
    return kPageNotOpened;
  }

  w->column = 1;
  w->row = 1;
  w->columns = columns > kMaxPageColumns ? kMaxPageColumns : (columns < 1 ? 1 : columns);
  w->captionSize = 3;
  w->pageKind = pageKind;

  const bool dots = pageKind == kDotsPageKind;
  Put(w, "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
  Put(w, kLineBreak);
  Put(w, kLineBreak);
  Put(w, "<html>");
  Put(w, kLineBreak);
  Put(w, "<head>");
  Put(w, kLineBreak);
  Put(w, "<meta http-equiv=\"content-type\" content=\"text/html;charset=ISO-8859-1\">");
  Put(w, kLineBreak);
  Put(w, "<meta name=\"generator\" content=\"Corvane Labs ");
  Put(w, "Nuvra");
  Put(w, "\">");
  Put(w, "<title>");
  Put(w, "Nuvra");
  Put(w, dots ? " memory dots" : " presets");
  Put(w, "</title>");
  Put(w, kLineBreak);
  Put(w, "</head>");
  Put(w, kLineBreak);
  Put(w, kLineBreak);
  Put(w, "<body bgcolor=\"#ffffff\">");
  Put(w, kLineBreak);
  Put(w, "<p>");
  Put(w, "<br>");
  Put(w, kLineBreak);
  Put(w, kLineBreak);
  Put(w, "<font size=\"4\" color=\"000000\" face=\"Gill Sans,Verdana,Helvetica,Arial,Geneva\">");
  Put(w, "<b>");
  Put(w, "Nuvra");
  Put(w, dots ? " images from " : " presets from ");
  Put(w, EscapeEntities(w->headingFolder));
  if (dots) Put(w, " memory dots ");
  Put(w, "<br>");
  Put(w, kLineBreak);
  Put(w, "</b>");
  Put(w, "</font>");
  Put(w, "</p>");
  Put(w, "<table width=\"100%\" border=\"0\" cellspacing=\"12\" cellpadding=\"0\" align=\"center\">");
  return 0;
}

void WriteImageCell(HtmlWriter* w, const char* imageName, const char* caption, int32_t width,
                    int32_t height) {
  if (!w || w->file < 0) return;
  // The name is cleaned here too, so the address matches the file only if the caller passed
  // WritePageImage the same cleaned name with ".jpg" as its ending. "Blue sky.psd" is addressed as
  // "web_images/Blue%20sky.jpg". The caption is only escaped and keeps its own characters.
  const std::string image = CleanFileName(FileNamePart(imageName ? imageName : ""));
  const std::string_view base = CutAtLastPoint(image);
  const std::string_view shown = CutAtLastPoint(FileNamePart(caption ? caption : ""));

  // Rows are opened only here; NextColumn closes them.
  if (w->column == 1) Put(w, "<tr>");
  Put(w, kCellStart);
  Put(w, kLineBreak);
  Put(w, "<table id=\"Table_01\" width=\"");
  // Widened to 64 bits before adding, so even the largest width cannot overflow.
  PutNumber(w, int64_t(width) + 6);
  Put(w, "\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" height=\"");
  PutNumber(w, int64_t(height) + 7);
  Put(w, "\">");
  Put(w, kLineBreak);
  Put(w, "<tr>");
  Put(w, kLineBreak);
  Put(w, "<td colspan=\"3\">");
  Put(w, "</td>");
  Put(w, kLineBreak);
  Put(w, "</tr>");
  Put(w, kLineBreak);
  Put(w, "<tr>");
  Put(w, kLineBreak);
  Put(w, "<td>");
  Put(w, "</td>");
  Put(w, kLineBreak);
  Put(w, "<td>");

  Put(w, "<img src=\"");
  Put(w, kPageImageFolder);
  Put(w, "/");
  Put(w, EscapeAddress(base));
  Put(w, ".jpg");
  Put(w, "\"");
  Put(w, " alt=\"");
  Put(w, EscapeEntities(base));
  Put(w, ".jpg");
  Put(w, "\"");
  Put(w, " width=\"");
  PutNumber(w, width);
  Put(w, "\" height=\"");
  PutNumber(w, height);
  Put(w, "\" border=\"0\">");

  Put(w, "</td>");
  Put(w, kLineBreak);
  Put(w, "<td>");
  Put(w, "</td>");
  Put(w, kLineBreak);
  Put(w, "</tr>");
  Put(w, kLineBreak);
  Put(w, "<tr>");
  Put(w, kLineBreak);
  Put(w, "<td colspan=\"3\">");
  Put(w, "</td>");
  Put(w, kLineBreak);
  Put(w, "</tr>");
  Put(w, kLineBreak);
  Put(w, "</table>");
  Put(w, kLineBreak);

  Put(w, "<div align=\"center\">");
  Put(w, kLineBreak);
  Put(w, "<br><font size=\"");
  PutNumber(w, w->captionSize);
  Put(w, "\" color=\"000000\" face=\"Gill Sans,Verdana,Helvetica,Arial\">");
  Put(w, EscapeEntities(shown));
  Put(w, "</font>");
  Put(w, "</div>");
  Put(w, "</td>");
  Put(w, kLineBreak);
  Put(w, kLineBreak);
  NextColumn(w);
}

// Does not open a row, so it is meant for column 2 or later, where an image cell has already done
// so.
void WritePadCell(HtmlWriter* w) {
  if (!w || w->file < 0) return;
  Put(w, kCellStart);
  Put(w, "<p>");
  Put(w, "</p>");
  Put(w, kLineBreak);
  Put(w, "<div align=\"center\">");
  Put(w, kLineBreak);
  Put(w, "<p><font face=\"Hoefler Text,Times New Roman,Georgia,Times\"><b>");
  Put(w, "</b></font></p>");
  Put(w, kLineBreak);
  Put(w, "</div>");
  Put(w, kLineBreak);
  Put(w, "</td>");
  Put(w, kLineBreak);
  Put(w, kLineBreak);
  NextColumn(w);
}

// With 5 columns and 7 images the column stands at 3: three empty cells follow, the last of them
// ends the row and sets the column to 1, and the padding stops. At column 1 the last row is
// already full, or the page has no cells, and nothing is added.
int32_t ClosePage(HtmlWriter* w) {
  if (!w || w->file < 0) {
    AbandonPage(w);
    return kPageWriteFailed;
  }
  while (w->column >= 2 && w->column <= w->columns) WritePadCell(w);
  Put(w, "</table>");
  Put(w, "<br>");
  Put(w, kLineBreak);
  Put(w, "</body>");
  Put(w, "</html>");

  bool ok = WriteAll(w->file, w->text);
  // Some write errors show only at closing, so its result counts too. The close stands first in
  // the condition so that it also happens after a failed write.
  ok = close(w->file) == 0 && ok;
  // Keeps AbandonPage from closing the same number again.
  w->file = -1;
  if (ok) {
    // CommitPartFile removes the temporary file itself when it fails; only the other branch has to
    // do so.
    ok = CommitPartFile(w->folder, w->tempName, w->pageName);
  } else {
    unlinkat(w->folder, w->tempName, 0);
  }
  w->tempName[0] = 0;
  AbandonPage(w);
  return ok ? 0 : kPageWriteFailed;
}

void AbandonPage(HtmlWriter* w) {
  if (!w) return;
  // The page file goes first, because removing it by name needs the folder, which is closed
  // further down.
  if (w->file >= 0) {
    close(w->file);
    w->file = -1;
    if (w->tempName[0] && w->folder >= 0) unlinkat(w->folder, w->tempName, 0);
  }
  w->tempName[0] = 0;
  CloseIf(w->imageDir);
  CloseIf(w->folder);
  w->text.clear();
  // Clearing alone may keep the memory; this asks for it to be released as well.
  w->text.shrink_to_fit();
}

int32_t WritePageImage(HtmlWriter* w, const char* fileName, const TiledImage* image) {
  if (!w || w->imageDir < 0 || !fileName) return kPageImageFailed;
  if (!UsableFileName(fileName)) return kPageImageBadName;
  // The file is created through the open folder, so the full path is measured only to keep to the
  // length limit.
  if (std::strlen(w->imageFolder) + std::strlen(fileName) >= kPagePathCapacity)
    return kPageImageTooLong;
  char temp[kPagePathCapacity];
  // Without a mode the image gets default permissions, even when it replaces an older file.
  const int fd = CreatePartFile(w->imageDir, fileName, temp);
  if (fd < 0) return kPageImageFailed;
  if (WriteJpegFile(image, fd) != 0) {  // closes fd
    // The descriptor is already closed at this point, so only the name is left to remove.
    unlinkat(w->imageDir, temp, 0);
    return kPageImageFailed;
  }
  return CommitPartFile(w->imageDir, temp, fileName) ? kPageImageWritten : kPageImageFailed;
}
