// The image and sprite-definition caches.
#include "gfx/imagecache.h"

#include <algorithm>
#include <cstring>

#include "core/fatal.h"
#include "core/filesystem.h"
#include "core/notice.h"
#include "core/text.h"
#include "gfx/image.h"
#include "gfx/sprite.h"
#include "gfx/spritedef.h"
#include "platform/services.h"

ImageCache* g_imageCache = nullptr;
SpriteDefCache* g_spriteDefCache = nullptr;

namespace {

// Nesting depth of cache operations that change the lists. The allocator's low-memory
// purge runs only at depth 0, so it never re-enters a cache in the middle of a change.
int g_cacheDepth = 0;
struct DepthGuard {
  DepthGuard() { ++g_cacheDepth; }
  ~DepthGuard() { --g_cacheDepth; }
};

constexpr uint32_t kMaxImageFileSize = 80u << 20;

template <class T>
int32_t IndexOf(const ObjectCache<T>* cache, const T* object) {
  if (!cache || !object) return -1;
  for (int32_t i = 0; i < cache->objects.count; ++i)
    if (cache->objects[i] == object) return i;
  return -1;
}

template <class T>
int32_t Find(const ObjectCache<T>* cache, const char16_t* name, uint32_t flags) {
  if (!cache || !name) return -1;
  const std::u16string_view key(name, WcsLen(name));
  for (int32_t i = 0; i < cache->entries.count; ++i) {
    const CacheEntry* e = cache->entries[i];
    if (!e->name || e->name[0] != name[0] || e->flags != flags) continue;
    if (WcsIEq(std::u16string_view(e->name, WcsLen(e->name)), key)) return i;
  }
  return -1;
}

template <class T>
void Append(ObjectCache<T>* cache, T* object, const char16_t* name, uint32_t flags) {
  CacheEntry* e = static_cast<CacheEntry*>(MemAlloc(sizeof(CacheEntry)));
  e->name = name ? WcsDup(name) : nullptr;
  e->flags = flags;
  e->refCount = 1;
  cache->objects.Append(object);
  cache->entries.Append(e);
}

// Takes entry i out of both lists, then deletes its object (whose destructor may use
// the caches again).
template <class T>
void RemoveAndDelete(ObjectCache<T>* cache, int32_t i) {
  T* object = cache->objects[i];
  CacheEntry* e = cache->entries[i];
  cache->objects.RemoveAtNoDelete(i);
  cache->entries.RemoveAtNoDelete(i);
  MemFree(e->name);
  MemFree(e);
  delete object;
}

template <class T>
void AddRef(ObjectCache<T>* cache, T* object) {
  int32_t i = IndexOf(cache, object);
  if (i >= 0) ++cache->entries[i]->refCount;
}

template <class T>
void Release(ObjectCache<T>* cache, T* object) {
  if (!object) return;
  DepthGuard guard;
  int32_t i = IndexOf(cache, object);
  if (i < 0) {
    delete object;
    return;
  }
  CacheEntry* e = cache->entries[i];
  if (e->refCount <= 0) {
    // A release without a matching reference: ignoring it keeps the object alive for
    // whoever else may still use it.
    plat::DebugOutput("cache: release of an unreferenced object ignored\n");
    return;
  }
  if (--e->refCount > 0) return;
  if (e->name && cache->keep == 1 && e->name[0] != u'@') return;
  RemoveAndDelete(cache, i);
}

template <class T>
void Adopt(ObjectCache<T>* cache, T* object) {
  if (!cache || !object) return;
  DepthGuard guard;
  Append(cache, object, nullptr, 0);
}

template <class T>
T* MakeUnique(ObjectCache<T>* cache, T* object, T* (*clone)(const T*)) {
  int32_t i = IndexOf(cache, object);
  if (i < 0) return object;
  DepthGuard guard;
  CacheEntry* e = cache->entries[i];
  MemFree(e->name);
  e->name = nullptr;
  if (e->refCount == 1) return object;
  if (e->refCount > 0) --e->refCount;
  // The copy is counted like the original under no name, with its holder's reference:
  // Find never returns it, but holders that share it (AddRef) are counted, and its last
  // release deletes it.
  const uint32_t flags = e->flags;
  T* copy = clone(object);
  if (copy) Append(cache, copy, nullptr, flags);
  return copy;
}

template <class T>
void SetName(ObjectCache<T>* cache, T* object, const char16_t* name) {
  int32_t i = IndexOf(cache, object);
  if (i < 0) return;
  DepthGuard guard;
  CacheEntry* e = cache->entries[i];
  MemFree(e->name);
  e->name = name ? WcsDup(name) : nullptr;
}

template <class T>
void PurgeUnused(ObjectCache<T>* cache) {
  if (!cache) return;
  DepthGuard guard;
  int32_t i = 0;
  while (i < cache->entries.count) {
    if (cache->entries[i]->refCount == 0) RemoveAndDelete(cache, i);
    else ++i;
  }
}

template <class T>
void DeleteAllObjects(ObjectCache<T>* cache) {
  DepthGuard guard;
  while (cache->objects.count > 0) RemoveAndDelete(cache, cache->objects.count - 1);
  cache->objects.Free();
  cache->entries.Free();
}

FileSystem* CacheFs(FileSystem* fs) { return fs ? fs : g_fileSystem; }

// The cached object for (name, flags) with one more reference, else `load(file)`
// over the opened file, cached with one reference. A missing file ends the program
// when `fatal` is set; an unreadable one gives null.
template <class T, class Load>
T* GetOrLoad(ObjectCache<T>* cache, const char16_t* name, uint32_t flags, bool fatal, Load load) {
  if (!name) return nullptr;
  DepthGuard guard;
  int32_t i = Find(cache, name, flags);
  if (i >= 0) {
    ++cache->entries[i]->refCount;
    return cache->objects[i];
  }
  FileSystem* fs = CacheFs(cache ? cache->fileSystem : nullptr);
  FileHandle* file = fs ? FileSystem_OpenFile(fs, std::u16string_view(name, WcsLen(name))) : nullptr;
  if (!file) {
    if (fatal) FatalFileError(std::u16string_view(name, WcsLen(name)));
    return nullptr;
  }
  T* object = load(file);
  FileSystem_CloseFile(fs, file);
  if (!object) return nullptr;
  if (cache) Append(cache, object, name, flags);
  return object;
}

Image* CloneImage(const Image* image) { return Image_Clone(image); }
SpriteDef* CloneDef(const SpriteDef* def) { return SpriteDef_Clone(def); }

// The allocator's low-memory path: only unreferenced entries, never mid-change.
void PurgeDefsHook() {
  if (g_cacheDepth == 0) SpriteDefCache_PurgeUnused(g_spriteDefCache);
}
void PurgeImagesHook() {
  if (g_cacheDepth == 0) ImageCache_PurgeUnused(g_imageCache);
}

}  // namespace

