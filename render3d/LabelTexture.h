// Label textures of the 3D scene: a bitmap from the "Media" folder with the
// object's label painted on it (station and item names three times round a
// sphere, transition labels three times along an arrow), coloured stripes
// for marked stations, or a cloud or plain-colour background.  One texture
// per key (label text, state flags, label kind), kept in the table of the
// view's context, which owns the entries.
//
// Text goes through the installed label text painter (QPainter in
// render3d/ui/LabelPainter.h); headless, no text is drawn and measuring
// gives zero sizes unless a test installs its own painter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/RenderDevice.h"
#include "shell/AppModes.h"

class CLabelTexture {
 public:
  CLabelTexture() = default;

  int32_t m_nFlags = 0;     // state flags of the key
  std::string m_strLabel;   // label text of the key
  int32_t m_nKind = -1;     // LabelKind of the key
  std::string m_strPath;    // bitmap file the texture was made from
  GfxHandle m_pTexture = 0; // device texture; 0 when the driver does no textures
};

using LabelTextureTable = std::vector<std::unique_ptr<CLabelTexture>>;

// Index of the last entry with this key (label compared byte for byte), or
// -1.
int FindLabelTexture(const LabelTextureTable& table, const std::string& label, int32_t flags, int32_t kind);

// The bitmap file name of a key by kind and flags (a CAppModes name, or
// "<label>.bmp" / "default.bmp" for backgrounds); `labelBitmapExists` tells
// whether "<label>.bmp" is in the Media folder.
std::string LabelBitmapName(const CAppModes& modes, int32_t kind, int32_t flags, const std::string& label,
                            bool labelBitmapExists);
// The full path of the key's bitmap in the Media folder ("" when none is
// found).  A background label that is not one plain path component takes
// "default.bmp".
std::string LabelBitmapPath(const CAppModes& modes, int32_t kind, int32_t flags, const std::string& label);

// The pure colour a key is filled with when its kind's texture switch is
// off; false when it keeps its bitmap.
bool LabelFillColour(const CAppModes& modes, int32_t kind, int32_t flags, const std::string& label,
                     ColorRef& colour);

// Stripe colours of a node's flags, one per set bit 0x02 to 0x80 in bit
// order (0x01 gives none).
std::vector<ColorRef> StripeColours(int32_t flags);
// The stripe bars of an image W x H with these flags: colour k fills slots
// k, k + n, k + 2n, k + 3n of 4n, each two thirds of its slot wide, in two
// bands.  Rectangles exclude their right and bottom edges.
struct LabelStripe {
  GfxRect rect;
  ColorRef colour;
};
std::vector<LabelStripe> StripeRects(int32_t width, int32_t height, int32_t flags);

// The label font: face name and pitch-and-family of the stored label font,
// a point size at 96 dots per inch.
struct LabelFontSpec {
  std::string face;
  uint8_t pitchAndFamily = 0;
  int32_t pointSize = 8;
};

class ILabelTextPainter {
 public:
  virtual ~ILabelTextPainter() = default;
  // The text's width and height in pixels.
  virtual void Measure(const std::string& text, const LabelFontSpec& font, int32_t& width, int32_t& height) = 0;
  // Draws the text with its top-left corner at (x, y), background left as
  // it is.
  virtual void Draw(GfxImage& image, const std::string& text, const LabelFontSpec& font, int32_t x, int32_t y,
                    ColorRef colour) = 0;
};
// Installs the painter (not owned; null: none).
void SetLabelTextPainter(ILabelTextPainter* painter);
ILabelTextPainter* LabelTextPainter();

// Where a label goes: the point size found and the three top-left corners.
struct LabelPlacement {
  int32_t pointSize = 8;
  int32_t x[3] = {0, 0, 0};
  int32_t y[3] = {0, 0, 0};
};
// Spheres (kinds 0, 2, 3, 6): shrinks by 3/4 until the label is narrower
// and lower than 5/18 of the image; drawn at W/3 steps, centred in height.
LabelPlacement PlaceSphereLabel(ILabelTextPainter& painter, const std::string& label, LabelFontSpec font,
                                int32_t width, int32_t height);
// Arrows (kind 1): measured as "Ag3456" when shorter than 6 characters;
// fits 2/3 of the width and 1/3 of the height; drawn centred at H/3 steps.
LabelPlacement PlaceArrowLabel(ILabelTextPainter& painter, const std::string& label, LabelFontSpec font,
                               int32_t width, int32_t height);

// Paints the key's appearance onto its loaded bitmap: background colour or
// clouds, pure colour fill, stripes and the label.
void PaintLabelImage(GfxImage& image, const CAppModes& modes, const std::string& label, int32_t flags,
                     int32_t kind);

// The label of a transition shown beside its arrow, facing the viewer:
// the label text in the label text colour, outlined in black, on the pure
// colour of the transition's kind (class, phrase or zero transition), at
// `points` (at 96 dots per inch).  False without a text painter or an
// empty label.
bool PaintTransitionLabelImage(const CAppModes& modes, const std::string& label, int32_t flags, GfxImage& image,
                               int32_t points);
// Point sizes of the labels facing the viewer, largest first: the size that
// reads in a small view (13 pixels high), then the smaller ones a crowded
// picture falls back on, down to 7 points (9 pixels high), the least that
// still reads.
constexpr int32_t kFacingLabelPoints[] = {10, 9, 8, 7};
// How far, in its own heights, a label may stand from what it names where
// nothing nearer is free (its tube hidden among stations).
constexpr int32_t kFarthestLabelReach = 3;

// The key's painted image as a device texture.  Sphere labels (whose
// texture coordinates stay in [0, 1]) of one bitmap, kind and flags, which
// differ only in their text, may share one device texture.
GfxHandle CreateLabelDeviceTexture(IRenderDevice& device, const CLabelTexture& entry, const GfxImage& image);

// The display settings in force (the application's).
const CAppModes& CurrentAppModes();

// 0x00BBGGRR to the image's 0xFFRRGGBB.
uint32_t ImagePixel(ColorRef colour);
// Fills the rectangle (right and bottom excluded), clipped to the image.
void FillImageRect(GfxImage& image, const GfxRect& rect, ColorRef colour);
