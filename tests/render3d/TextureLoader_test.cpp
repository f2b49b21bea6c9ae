// Texture search path and the PPM reader.
#include "render3d/TextureLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/gfx/RecordingDevice.h"
#include "render3d/D3DAppContext.h"
#include "tests/support/AllocationMeter.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TempDir.h"

namespace {

// Sets D3DPATH for one scope, or unsets it for null. The search path is built once and then kept,
// so it is freed on entry and again on exit; otherwise a test would see the folders of the one
// before it.
struct PathEnv {
  explicit PathEnv(const char* value) {
    FreeTextureSearchPath();
    if (value)
      setenv("D3DPATH", value, 1);
    else
      unsetenv("D3DPATH");
  }
  ~PathEnv() {
    unsetenv("D3DPATH");
    FreeTextureSearchPath();
  }
};

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Builds a binary PPM in memory, with optional comment lines after the magic number. Pixel i has
// red 10 * i, green 0x80 and blue 0xFF, so the red value tells which pixel was read.
std::string Ppm(int w, int h, const std::string& comments = "") {
  std::string s = "P6\n" + comments + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int i = 0; i < w * h; ++i) s += std::string{char(10 * i), char(0x80), char(0xFF)};
  return s;
}

TEST(TextureSearchPath, BuiltFromD3DPath) {
  {
    PathEnv env("a;b;c");
    InitTextureSearchPath();
    EXPECT_EQ(TextureSearchPath(), (std::vector<std::string>{".", "..", "a", "b", "c"}));
    // A rebuild would give three entries: ".", ".." and "x". The size of 5 shows that the first
    // list was kept.
    setenv("D3DPATH", "x", 1);
    InitTextureSearchPath();  // built once
    EXPECT_EQ(TextureSearchPath().size(), 5u);
  }
  {
    std::string many;
    // The list holds at most 25 entries. The two fixed ones leave room for 23 folders, f0 to f22,
    // and f23 to f29 are dropped without an error.
    for (int i = 0; i < 30; ++i) many += "f" + std::to_string(i) + ";";
    PathEnv env(many.c_str());
    InitTextureSearchPath();
    ASSERT_EQ(TextureSearchPath().size(), 25u);
    EXPECT_EQ(TextureSearchPath()[2], "f0");
    EXPECT_EQ(TextureSearchPath()[24], "f22");
  }
  {
    PathEnv env(nullptr);
    InitTextureSearchPath();
    EXPECT_EQ(TextureSearchPath(), (std::vector<std::string>{".", ".."}));
  }
}

TEST(TextureLoader, PpmCases) {
  TempDir dir;
  // The files are loaded by bare name, so they are found through this folder.
  // InitTextureSearchPath is not called here: loading has to build the list itself.
  PathEnv env(dir.path.c_str());
  Write(dir / "ok.ppm", Ppm(3, 2, "# one\n# two\n"));
  // The 18 bytes are just what 3 * 2 pixels need, so the file is refused for the carriage return
  // after P6 and not for its length.
  Write(dir / "crlf.ppm", "P6\r\n3 2\n255\n" + std::string(18, 'x'));
  // The header takes 11 bytes, so 20 bytes leave 9: three of the six pixels.
  Write(dir / "short.ppm", Ppm(3, 2).substr(0, 20));
  Write(dir / "zero.ppm", "P6\n0 5\n255\n");
  Write(dir / "negative.ppm", "P6\n-3 5\n255\n");
  // One pixel over the limit of 8192, while big.ppm below lies exactly on it and must fail for its
  // missing pixels instead.
  Write(dir / "huge.ppm", "P6\n8193 1\n255\n");
  Write(dir / "big.ppm", "P6\n8192 8192\n255\n");
  Write(dir / "text.txt", "hello\n");

  GfxImage image;
  std::string error;
  ASSERT_TRUE(LoadTextureImage("ok.ppm", image, error)) << error;
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.At(0, 0), 0xFF0080FFu);     // top row first
  EXPECT_EQ(image.At(1, 1), 0xFF2880FFu);     // pixel 4: red 40
  struct Case {
    const char* name;
    std::string error;
  } cases[] = {
      {"missing.ppm", "Cannot find missing.ppm.\n\r\n"},
      {"crlf.ppm", "crlf.ppm is not a PPM nor a bitmap file.\n\r\n"},
      {"text.txt", "text.txt is not a PPM nor a bitmap file.\n\r\n"},
      {"short.ppm", "short.ppm ends before its last pixel.\n\r\n"},
      {"zero.ppm", "zero.ppm has no image size from 1 to 8192 pixels each way.\n\r\n"},
      {"negative.ppm", "negative.ppm has no image size from 1 to 8192 pixels each way.\n\r\n"},
      {"huge.ppm", "huge.ppm has no image size from 1 to 8192 pixels each way.\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied so that the text compared comes from this call alone.
    error.clear();
    EXPECT_FALSE(LoadTextureImage(c.name, image, error));
    EXPECT_EQ(error, c.error);
  }
  // A size the file holds no pixels for is refused before room is made.
  const sxtest::AllocationMeter meter;
  error.clear();
  EXPECT_FALSE(LoadTextureImage("big.ppm", image, error));
  EXPECT_EQ(error, "big.ppm ends before its last pixel.\n\r\n");
  // At four bytes a pixel the image would take 8192 * 8192 * 4 bytes, or 256 MiB. A peak under 1
  // MiB shows that the file's length was checked first.
  EXPECT_LT(meter.Peak(), 1u << 20);
}