template <class T>
ObjectCache<T>::~ObjectCache() {
  DeleteAllObjects(this);
}
template struct ObjectCache<Image>;
template struct ObjectCache<SpriteDef>;

void Caches_Create(FileSystem* fs) {
  g_imageCache = new ImageCache();
  g_imageCache->fileSystem = fs;
  g_spriteDefCache = new SpriteDefCache();
  g_spriteDefCache->fileSystem = fs;
  MemPurgeHooks hooks;
  hooks.purge_sprite_defs = PurgeDefsHook;
  hooks.purge_images = PurgeImagesHook;
  MemSetPurgeHooks(hooks);
}

void Caches_Empty() {
  if (g_spriteDefCache) DeleteAllObjects(g_spriteDefCache);
  if (g_imageCache) DeleteAllObjects(g_imageCache);
}

void Caches_Destroy() {
  MemSetPurgeHooks(MemPurgeHooks{});
  // Definitions release their images through the image cache, so they go first.
  if (g_spriteDefCache) DeleteAllObjects(g_spriteDefCache);
  if (g_imageCache) DeleteAllObjects(g_imageCache);
  delete g_spriteDefCache;
  g_spriteDefCache = nullptr;
  delete g_imageCache;
  g_imageCache = nullptr;
}

// ---- images ----

namespace {

// A picture the game goes on without, or with an empty stand-in (key colour throughout),
// is named once per run (a page entered again and again tries it again each time).
void NoticePicture(const std::u16string& name, const std::string& what) {
  NoticeDataFileOnce(name, "picture " + plat::Utf8(plat::QuoteName(name)) + " " + what);
}

}  // namespace

