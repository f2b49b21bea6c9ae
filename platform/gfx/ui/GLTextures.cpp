// Textures of the GL device: uploads with their mip levels, atlases of
// shared textures and their strips, and binding for a batch.
#include "platform/gfx/ui/GLRenderDevice.h"

#include "platform/gfx/ResultCodes.h"

#include <algorithm>
#include <cstddef>

#include "platform/gfx/ui/GLDeviceParts.h"

using namespace gldevice;

void CGLRenderDevice::Upload(unsigned name, const GfxImage& image) {
  ForgetSent();
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Pixels 0xAARRGGBB in memory order B, G, R, A; the top row first, so
  // that v = 0 is the image's top.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
               image.pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
  // The mip levels, averaged here: the software renderer makes them far
  // more slowly.
  GfxImage level;
  const GfxImage* from = &image;
  for (int n = 1; from->width > 1 || from->height > 1; ++n) {
    level = HalfImage(*from);
    glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA8, level.width, level.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 level.pixels.data());
    from = &level;
  }
}

void CGLRenderDevice::FlushAtlas(Atlas& atlas) {
  glBindTexture(GL_TEXTURE_2D, atlas.name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  const int strips = static_cast<int>(atlas.used.size());
  if (!atlas.allocated) {
    // Strips not yet used hold the first image: a strip's edge rows are
    // filtered with its neighbours', which are then of the same bitmap.
    const size_t area = static_cast<size_t>(atlas.width) * static_cast<size_t>(atlas.height);
    const size_t have = atlas.pixels.size();
    atlas.pixels.resize(area * static_cast<size_t>(strips));
    for (size_t at = have; at < atlas.pixels.size(); at += area)
      std::copy_n(atlas.pixels.begin(), area, atlas.pixels.begin() + static_cast<std::ptrdiff_t>(at));
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Levels past a strip's last row would mix strips.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, atlas.levels - 1);
    // Every strip at once: halving the whole atlas gives each strip's own
    // levels, as no 2 x 2 block spans two strips while a level keeps one
    // row a strip.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas.width, atlas.height * strips, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 atlas.pixels.data());
    GfxImage level;
    for (int k = 1; k < atlas.levels; ++k) {
      level = k == 1 ? HalfImage(atlas.pixels.data(), atlas.width, atlas.height * strips) : HalfImage(level);
      glTexImage2D(GL_TEXTURE_2D, k, GL_RGBA8, level.width, level.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   level.pixels.data());
    }
    atlas.allocated = true;
    std::fill(atlas.dirty.begin(), atlas.dirty.end(), 0);
  }
  const size_t area = static_cast<size_t>(atlas.width) * static_cast<size_t>(atlas.height);
  for (int i = 0; i < strips; ++i) {
    if (!atlas.dirty[static_cast<size_t>(i)]) continue;
    atlas.dirty[static_cast<size_t>(i)] = 0;
    // A strip's levels are its own image's: its rows never share a block
    // with the next strip's while a level keeps one row a strip.
    GfxImage level;
    level.width = atlas.width;
    level.height = atlas.height;
    level.pixels.assign(atlas.pixels.begin() + static_cast<std::ptrdiff_t>(area * static_cast<size_t>(i)),
                        atlas.pixels.begin() + static_cast<std::ptrdiff_t>(area * static_cast<size_t>(i + 1)));
    for (int k = 0; k < atlas.levels; ++k) {
      if (k > 0) level = HalfImage(level);
      glTexSubImage2D(GL_TEXTURE_2D, k, 0, i * level.height, level.width, level.height, GL_BGRA, GL_UNSIGNED_BYTE,
                      level.pixels.data());
    }
  }
  atlas.pending = false;
  // The binding changed: the next texture is bound again.
  m_sent.texture = ~0u;
}

void CGLRenderDevice::SetTextureMatrix(int strip, int strips) {
  if (m_textureMatrix[0] == strip && m_textureMatrix[1] == strips) return;
  Mat m = Identity();
  if (strip >= 0 && strips > 0) {
    // v onto the strip's rows: (strip + v) / strips.
    m[5] = 1.0f / static_cast<float>(strips);
    m[13] = static_cast<float>(strip) / static_cast<float>(strips);
  }
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(m.data());
  glMatrixMode(GL_MODELVIEW);
  m_textureMatrix = {strip, strips};
}

size_t CGLRenderDevice::AtlasCount() const {
  return static_cast<size_t>(std::count_if(m_atlases.begin(), m_atlases.end(), [](const auto& a) { return a != nullptr; }));
}

namespace {

// The image's one colour (0xRRGGBB), or -1 when it has more.
int64_t UniformColour(const GfxImage& image) {
  if (image.pixels.empty()) return -1;
  const uint32_t first = image.pixels[0];
  for (uint32_t p : image.pixels)
    if (p != first) return -1;
  return (first >> 24) == 0xFF ? int64_t(first & 0xFFFFFFu) : -1;
}

}  // namespace

GfxHandle CGLRenderDevice::CreateTexture(const GfxImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    m_nResult = kResultInvalidArg;
    return 0;
  }
  if (!Current()) return 0;
  GLuint name = 0;
  glGenTextures(1, &name);
  Upload(name, image);
  if (!CheckGL()) {
    glDeleteTextures(1, &name);
    return 0;
  }
  return StoreTexture(name, UniformColour(image), Strip());
}

