/*
 * Turns a label text, its state flags and its kind into a device texture: a bitmap file is chosen
 * and loaded, painted over with fill, stripes, clouds or text, and uploaded. BindLabelTexture
 * drives this path, calling CreateLabelTexture when the context's table lacks the key.
 * FindTransitionLabel keeps a second cache for labels painted without a bitmap. Neither key holds
 * display settings, which are read while painting, so a changed colour or font shows only once the
 * textures are released and made again.
 */
#include "render3d/LabelTexture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>

#include "platform/core/MediaPath.h"
#include "render3d/CloudImage.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "render3d/TextureLoader.h"
#include "shell/app/WorkbenchApp.h"
#include "util/FileNameCheck.h"

namespace {

// Painting calls straight through this pointer, so a painter must be replaced or reset to null
// before it is destroyed.
ILabelTextPainter* g_painter = nullptr;

constexpr ColorRef kDarkBackground = 0x1E1E1E;

// Characters of a UTF-8 text.
size_t CharacterCount(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// FindMediaFile, remembered per folder: a scene asks for the same few
// bitmaps for every label, and each search walks the folders.  A file
// found is only checked again; misses are not kept (a file put there later
// is found).
std::string CachedMediaFile(const std::string& name) {
  static std::map<std::tuple<std::string, std::string, std::string>, std::string> found;
  std::error_code ec;
  // The working folder and the media folder are part of the key because a change of either may
  // lead the same name to another file.
  auto key = std::make_tuple(name, std::filesystem::current_path(ec).string(), MediaDataDir());
  if (auto it = found.find(key); it != found.end()) {
    if (std::filesystem::is_regular_file(it->second, ec)) return it->second;
    found.erase(it);
  }
  std::string path = FindMediaFile(name);
  if (!path.empty()) found.emplace(std::move(key), path);
  return path;
}

}  // namespace

const CAppModes& CurrentAppModes() { return theApp.m_appModes; }

void SetLabelTextPainter(ILabelTextPainter* painter) { g_painter = painter; }
ILabelTextPainter* LabelTextPainter() { return g_painter; }

int FindLabelTexture(const LabelTextureTable& table, const std::string& label, int32_t flags, int32_t kind) {
  for (int i = static_cast<int>(table.size()) - 1; i >= 0; --i) {
    const CLabelTexture& e = *table[static_cast<size_t>(i)];
    if (e.m_nFlags == flags && e.m_nKind == kind && e.m_strLabel == label) return i;
  }
  return -1;
}

std::string LabelBitmapName(const CAppModes& modes, int32_t kind, int32_t flags, const std::string& label,
                            bool labelBitmapExists) {
  switch (kind) {
    case LABEL_NODE:
    case LABEL_STATION: return modes.m_strPhraseNodeImage;
    case LABEL_TRANSITION:
      // These tests run in the same order as in LabelFillColour: empty label, phrase, zero, then
      // class. Keep both in step, or a kind's texture switch would pair its colour with another
      // kind's bitmap. With both flags set, phrase wins.
      if (label.empty()) return modes.m_strPhraseNodeImage;
      if (flags & D3DSTATE_PHRASE_TRANSITION) return modes.m_strPhraseTransitionImage;
      if (flags & D3DSTATE_ZERO_TRANSITION) return modes.m_strZeroTransitionImage;
      return modes.m_strClassTransitionImage;
    case LABEL_PROC: return modes.m_strPhraseImage;
    case LABEL_TERM: return modes.m_strClassImage;
    case LABEL_PSEUDO_PROC: return modes.m_strPseudoPhraseTexture;
    case LABEL_BACKGROUND: return labelBitmapExists ? label + ".bmp" : "default.bmp";
    default: return "default.bmp";
  }
}

std::string LabelBitmapPath(const CAppModes& modes, int32_t kind, int32_t flags, const std::string& label) {
  bool exists = false;
  if (kind == LABEL_BACKGROUND) {
    // Only a plain name in the Media folder.
    const std::string own = label + ".bmp";
    exists = IsSafeFileName(own) && !FindMediaFile(own).empty();
  }
  const std::string name = LabelBitmapName(modes, kind, flags, label, exists);
  if (!IsSafeFileName(name)) return "";
  return CachedMediaFile(name);
}

// Picks a colour and its switch index as a pair, then lets the switch decide. `colour` may be
// written even when the answer is false, and for stations and backgrounds it is left alone, so
// read it only after true.
bool LabelFillColour(const CAppModes& modes, int32_t kind, int32_t flags, const std::string& label,
                     ColorRef& colour) {
  int use;
  switch (kind) {
    case LABEL_NODE:
      use = CAppModes::useNode;
      colour = modes.m_crPhraseNode;
      break;
    case LABEL_TRANSITION:
      if (label.empty()) {
        use = CAppModes::useParseTreeLine;
        colour = modes.m_crParseTreeLine;
      } else if (flags & D3DSTATE_PHRASE_TRANSITION) {
        use = CAppModes::usePhraseTransition;
        colour = modes.m_crPhraseTransition;
      } else if (flags & D3DSTATE_ZERO_TRANSITION) {
        use = CAppModes::useZeroTransition;
        colour = modes.m_crZeroTransition;
      } else {
        use = CAppModes::useClassTransition;
        colour = modes.m_crClassTransition;
      }
      break;
    case LABEL_PROC:
      use = CAppModes::usePhrase;
      colour = modes.m_crPhrase;
      break;
    case LABEL_TERM:
      use = CAppModes::useClass;
      colour = modes.m_crClass;
      break;
    case LABEL_PSEUDO_PROC:
      use = CAppModes::usePseudoPhrase;
      colour = modes.m_crPseudoPhrase;
      break;
    default: return false;
  }
  return !modes.m_bUseTexture[use];
}

// Equal colours are not merged, since StripeRects sizes its slots by the count: flags 0x06 give
// two entries of 0x808080, and 0x0A gives 0x808080 then 0xFF00FF.
std::vector<ColorRef> StripeColours(int32_t flags) {
  static const struct {
    int32_t bit;
    ColorRef colour;
  } kStripes[] = {{0x02, 0x808080}, {0x04, 0x808080}, {0x08, 0xFF00FF}, {0x10, 0x00AA96},
                  {0x20, 0x6547E9}, {0x40, 0x808080}, {0x80, 0x808080}};
  std::vector<ColorRef> out;
  for (const auto& s : kStripes)
    if (flags & s.bit) out.push_back(s.colour);
  return out;
}

std::vector<LabelStripe> StripeRects(int32_t W, int32_t H, int32_t flags) {
  const std::vector<ColorRef> colours = StripeColours(flags);
  std::vector<LabelStripe> out;
  const int32_t n = static_cast<int32_t>(colours.size());
  // Without stripes the divisions by 4 * n and 12 * n below must not be reached.
  if (n == 0) return out;
  for (int32_t k = 0; k < n; ++k)
    for (int32_t q = 0; q < 4; ++q) {
      const int32_t j = k + q * n;
      // With W = 240 and n = 2 there are 8 slots of 30 pixels: slot 1 runs from 30 to 60 - 10 =
      // 50, leaving a gap of 10. Multiplying before dividing keeps rounding from adding up along
      // the row.
      const int32_t x0 = j * W / (4 * n), x1 = (j + 1) * W / (4 * n) - W / (12 * n);
      // With H = 120 the bands cover rows 80 to 100 and 20 to 40. A label lower than 5/18 of the
      // height (33 here), centred by PlaceSphereLabel, fits between them.
      out.push_back({{x0, 2 * H / 3, x1, 5 * H / 6}, colours[static_cast<size_t>(k)]});
      out.push_back({{x0, H / 6, x1, H / 3}, colours[static_cast<size_t>(k)]});
    }
  return out;
}

// Shrinks for width first, then for height, measuring at each size tried. From 20 points the sizes
// tried are 20, 15, 11 and 8; the next, 6, ends the loop unmeasured and is raised to 8, so a label
// that never fits still gets a placement.
LabelPlacement PlaceSphereLabel(ILabelTextPainter& painter, const std::string& label, LabelFontSpec font,
                                int32_t W, int32_t H) {
  int32_t w = 0, h = 0;
  bool measured = false;
  auto measure = [&](int32_t size) {
    font.pointSize = size;
    painter.Measure(label, font, w, h);
    measured = true;
  };
  int32_t s = font.pointSize;
  while (s >= 8 && (measure(s), w >= 5 * W / 18)) s = 3 * s / 4;
  if (s >= 8)
    while (s >= 8 && (measure(s), h >= 5 * H / 18)) s = 3 * s / 4;
  s = std::max(s, 8);
  // Needed only when the font starts below 8 points, since the loops then measure nothing and h
  // would still be 0.
  if (!measured) measure(s);
  LabelPlacement p;
  p.pointSize = s;
  for (int i = 0; i < 3; ++i) {
    p.x[i] = i * W / 3 + 4;
    p.y[i] = H / 2 - h / 2;
  }
  return p;
}

LabelPlacement PlaceArrowLabel(ILabelTextPainter& painter, const std::string& label, LabelFontSpec font,
                               int32_t W, int32_t H) {
  // Labels under six characters share one sample text, so their size depends on the font and the
  // image, not on their own letters.
  const std::string m = CharacterCount(label) < 6 ? std::string("Ag3456") : label;
  int32_t w = 0, h = 0;
  bool measured = false;
  auto measure = [&](int32_t size) {
    font.pointSize = size;
    painter.Measure(m, font, w, h);
    measured = true;
  };
  int32_t s = font.pointSize;
  while (s >= 8 && (measure(s), w > 2 * W / 3)) s = 4 * s / 5;
  while (s >= 8 && (measure(s), h >= H / 3)) s = 4 * s / 5;
  // Steps of 4/5 may overshoot, so sizes from s up to s + s / 4 - 1 are tried for height. If s is
  // 20 and 23 is the first to reach H / 3, the result is 22; if none reaches it, s stays as it
  // was.
  for (int32_t i = 0, end = s / 4; i < end; ++i) {
    measure(s + i);
    if (h >= H / 3) {
      s = s + i - 1;
      break;
    }
  }
  s = std::max(s, 8);
  if (!measured) measure(s);
  LabelPlacement p;
  p.pointSize = s;
  for (int i = 0; i < 3; ++i) {
    p.x[i] = W / 2 - w / 2;
    p.y[i] = i * H / 3 + 4;
  }
  return p;
}

// Red and blue change places and alpha becomes opaque: 0x6547E9 becomes 0xFFE94765.
uint32_t ImagePixel(ColorRef c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

void FillImageRect(GfxImage& image, const GfxRect& r, ColorRef colour) {
  const uint32_t p = ImagePixel(colour);
  const int32_t x0 = std::max(0, r.left), x1 = std::min(image.width, r.right);
  const int32_t y0 = std::max(0, r.top), y1 = std::min(image.height, r.bottom);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) image.At(x, y) = p;
}

// The order matters, as each step covers what came before: fill, stripes, then text. Stations get
// none of the three and keep their bitmap as loaded.
void PaintLabelImage(GfxImage& image, const CAppModes& modes, const std::string& label, int32_t flags,
                     int32_t kind) {
  const int32_t W = image.width, H = image.height;
  if (W <= 0 || H <= 0) return;
  if (kind == LABEL_BACKGROUND) {
    // The first character picks clouds or a plain colour, and a digit counts only if more text
    // follows: "+2x" takes the phrase view background, while "+2" stays at kDarkBackground. Other
    // labels keep the loaded bitmap.
    if (label.size() < 2) return;
    if (label[0] == '-') {
      DrawCloudImage(image, 0, 0, W, H);
      if (label.size() > 2) {
        if (label[1] == '1') ApplyCloudEffect(image, 0, 0, W, H, 1);
        if (label[1] == '2') ApplyCloudEffect(image, 0, 0, W, H, 0);
      }
    } else if (label[0] == '+') {
      ColorRef colour = kDarkBackground;
      if (label.size() > 2) {
        if (label[1] == '1') colour = modes.m_crGrammarViewBackground;
        if (label[1] == '2') colour = modes.m_crPhraseViewBackground;
        if (label[1] == '3') colour = modes.m_crParseTreeViewBackground;
      }
      FillImageRect(image, {0, 0, W, H}, colour);
    }
    return;
  }
  ColorRef fill;
  if (LabelFillColour(modes, kind, flags, label, fill)) FillImageRect(image, {0, 0, W, H}, fill);
  if (kind == LABEL_NODE)
    for (const LabelStripe& s : StripeRects(W, H, flags)) FillImageRect(image, s.rect, s.colour);
  ILabelTextPainter* painter = LabelTextPainter();
  if (!painter || label.empty()) return;
  LabelFontSpec font;
  font.face = modes.m_lfLabelFont.FaceName();
  font.pitchAndFamily = modes.m_lfLabelFont.lfPitchAndFamily;
  font.pointSize = modes.m_nLabelFontSize;
  LabelPlacement p;
  if (kind == LABEL_NODE || kind == LABEL_PROC || kind == LABEL_TERM || kind == LABEL_PSEUDO_PROC)
    p = PlaceSphereLabel(*painter, label, font, W, H);
  else if (kind == LABEL_TRANSITION)
    p = PlaceArrowLabel(*painter, label, font, W, H);
  else
    return;
  font.pointSize = p.pointSize;
  for (int i = 0; i < 3; ++i) painter->Draw(image, label, font, p.x[i], p.y[i], modes.m_crLabelText);
}

bool PaintTransitionLabelImage(const CAppModes& modes, const std::string& label, int32_t flags, GfxImage& image,
                               int32_t points) {
  ILabelTextPainter* painter = LabelTextPainter();
  if (!painter || label.empty()) return false;
  LabelFontSpec font;
  font.face = modes.m_lfLabelFont.FaceName();
  font.pitchAndFamily = modes.m_lfLabelFont.lfPitchAndFamily;
  font.pointSize = points;
  int32_t w = 0, h = 0;
  painter->Measure(label, font, w, h);
  if (w <= 0 || h <= 0) return false;
  const int32_t pad = 3;
  // Text of 40 x 12 pixels gives an image of 46 x 14. One row above and below is just enough for
  // the outline's offset of 1.
  image.Resize(w + 2 * pad, h + 2);
  // The kind's colour, as its pure-colour texture has it.
  ColorRef fill = modes.m_crClassTransition;
  if (flags & D3DSTATE_PHRASE_TRANSITION)
    fill = modes.m_crPhraseTransition;
  else if (flags & D3DSTATE_ZERO_TRANSITION)
    fill = modes.m_crZeroTransition;
  FillImageRect(image, {0, 0, image.width, image.height}, fill);
  // A dark edge and a dark outline round the letters keep the text apart
  // from any colour.
  const ColorRef dark = 0x000000;
  FillImageRect(image, {0, 0, image.width, 1}, dark);
  FillImageRect(image, {0, image.height - 1, image.width, image.height}, dark);
  FillImageRect(image, {0, 0, 1, image.height}, dark);
  FillImageRect(image, {image.width - 1, 0, image.width, image.height}, dark);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx || dy) painter->Draw(image, label, font, pad + dx, 1 + dy, dark);
  painter->Draw(image, label, font, pad, 1, modes.m_crLabelText);
  return true;
}