TEST(TextureLoader, BitmapFoundOnPathIsDecodedFromThePathOpened) {
  TempDir dir;
  PathEnv env(dir.path.c_str());
  // The leading BM sends the file to the bitmap decoder; the rest is never decoded, as the test
  // puts in decoders of its own.
  Write(dir / "pic.bmp", "BMxxxx");
  std::string decoded;
  // The lambda holds references to locals of this test, so it must be replaced before they go out
  // of scope.
  SetBitmapDecoder([&](const std::string& path, GfxImage& image) {
    decoded = path;
    image.Resize(2, 2, 0xFF112233u);
    return true;
  });
  GfxImage image;
  std::string error;
  EXPECT_TRUE(LoadTextureImage("pic.bmp", image, error));
  EXPECT_EQ(decoded, (dir / "pic.bmp").string());
  // A bitmap that cannot be decoded.
  SetBitmapDecoder([](const std::string&, GfxImage&) { return false; });
  ScriptedUi ui;
  // A failed decode is reported twice: in this box and in the error text returned to the caller.
  ui.ExpectBox("Couldn't create surface: Probably out of memory. (too many simultaneous 3D windows?)");
  EXPECT_FALSE(LoadTextureImage("pic.bmp", image, error));
  EXPECT_EQ(error, "Error in CreateDirectDrawSurfaceAndCopyFromBitmap().\n\r\n");
  EXPECT_EQ(ui.Shown_().at(0).caption, "Error");
  // The decoder is set for the whole program, so it is cleared for the tests that follow.
  SetBitmapDecoder({});
}

TEST(TextureLoader, ContextLoadsReloadsAndReleases) {
  TempDir dir;
  PathEnv env(dir.path.c_str());
  Write(dir / "t.ppm", Ppm(2, 2));
  ScriptedUi ui;
  CRecordingDevice device;
  CD3DAppContext context;
  ASSERT_TRUE(context.D3DAppCreateFromHWND(&device));
  GfxHandle texture = 0;
  ASSERT_TRUE(context.LoadTexture("t.ppm", texture));
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(device.m_textures[texture].width, 2);
  // Both versions have four pixels, so the width is what shows that the file was read again under
  // the same handle.
  Write(dir / "t.ppm", Ppm(4, 1));
  EXPECT_TRUE(context.ReloadTexture("t.ppm", texture));
  EXPECT_EQ(device.m_textures[texture].width, 4);
  // LoadTexture overwrites the handle, so the old one is kept here to look it up in the device
  // afterwards.
  const GfxHandle old = texture;
  ASSERT_TRUE(context.LoadTexture("t.ppm", texture));  // the old one goes first
  EXPECT_FALSE(device.m_textures.count(old));
  EXPECT_FALSE(context.LoadTexture("none.ppm", texture));
  // After a failed load the handle is 0, not the texture it held before.
  EXPECT_EQ(texture, 0u);
  EXPECT_EQ(context.GetLastErrorText(), "Cannot find none.ppm.\n\r\n");

  // Without texture support nothing is done.
  GfxHandle kept = 77;
  context.m_ThisDriver.bDoesTextures = false;
  // The file does not exist, so success with the handle still 77 proves that no load was tried.
  EXPECT_TRUE(context.LoadTextureIfSupported("none.ppm", kept));
  EXPECT_EQ(kept, 77u);

  // The 5 is there so that the reset to 0 by ReleaseTexture can be seen.
  GfxHandle t2 = 0, handle = 5;
  context.m_ThisDriver.bDoesTextures = true;
  ASSERT_TRUE(context.LoadTextureIfSupported("t.ppm", t2));
  ReleaseTexture(&context, t2, handle);
  EXPECT_EQ(t2, 0u);
  EXPECT_EQ(handle, 0u);
}

}  // namespace
