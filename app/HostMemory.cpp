#include "app/HostMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "app/ResultCodes.h"

Handle HandleTable::New(int32_t size) {
  if (size < 0) return nullptr;
  char* data = static_cast<char*>(std::calloc(size_t(size) + 1, 1));
  if (!data) return nullptr;
  Block* b = new (std::nothrow) Block{data, size, 0};
  if (!b) {
    std::free(data);
    return nullptr;
  }
  Handle h = reinterpret_cast<Handle>(b);
  live.emplace(h, b);
  return h;
}

void HandleTable::Dispose(Handle h) {
  auto it = live.find(h);
  if (it == live.end()) {
    if (h) ++badCalls;
    return;
  }
  std::free(it->second->data);
  delete it->second;
  live.erase(it);
}

int32_t HandleTable::Size(Handle h) {
  auto it = live.find(h);
  if (it == live.end()) {
    ++badCalls;
    return 0;
  }
  return it->second->size;
}

OSErr HandleTable::SetSize(Handle h, int32_t size) {
  auto it = live.find(h);
  if (it == live.end()) {
    ++badCalls;
    return kHostParamErr;
  }
  Block* b = it->second;
  if (size < 0 || b->locks > 0) return kHostParamErr;
  char* data = static_cast<char*>(std::realloc(b->data, size_t(size) + 1));
  if (!data) return memFullErr;
  if (size > b->size) std::memset(data + b->size, 0, size_t(size - b->size) + 1);
  b->data = data;
  b->size = size;
  return noErr;
}

char* HandleTable::Lock(Handle h) {
  auto it = live.find(h);
  if (it == live.end()) {
    ++badCalls;
    return nullptr;
  }
  ++it->second->locks;
  return it->second->data;
}

void HandleTable::Unlock(Handle h) {
  auto it = live.find(h);
  if (it == live.end()) {
    ++badCalls;
    return;
  }
  if (it->second->locks > 0) --it->second->locks;
}

Handle HandleTable::FromBytes(const void* bytes, size_t size) {
  if (size > 0x7fffffff) return nullptr;
  Handle h = New(int32_t(size));
  if (h && size) std::memcpy(live[h]->data, bytes, size);
  return h;
}

void HandleTable::DisposeAll() {
  for (auto& [h, b] : live) {
    std::free(b->data);
    delete b;
  }
  live.clear();
}

OSErr BufferTable::Allocate(int32_t size, BufferID* id) {
  if (!id) return kHostParamErr;
  *id = nullptr;
  if (size < 0) return kHostParamErr;
  if (allocated + size > budget) return memFullErr;
  char* data = TakeSpare(size);
  if (!data) data = static_cast<char*>(std::malloc(size_t(size) + 1));
  if (!data) return memFullErr;
  Block* b = new (std::nothrow) Block{data, size, 0};
  if (!b) {
    std::free(data);
    return memFullErr;
  }
  *id = reinterpret_cast<BufferID>(b);
  live.emplace(*id, b);
  allocated += size;
  return noErr;
}

char* BufferTable::Lock(BufferID id) {
  auto it = live.find(id);
  if (it == live.end()) {
    ++badCalls;
    return nullptr;
  }
  ++it->second->locks;
  return it->second->data;
}

void BufferTable::Unlock(BufferID id) {
  auto it = live.find(id);
  if (it == live.end()) {
    ++badCalls;
    return;
  }
  if (it->second->locks > 0) --it->second->locks;
}

void BufferTable::Free(BufferID id) {
  auto it = live.find(id);
  if (it == live.end()) {
    if (id) ++badCalls;
    return;
  }
  allocated -= it->second->size;
  KeepSpare(it->second->data, it->second->size);
  delete it->second;
  live.erase(it);
}

char* BufferTable::TakeSpare(int32_t size) {
  // The smallest spare that holds size bytes (and the end byte every block
  // has), if it is no more than twice as large: a smaller buffer in a much
  // larger block would hold memory that a later large buffer wants.
  size_t best = spares.size();
  for (size_t i = 0; i < spares.size(); ++i) {
    const int64_t s = spares[i].size;
    if (s < size || s > 2 * int64_t(size) + 1) continue;
    if (best == spares.size() || s < spares[best].size) best = i;
  }
  if (best == spares.size()) return nullptr;
  char* data = spares[best].data;
  spareBytes -= spares[best].size;
  spares.erase(spares.begin() + std::ptrdiff_t(best));
  return data;
}

void BufferTable::KeepSpare(char* data, int32_t size) {
  if (size > kMaxSpareBytes) {
    std::free(data);
    return;
  }
  spares.push_back({data, size});
  spareBytes += size;
  while (spares.size() > kMaxSpares || spareBytes > kMaxSpareBytes) {
    std::free(spares.front().data);
    spareBytes -= spares.front().size;
    spares.erase(spares.begin());
  }
}

int32_t BufferTable::Space() const {
  int64_t left = budget - allocated;
  if (left < 0) left = 0;
  return left > 0x7fffffff ? 0x7fffffff : int32_t(left);
}

void BufferTable::FreeAll() {
  for (auto& [id, b] : live) {
    std::free(b->data);
    delete b;
  }
  live.clear();
  allocated = 0;
  for (const Spare& s : spares) std::free(s.data);
  spares.clear();
  spareBytes = 0;
}