// The group leaves out the label text, so sphere labels differing only in it land in one group.
// Going through uint32_t keeps a negative kind or flags value from setting the upper 32 bits in
// the XOR.
GfxHandle CreateLabelDeviceTexture(IRenderDevice& device, const CLabelTexture& entry, const GfxImage& image) {
  switch (entry.m_nKind) {
    case LABEL_NODE:
    case LABEL_PROC:
    case LABEL_TERM:
    case LABEL_STATION:
    case LABEL_PSEUDO_PROC: {
      uint64_t group = std::hash<std::string>()(entry.m_strPath);
      group = group * 0x100000001B3ull ^ static_cast<uint32_t>(entry.m_nKind);
      group = group * 0x100000001B3ull ^ static_cast<uint32_t>(entry.m_nFlags);
      return device.CreateSharedTexture(image, group);
    }
    default: return device.CreateTexture(image);
  }
}

// ---- the scene's and the context's parts ----

bool CD3DFsm::CreateLabelTexture(LabelTextureTable& table, const std::string& label, int32_t flags, int32_t kind) {
  CD3DAppContext* c = m_pContext;
  if (!c) return false;
  // The entry reaches the table only at the end, so a failure below leaves the table unchanged and
  // the next BindLabelTexture for this key tries again.
  auto entry = std::make_unique<CLabelTexture>();
  entry->m_nFlags = flags;
  entry->m_strLabel = label;
  entry->m_nKind = kind;
  const CAppModes& modes = CurrentAppModes();
  entry->m_strPath = LabelBitmapPath(modes, kind, flags, label);
  if (entry->m_strPath.empty()) {
    D3DAppRecordError(c, "Cannot find %s.\n",
                      LabelBitmapName(modes, kind, flags, label, false).c_str());
    return false;
  }
  // Without texture support the entry has no texture (nothing to paint).
  IRenderDevice* device = c->Device();
  if (device && c->m_ThisDriver.bDoesTextures) {
    GfxImage image;
    if (!c->LoadLabelBitmap(entry->m_strPath, image)) return false;
    PaintLabelImage(image, modes, label, flags, kind);
    entry->m_pTexture = CreateLabelDeviceTexture(*device, *entry, image);
    if (!entry->m_pTexture) {
      c->RecordFailure("Could not create the destination texture surface.\n%s");
      return false;
    }
  }
  table.push_back(std::move(entry));
  return true;
}

