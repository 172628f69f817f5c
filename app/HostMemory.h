// The host's memory as the plug-in sees it: relocatable handles (locked to get
// a pointer) and scratch buffers with a space budget. Both tables know every
// block they gave out, so a stale or foreign id is refused, not followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/PluginApi.h"

struct HandleTable {
  struct Block {
    char* data = nullptr;
    int32_t size = 0;
    int32_t locks = 0;
  };
  std::unordered_map<Handle, Block*> live;
  int32_t badCalls = 0;  // calls with a handle this table never gave out (or disposed)

  HandleTable() = default;
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;
  ~HandleTable() { DisposeAll(); }

  Handle New(int32_t size);  // zero-filled; null when size < 0 or memory is short
  void Dispose(Handle h);
  bool Valid(Handle h) const { return h && live.count(h) != 0; }
  int32_t Size(Handle h);
  OSErr SetSize(Handle h, int32_t size);  // refused while locked
  char* Lock(Handle h);
  void Unlock(Handle h);
  // A handle holding a copy of the bytes.
  Handle FromBytes(const void* bytes, size_t size);
  void DisposeAll();
};

struct BufferTable {
  struct Block {
    char* data = nullptr;
    int32_t size = 0;
    int32_t locks = 0;
  };
  std::unordered_map<BufferID, Block*> live;
  int64_t budget = 0;    // bytes the plug-in may hold at once
  int64_t allocated = 0;
  int32_t badCalls = 0;
  // Memory of freed buffers, kept for the next ones (oldest first). A render
  // frees a tile's buffer and asks for one of the same size for the next
  // tile, hundreds of times; memory given back to the system comes back with
  // a page fault for every page, and its return flushes the page tables of
  // every processor the plug-in's threads run on. Spares count against no
  // budget (they are the host's own) and go when the table is emptied.
  struct Spare {
    char* data = nullptr;
    int32_t size = 0;
  };
  std::vector<Spare> spares;
  int64_t spareBytes = 0;
  // Enough for the plug-in's two record grids per processor on a machine of
  // sixteen (a slot holds its running tile and the next).
  static constexpr size_t kMaxSpares = 32;
  static constexpr int64_t kMaxSpareBytes = int64_t(64) << 20;

  BufferTable() = default;
  BufferTable(const BufferTable&) = delete;
  BufferTable& operator=(const BufferTable&) = delete;
  ~BufferTable() { FreeAll(); }

  OSErr Allocate(int32_t size, BufferID* id);  // -108 beyond the budget
  char* Lock(BufferID id);
  void Unlock(BufferID id);
  void Free(BufferID id);
  int32_t Space() const;  // what is left of the budget
  void FreeAll();

 private:
  char* TakeSpare(int32_t size);  // null when no spare fits
  void KeepSpare(char* data, int32_t size);
};
