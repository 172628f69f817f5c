// What the settings files and stores use of the plug-in's working state: the
// display thumbnail that settings files carry and the two undo slots of the
// working block. The working state's record (PluginGlobals) belongs to the
// selector frame above this folder; every settings function takes this small
// record instead, made from the working state where the call is written, so
// the settings code never needs that record's definition.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/TiledImage.h"
#include "settings/ParamBlock.h"

struct PluginGlobals;

// The two undo steps, used in turn (held in the working block from Start to
// Finish).
struct UndoSlots {
  ParamBlock look[2];  // in-memory look snapshots of the two undo steps
  uint8_t valid[2];    // the slot holds a snapshot of this run
  uint8_t hasFile[2];  // the slot's undo file was written with it
  int32_t undoIndex;   // the slot written last, 0 or 1
};

struct SettingsWork {
  // The working state itself, only handed on: the owner named in the images
  // created here, and what the preset dialog is given.
  PluginGlobals* globals = nullptr;
  TiledImage* thumbnail = nullptr;  // the display thumbnail; null: none
  UndoSlots* undo = nullptr;        // null while there is no working block

  SettingsWork() = default;
  SettingsWork(std::nullptr_t) {}
  // From the working state (PluginGlobals: its thumbnailImage and its working
  // block's undo slots), which may be null. A template, so that the record is
  // read where the caller has its definition, not here.
  template <class Globals>
  SettingsWork(Globals* g)
      : globals(g),
        thumbnail(g ? &g->thumbnailImage : nullptr),
        undo(g && g->workingBlock ? &g->workingBlock->undo : nullptr) {}
};
