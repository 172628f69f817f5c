// Keys of our own that a host may add to the plug-in's scripting descriptor,
// besides the terminology's. They are not in the terminology; the plug-in
// asks for them besides the dictionary's keys and ignores every key it does
// not know. Both sides of the host interface read this header: the plug-in's
// descriptor reader and the host program that builds the descriptor.
//
// Text values are read through the read procs' getTextProc, called as
//   OSErr getTextProc(PIReadDescriptor reader, Handle* text)
// the host answering a new handle (from its handle procs) that holds the
// text's bytes without a terminator; the plug-in reads it through the
// handle procs (getSizeProc, lockProc, unlockProc) and disposes of it with
// disposeProc.
#pragma once

#include "platform/PluginApi.h"

// A preset file to load (as the dialog's Load does) before the other keys
// of the descriptor are applied. Type TEXT, a path of at most 259 bytes.
constexpr DescriptorKeyID kPresetPathKey = FourCC("NvPr");
// A layered PSD file to write after the final render, at the image's depth.
// Type TEXT, a path of at most 259 bytes.
constexpr DescriptorKeyID kPsdPathKey = FourCC("NvPs");
// The PSD file's size, type TEXT "WIDTHxHEIGHT" in decimal ("1200x800"),
// each side clamped to 2..30000. Without it (or when it does not read as a
// size) the PSD file has the image's size. Only taken with kPsdPathKey.
constexpr DescriptorKeyID kPsdSizeKey = FourCC("NvPz");
// Random settings after the other keys, as the dialog's Dice button draws
// them, from the C library's generator seeded with this value (so the same
// value gives the same look). Type integer, any 32-bit value.
constexpr DescriptorKeyID kDiceSeedKey = FourCC("NvDc");

// Written by the plug-in into the descriptor it hands back at Finish when the
// preset that kPresetPathKey named was not loaded (the run then used the
// default look beneath the descriptor's other keys). Type TEXT: the reason
// in words, without the path ("cannot be opened (No such file or
// directory)", "is not a settings file (it begins with 9999, not a version
// from 1 to 45)"). Never read back.
constexpr DescriptorKeyID kPresetNotLoadedKey = FourCC("NvPn");

// Web pages made after the final render; no browser is opened. Paths are
// TEXT of at most 259 bytes.
// The presets page: the page's path, the folder whose "*.q8r" files it
// lists, and the thumbnails per row (TEXT, decimal 1..10; default 5).
constexpr DescriptorKeyID kPresetsPageKey = FourCC("NvHp");
constexpr DescriptorKeyID kPresetsFolderKey = FourCC("NvHf");
constexpr DescriptorKeyID kPageColumnsKey = FourCC("NvHc");
// The memory-dots page: the page's path. The dots that hold settings are
// the persistent dots of the dot map whose slot files exist; each is
// rendered from the run's image.
constexpr DescriptorKeyID kDotsPageKey = FourCC("NvHd");
// Rewrites the thumbnails of the "q9q"/"q5q" files of a folder, each
// rendered from the run's image.
constexpr DescriptorKeyID kRefreshFolderKey = FourCC("NvHr");