// False means that there is no context, that creation failed or that the entry has no texture, as
// when the driver does none. In the last two cases the object's handle is 0.
bool CD3DFsm::BindLabelTexture(CD3DObject& object) {
  if (!m_pContext) return false;
  LabelTextureTable& table = m_pContext->m_labelTextures;
  int i = FindLabelTexture(table, object.m_strLabel, object.m_nState, object.m_nLabelKind);
  if (i < 0) {
    if (!CreateLabelTexture(table, object.m_strLabel, object.m_nState, object.m_nLabelKind)) {
      object.m_texture.m_hTexture = 0;
      return false;
    }
    i = static_cast<int>(table.size()) - 1;
  }
  return m_pContext->BindTexture(*table[static_cast<size_t>(i)], object);
}

bool CD3DAppContext::BindTexture(const CLabelTexture& entry, CD3DObject& object) {
  object.m_texture.m_hTexture = entry.m_pTexture;
  return entry.m_pTexture != 0;
}

// Keyed by the path text, so while an entry stays, a file changed on disk is not read again.
// Failed loads are not remembered.
bool CD3DAppContext::LoadLabelBitmap(const std::string& path, GfxImage& image) {
  auto it = m_bitmapCache.find(path);
  if (it == m_bitmapCache.end()) {
    GfxImage loaded;
    std::string error;
    if (!LoadTextureImage(path, loaded, error)) {
      m_szLastErrorText = error;
      return false;
    }
    it = m_bitmapCache.emplace(path, std::move(loaded)).first;
  }
  image = it->second;
  return true;
}

