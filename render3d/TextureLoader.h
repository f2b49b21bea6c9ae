// The texture search path of the process and the image loader of the 3D
// views: binary PPM (read here) and Windows bitmaps (decoded by the bitmap
// decoder that the Qt layer installs).  Every image becomes 32-bit
// (0xAARRGGBB, top row first).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/RenderDevice.h"

class CD3DAppContext;

// Most entries of the search path.
constexpr size_t kMaxTextureSearchPath = 25;
// Largest PPM side.
constexpr int32_t kMaxPpmSide = 8192;

// Builds the list once: ".", "..", then "D3DPATH" split at ';' (empty
// parts skipped), at most 25 entries.  Later calls do nothing until freed.
void InitTextureSearchPath();
// Frees the list (at application exit).
void FreeTextureSearchPath();
const std::vector<std::string>& TextureSearchPath();

// Opens `name` as given, else under every entry in order ("\\" in the
// name reads as "/"); the path opened goes to `openedPath`.  Null when
// none opens.
FILE* OpenOnTextureSearchPath(const std::string& name, const char* mode, std::string* openedPath = nullptr);

// Reads a PPM body (the "P6\n" line already read) into `image`; false with
// the reason in `error`.
bool ReadPpmImage(FILE* file, const std::string& name, GfxImage& image, std::string& error);

// Decodes a bitmap file into a 32-bit image; false when it cannot.
using BitmapDecoder = std::function<bool(const std::string& path, GfxImage& image)>;
void SetBitmapDecoder(BitmapDecoder decoder);

// Finds and reads an image file (PPM or BMP).  False with the recorded
// text in `error` ("Cannot find %s.\n", "%s is not a PPM nor a bitmap
// file.\n", ...).
bool LoadTextureImage(const std::string& name, GfxImage& image, std::string& error);

// Releases a texture of the context's device and clears its handles.
void ReleaseTexture(CD3DAppContext* context, GfxHandle& texture, GfxHandle& handle);
