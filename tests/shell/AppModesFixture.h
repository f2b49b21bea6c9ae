// Settings-file bytes built by hand, field by field, for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ByteBuilder.h"

using Bytes = ByteBuilder;

// The parts of a settings file with the defaults; tests replace single
// fields.
struct AppModesFields {
  int32_t version = 256;
  std::vector<std::string> strings = {"SphereTextureRed.bmp",  "background2.bmp",        "background1.bmp",
                                      "background2.bmp",       "SphereTextureGreen.bmp", "SphereTextureGreen.bmp",
                                      "SphereTextureBlue.bmp", "SphereTexturePurple.bmp", "SphereTextureRed.bmp",
                                      "ArrowTextureBlue.bmp",  "ArrowTexturePurple.bmp", "SphereTextureRed.bmp"};
  std::vector<int32_t> colours = {0x000023, 0x280023, 0x282300, 0x00C800, 0x00C800, 0x640032,
                                  0x960032, 0xC80000, 0xC80000, 0x966400, 0x0000C8, 0x96FFFF};
  std::vector<int32_t> rotate = {1, 1, 0};
  std::vector<int32_t> bools = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::vector<int32_t> render = {1, 0, 0, 1};
  std::vector<int32_t> kinds = {2, 2, 2, 2, 6};
  int32_t fontSize = 60;
  std::string face = std::string("Arial") + std::string(27, '\0');

  std::vector<uint8_t> Build() const {
    Bytes out;
    out.I32(version);
    for (const auto& s : strings) out.Str(s);
    for (int32_t v : colours) out.I32(v);
    for (int32_t v : rotate) out.I32(v);
    for (int32_t v : bools) out.I32(v);
    for (int32_t v : render) out.I32(v);
    for (int32_t v : kinds) out.I32(v);
    out.I32(fontSize);
    out.Zeros(20 + 8);  // height, width, escapement, orientation, weight; eight bytes
    out.Raw(face);
    return out.b;
  }
};