// Must run while m_pDevice is still the device that made the textures; without a device the
// handles are only forgotten. Table entries stay, now with handle 0, so BindLabelTexture finds
// them and returns false until the table is cleared.
void CD3DAppContext::ReleaseLabelTextures() {
  for (auto& entry : m_labelTextures) {
    if (m_pDevice && entry->m_pTexture) m_pDevice->ReleaseTexture(entry->m_pTexture);
    entry->m_pTexture = 0;
  }
  for (auto& [key, quad] : m_transitionLabels)
    if (m_pDevice && quad.texture) m_pDevice->ReleaseTexture(quad.texture);
  m_transitionLabels.clear();
  m_nTransitionLabelSet = NewTransitionLabelSet();
}

const CD3DAppContext::TransitionLabel* CD3DAppContext::FindTransitionLabel(const std::string& label, int32_t flags,
                                                                           int32_t points) {
  // Other state bits do not change the picture, so they are masked off to keep one texture per
  // label, kind and size.
  const int32_t kind = flags & (D3DSTATE_PHRASE_TRANSITION | D3DSTATE_ZERO_TRANSITION);
  const auto key = std::make_tuple(label, kind, points);
  auto it = m_transitionLabels.find(key);
  if (it == m_transitionLabels.end()) {
    TransitionLabel quad;
    GfxImage image;
    if (m_pDevice && m_ThisDriver.bDoesTextures &&
        PaintTransitionLabelImage(CurrentAppModes(), label, kind, image, points)) {
      quad.texture = m_pDevice->CreateTexture(image);
      quad.width = image.width;
      quad.height = image.height;
    }
    // Failures are stored too, with no texture, so the same key returns null without painting
    // again until ReleaseLabelTextures clears the map.
    it = m_transitionLabels.emplace(key, quad).first;
  }
  return it->second.texture ? &it->second : nullptr;
}
