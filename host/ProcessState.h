// Every process-wide variable of the plug-in, in one place: what it holds,
// which thread owns it (writes it) and how long it lives. Each is declared
// beside the code that uses it; this header includes those declarations so a
// reader (or a file that needs several of them) finds them all here. The
// file-local ones are listed for completeness; they are reached only through
// the functions named.
//
// "The host's thread" is the thread the host calls PluginMain on; the dialog
// and every driver run on it too. Workers are the batch runner's threads;
// they only read what the table says they read.
//
// Per host call (set at the top of PluginMain, valid until it returns):
//   gFilterRecord  host/PluginMain.h     the host's record (an AboutRecord for About)
//   gData          host/PluginMain.h     the host's data slot: the PluginGlobals handle
//   gResult        host/PluginMain.h     the result word the host reads after the call
//   gBasicSuite    host/PluginMain.h     the host's basic suite, when it offers one
//   gGlobals       host/PluginGlobals.h  the locked data handle (workers read it)
//   gParams        settings/ParamBlock.h the locked parameters handle (workers read it)
//   All owned by the host's thread.
//
// For the life of the loaded module:
//   gModule        host/PluginMain.h     the plug-in's own module, set by every call
//   gDotPersistent settings/DotMap.h     which memory dots are persistent; read from the
//                                        dot map file at Start, saved when it changes
//   gPsdDialogs    output/PsdProgress.h  the PSD dialogs' hooks, installed by the user
//                                        interface (or a test)
//   gPresetDialog  settings/PresetFiles.cpp  the preset file dialog (SetPresetDialogProc)
//   gRunner        host/ModalDialog.cpp  the modal dialog runner (SetModalDialogRunner)
//   gImageAllocator imaging/TiledImage.cpp the memory behind images (SetImageAllocator)
//   gOfflineProgressHook render/JobRunner.cpp  progress of offline renders
//                                        (SetOfflineProgressHook)
//   gProcessorLimit render/JobRunner.cpp the cap on batch threads (SetBatchProcessorLimit)
//   All written by the host's thread only, outside any batch.
//
// While the dialog runs (host's thread):
//   gDialogWindow, gExportBusy, gAboutOpen, gInfoOpen   host/DialogFlags.h
//
// Per batch (render/JobRunner.h; owned by the host's thread, which starts the
// jobs and hands finished ones to the host):
//   gTileGrid      render/JobRunner.h    the template copied into every job
//   gBatch         render/JobRunner.h    the batch's counters (host's thread only)
//   gBatchCancel   water/TileJob.h       the stop flag; set by the host's thread, read
//                                        by workers (atomic, relaxed)
//   gWorkingRect   render/JobRunner.h    the rectangle the drivers render
//   gSlots, gStartGroups, gDoneGroup     render/JobRunner.cpp  the worker slots and
//                                        their events; a slot's worker thread and
//                                        events live for the module (parked between
//                                        batches, ended at unload by EndPoolThreads)
//   gBatchContext  render/JobKinds.cpp   the scene derived once per batch, copied
//                                        into each job's context
//   gSlotBuffers   render/WorkerComposite.cpp  each slot's input and output tile
//                                        buffers for compositing on workers, a pair
//                                        per job the slot holds
//   gSlotTraceMemo render/JobKinds.cpp   each slot's tables of kept rays and samples
//                                        (final wave pass); allocated once by the
//                                        slot's worker, used by it while its job
//                                        shades; kept for the module
#pragma once

#include "host/DialogFlags.h"
#include "host/PluginGlobals.h"
#include "host/PluginMain.h"
#include "output/PsdProgress.h"
#include "render/JobRunner.h"
#include "settings/DotMap.h"
#include "settings/ParamBlock.h"
#include "water/TileJob.h"