Image* LoadImageFile(ImageCache* cache, FileHandle* file, uint32_t flags) {
  FileSystem* fs = CacheFs(cache ? cache->fileSystem : nullptr);
  const uint32_t rest = file->size > file->position ? file->size - file->position : 0;
  if (rest > kMaxImageFileSize) {
    NoticePicture(file->name, "cannot be read: the file is larger than 80 MB");
    return nullptr;
  }
  uint8_t* data = static_cast<uint8_t*>(MemAlloc(std::max<uint32_t>(rest, 1)));
  uint32_t got = rest ? FileSystem_ReadFile(fs, file, data, rest) : 0;
  if (got > rest) got = rest;
  std::string note;
  Image* image = LoadImageFromMemory(data, got, flags, &note);
  if (!image) {
    // A bitmap of a kind not decoded here is there all the same: a fatal stop for it says so.
    if (const std::string why = BmpUnsupportedReason(data, got); !why.empty())
      NoteFileFault(file->name, FileFault::kUnsupportedBitmap, why);
    if (got < rest)
      note = FileFaultNoted(file->name) ? "the data pack holds it damaged" : "the file could not be read whole";
    NoticePicture(file->name, "cannot be read: " + note);
  } else if (!note.empty()) {
    NoticePicture(file->name, "is not decoded: " + note + "; an empty picture of its size stands in");
  }
  MemFree(data);
  return image;
}

Image* ImageCache_Get(ImageCache* cache, const char16_t* name, uint32_t flags, bool fatal) {
  return GetOrLoad(cache, name, flags, fatal,
                   [&](FileHandle* file) { return LoadImageFile(cache, file, flags); });
}

int32_t ImageCache_Find(const ImageCache* cache, const char16_t* name, uint32_t flags) {
  return Find(cache, name, flags);
}
void ImageCache_AddRef(ImageCache* cache, Image* image) { AddRef(cache, image); }
void ImageCache_Release(ImageCache* cache, Image* image) { Release(cache, image); }
void ImageCache_Adopt(ImageCache* cache, Image* image) { Adopt(cache, image); }
Image* ImageCache_MakeUnique(ImageCache* cache, Image* image) { return MakeUnique(cache, image, CloneImage); }
void ImageCache_SetName(ImageCache* cache, Image* image, const char16_t* name) { SetName(cache, image, name); }
void ImageCache_PurgeUnused(ImageCache* cache) { PurgeUnused(cache); }

void ImageCache_Preload(ImageCache* cache, const char16_t* name, uint32_t flags) {
  if (!cache || cache->keep != 1 || Find(cache, name, flags) >= 0) return;
  Image* image = ImageCache_Get(cache, name, flags, true);
  ImageCache_Release(cache, image);
}

CacheEntry* ImageCache_EntryOf(const ImageCache* cache, const Image* image) {
  int32_t i = IndexOf(cache, image);
  return i >= 0 ? cache->entries[i] : nullptr;
}

// ---- sprite definitions ----

SpriteDef* SpriteDefCache_Get(SpriteDefCache* cache, const char16_t* name, uint32_t flags, bool fatal) {
  std::u16string missing;
  SpriteDef* def = GetOrLoad(cache, name, flags, fatal, [&](FileHandle* file) {
    return SpriteDef_ParseSpr(cache, file, &missing);
  });
  // Null with `fatal` set: the file was there (a missing one has ended the program) but
  // no picture could be had. A required definition then ends the program, naming the
  // picture when there is one, else the definition itself.
  if (!def && fatal && name) {
    const FatalFileOrigin origin(std::u16string_view(name, WcsLen(name)));
    FatalFileError(missing.empty() ? std::u16string_view(name, WcsLen(name)) : std::u16string_view(missing));
  }
  return def;
}

int32_t SpriteDefCache_Find(const SpriteDefCache* cache, const char16_t* name, uint32_t flags) {
  return Find(cache, name, flags);
}
void SpriteDefCache_AddRef(SpriteDefCache* cache, SpriteDef* def) { AddRef(cache, def); }
void SpriteDefCache_Release(SpriteDefCache* cache, SpriteDef* def) { Release(cache, def); }
void SpriteDefCache_Adopt(SpriteDefCache* cache, SpriteDef* def) { Adopt(cache, def); }
SpriteDef* SpriteDefCache_MakeUnique(SpriteDefCache* cache, SpriteDef* def) {
  return MakeUnique(cache, def, CloneDef);
}
void SpriteDefCache_SetName(SpriteDefCache* cache, SpriteDef* def, const char16_t* name) {
  SetName(cache, def, name);
}
void SpriteDefCache_PurgeUnused(SpriteDefCache* cache) { PurgeUnused(cache); }
CacheEntry* SpriteDefCache_EntryOf(const SpriteDefCache* cache, const SpriteDef* def) {
  int32_t i = IndexOf(cache, def);
  return i >= 0 ? cache->entries[i] : nullptr;
}

void Sprite_MakeDefinitionUnique(Sprite* sprite) {
  if (!sprite->def) return;
  sprite->def = SpriteDefCache_MakeUnique(g_spriteDefCache, sprite->def);
  if (sprite->def->image) sprite->def->image = ImageCache_MakeUnique(g_imageCache, sprite->def->image);
}