GfxHandle CGLRenderDevice::StoreTexture(unsigned name, int64_t colour, Strip strip) {
  size_t i = 0;
  while (i < m_textures.size() && m_textures[i]) ++i;
  if (i == m_textures.size()) m_textures.push_back(0);
  m_textures[i] = name;
  m_textureColours.resize(m_textures.size(), -1);
  m_textureStrips.resize(m_textures.size());
  m_textureColours[i] = colour;
  m_textureStrips[i] = strip;
  return static_cast<GfxHandle>(i + 1);
}

GfxHandle CGLRenderDevice::CreateSharedTexture(const GfxImage& image, uint64_t group) {
  // Strips must halve evenly down to one row, and fit the atlas's height.
  if (!PowerOfTwo(image.height) || image.height > kAtlasHeight || image.width <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return CreateTexture(image);
  if (!Current()) return 0;
  int index = -1, strip = -1;
  for (size_t a = 0; a < m_atlases.size() && index < 0; ++a) {
    const Atlas* atlas = m_atlases[a].get();
    if (!atlas || atlas->group != group || atlas->width != image.width || atlas->height != image.height) continue;
    for (size_t k = 0; k < atlas->used.size(); ++k)
      if (!atlas->used[k]) {
        index = static_cast<int>(a);
        strip = static_cast<int>(k);
        break;
      }
  }
  if (index < 0) {
    auto atlas = std::make_unique<Atlas>();
    glGenTextures(1, &atlas->name);
    if (!CheckGL() || !atlas->name) return 0;
    atlas->group = group;
    atlas->width = image.width;
    atlas->height = image.height;
    while ((1 << (atlas->levels - 1)) < image.height) ++atlas->levels;
    const size_t strips = static_cast<size_t>(std::clamp(kAtlasHeight / image.height, 1, kAtlasStrips));
    atlas->used.assign(strips, 0);
    atlas->dirty.assign(strips, 1);
    // The pixels grow with the strips used (the first free strip past
    // them is always the next one).
    atlas->pixels.reserve(strips * image.pixels.size());
    size_t a = 0;
    while (a < m_atlases.size() && m_atlases[a]) ++a;
    if (a == m_atlases.size()) m_atlases.emplace_back();
    m_atlases[a] = std::move(atlas);
    index = static_cast<int>(a);
    strip = 0;
  }
  Atlas& atlas = *m_atlases[static_cast<size_t>(index)];
  const size_t at = image.pixels.size() * static_cast<size_t>(strip);
  if (at >= atlas.pixels.size())
    atlas.pixels.insert(atlas.pixels.end(), image.pixels.begin(), image.pixels.end());
  else
    std::copy(image.pixels.begin(), image.pixels.end(), atlas.pixels.begin() + static_cast<std::ptrdiff_t>(at));
  atlas.used[static_cast<size_t>(strip)] = 1;
  atlas.dirty[static_cast<size_t>(strip)] = 1;
  atlas.pending = true;
  // Shared textures are no backgrounds: their one colour is not asked for.
  return StoreTexture(atlas.name, -1, Strip{index, strip});
}

void CGLRenderDevice::FreeStrip(GfxHandle texture) {
  Strip& s = m_textureStrips[texture - 1];
  if (s.atlas < 0) return;
  Atlas* atlas = m_atlases[static_cast<size_t>(s.atlas)].get();
  if (atlas) {
    atlas->used[static_cast<size_t>(s.strip)] = 0;
    if (std::none_of(atlas->used.begin(), atlas->used.end(), [](unsigned char u) { return u != 0; })) {
      if (Current()) {
        ForgetSent();
        glDeleteTextures(1, &atlas->name);
      }
      m_atlases[static_cast<size_t>(s.atlas)].reset();
    }
  }
  s = Strip();
}

bool CGLRenderDevice::ReloadTexture(GfxHandle texture, const GfxImage& image) {
  if (texture < 1 || texture > m_textures.size() || !m_textures[texture - 1] || image.width <= 0 ||
      image.height <= 0) {
    m_nResult = kResultInvalidArg;
    return false;
  }
  if (!Current()) return false;
  const Strip s = m_textureStrips[texture - 1];
  if (s.atlas >= 0) {
    Atlas& atlas = *m_atlases[static_cast<size_t>(s.atlas)];
    if (atlas.width == image.width && atlas.height == image.height &&
        image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
      std::copy(image.pixels.begin(), image.pixels.end(),
                atlas.pixels.begin() + static_cast<std::ptrdiff_t>(image.pixels.size() * static_cast<size_t>(s.strip)));
      atlas.dirty[static_cast<size_t>(s.strip)] = 1;
      atlas.pending = true;
      m_textureColours[texture - 1] = UniformColour(image);
      return true;
    }
    // Another size: a texture of its own under the same handle.
    FreeStrip(texture);
    glGenTextures(1, &m_textures[texture - 1]);
  }
  Upload(m_textures[texture - 1], image);
  m_textureColours[texture - 1] = UniformColour(image);
  return CheckGL();
}

void CGLRenderDevice::ReleaseTexture(GfxHandle texture) {
  if (texture < 1 || texture > m_textures.size() || !m_textures[texture - 1]) return;
  if (m_textureStrips[texture - 1].atlas >= 0) {
    FreeStrip(texture);
  } else if (Current()) {
    ForgetSent();
    glDeleteTextures(1, &m_textures[texture - 1]);
  }
  m_textures[texture - 1] = 0;
  m_textureColours[texture - 1] = -1;
}

void CGLRenderDevice::ApplyTexture(GfxHandle texture, bool throughMatrix) {
  const unsigned name =
      texture >= 1 && texture <= m_textures.size() ? m_textures[texture - 1] : 0;
  Strip strip;
  if (name) strip = m_textureStrips[texture - 1];
  Atlas* atlas = strip.atlas >= 0 ? m_atlases[static_cast<size_t>(strip.atlas)].get() : nullptr;
  // What waited is uploaded now.
  if (atlas && atlas->pending) FlushAtlas(*atlas);
  if (atlas && throughMatrix)
    SetTextureMatrix(strip.strip, static_cast<int>(atlas->used.size()));
  else
    SetTextureMatrix(-1, 0);
  if (m_sent.valid && m_sent.texture == name && m_sent.filter == m_state.filter && m_sent.blend == m_state.blend)
    return;
  if (!name) {
    glDisable(GL_TEXTURE_2D);
  } else {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    // Filters belong to the texture object: set for each one bound.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, MinFilter(m_state.filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, MagFilter(m_state.filter));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, TextureEnv(m_state.blend));
  }
  m_sent.texture = name;
  m_sent.filter = m_state.filter;
  m_sent.blend = m_state.blend;
}
