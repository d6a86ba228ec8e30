// The two global caches: images and sprite definitions, keyed by (file name, load
// flags) and counted by references. With keep set, an object whose last user lets go
// stays cached (refCount 0) until a purge.
#pragma once

#include <cstdint>
#include <string>

#include "core/mem.h"

struct FileSystem;
struct Image;
struct SpriteDef;
struct Sprite;

struct CacheEntry {
  char16_t* name;   // copy of the file name, or null (adopted / made unique)
  uint32_t flags;   // load flags (part of the key)
  int32_t refCount; // users; 0 = cached but unused
};

template <class T>
struct ObjectCache {
  FileSystem* fileSystem = nullptr;
  DynArray<T*> objects;                          // owning
  DynArray<CacheEntry*, DynArrayMemFree<CacheEntry>> entries;  // parallel to objects
  int32_t keep = 0;

  ObjectCache() = default;
  ObjectCache(const ObjectCache&) = delete;
  ObjectCache& operator=(const ObjectCache&) = delete;
  ~ObjectCache();
};

struct ImageCache : ObjectCache<Image> {};
struct SpriteDefCache : ObjectCache<SpriteDef> {};

// The global caches (set at start-up; tests may set their own).
extern ImageCache* g_imageCache;
extern SpriteDefCache* g_spriteDefCache;

// Creates both caches over `fs`, makes them global and registers their purges with
// the allocator's low-memory path. Keep starts at 0 (start-up sets it to 1).
void Caches_Create(FileSystem* fs);
// Shutdown: definitions are destroyed first, then images; then both cache objects.
void Caches_Destroy();
// Shutdown, while the file system still exists: every cached definition and then every
// cached image is deleted; the cache objects stay (Caches_Destroy frees them later).
void Caches_Empty();

Image* ImageCache_Get(ImageCache* cache, const char16_t* name, uint32_t flags, bool fatal);
int32_t ImageCache_Find(const ImageCache* cache, const char16_t* name, uint32_t flags);
void ImageCache_AddRef(ImageCache* cache, Image* image);
void ImageCache_Release(ImageCache* cache, Image* image);
void ImageCache_Adopt(ImageCache* cache, Image* image);
// Copy-on-write: the cached image loses its name; its only holder gets it back as it
// is, otherwise the caller's reference moves to a copy, which is cached under no name
// with that one reference (never found by name; AddRef and Release count it).
Image* ImageCache_MakeUnique(ImageCache* cache, Image* image);
void ImageCache_SetName(ImageCache* cache, Image* image, const char16_t* name);
void ImageCache_PurgeUnused(ImageCache* cache);
void ImageCache_Preload(ImageCache* cache, const char16_t* name, uint32_t flags);
// Entry of a cached image, or null.
CacheEntry* ImageCache_EntryOf(const ImageCache* cache, const Image* image);

SpriteDef* SpriteDefCache_Get(SpriteDefCache* cache, const char16_t* name, uint32_t flags, bool fatal);
int32_t SpriteDefCache_Find(const SpriteDefCache* cache, const char16_t* name, uint32_t flags);
void SpriteDefCache_AddRef(SpriteDefCache* cache, SpriteDef* def);
void SpriteDefCache_Release(SpriteDefCache* cache, SpriteDef* def);
void SpriteDefCache_Adopt(SpriteDefCache* cache, SpriteDef* def);
// The same for definitions (the copy shares the image, with one more reference).
SpriteDef* SpriteDefCache_MakeUnique(SpriteDefCache* cache, SpriteDef* def);
void SpriteDefCache_SetName(SpriteDefCache* cache, SpriteDef* def, const char16_t* name);
void SpriteDefCache_PurgeUnused(SpriteDefCache* cache);
CacheEntry* SpriteDefCache_EntryOf(const SpriteDefCache* cache, const SpriteDef* def);

// The sprite's definition, and that definition's image, become private copies.
void Sprite_MakeDefinitionUnique(Sprite* sprite);
