// Writes the workbench's own media into a folder: the texture bitmaps the
// display settings name by default, "default.bmp", the two backgrounds and
// the logo sound "Logo1.wav".  All of it is drawn here from formulas.
//   sx-mkmedia <folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>


namespace {

struct Rgb {
  double r, g, b;
};

// Appends the low 16 bits, low byte first, whatever the byte order of the host; both file formats
// written here are little-endian.
void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// Clamps before rounding, because the background wave can push a channel out of range: 5 - 12 = -7
// becomes 0 instead of wrapping round.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

// A 24-bit bottom-up bitmap; `pixel` gets (x, y) with y = 0 at the top.
bool WriteBmp(const std::filesystem::path& path, int w, int h, const std::function<Rgb(int, int)>& pixel) {
  // Rows are padded to a multiple of four bytes: a width of 2 gives 6 pixel bytes and a row of 8.
  const uint32_t rowBytes = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(h);
  std::string s = "BM";
  // The pixels start after 54 bytes, a 14-byte file header and a 40-byte info header. A 64 x 64
  // picture has 192 x 64 = 12288 image bytes and a file size of 12342.
  Put32(s, 54 + imageBytes);
  Put32(s, 0);
  Put32(s, 54);
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(w));
  Put32(s, static_cast<uint32_t>(h));
  Put16(s, 1);
  Put16(s, 24);
  Put32(s, 0);
  Put32(s, imageBytes);
  Put32(s, 2835);
  Put32(s, 2835);
  Put32(s, 0);
  Put32(s, 0);
  // A positive height in the header means bottom-up storage, so the last row is written first.
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const Rgb c = pixel(x, y);
      // The format stores blue, green, red in that order.
      row += char(Byte(c.b));
      row += char(Byte(c.g));
      row += char(Byte(c.r));
    }
    row.resize(rowBytes, '\0');
    s += row;
  }
  std::ofstream out(path, std::ios::binary);
  out << s;
  return static_cast<bool>(out);
}

// A sphere texture: the colour shaded from the poles, with soft bands.
bool Sphere(const std::filesystem::path& dir, const char* name, Rgb c) {
  return WriteBmp(dir / name, 128, 128, [c](int x, int y) {
    // Samples at pixel centres. The shade runs from about 0.45 at the top and bottom rows to 1 in
    // the middle.
    const double v = (y + 0.5) / 128.0, u = (x + 0.5) / 128.0;
    const double shade = 0.45 + 0.55 * std::sin(M_PI * v);
    // Six whole periods across the width make the left and right edges meet without a seam when
    // the texture wraps.
    const double band = 0.9 + 0.1 * std::cos(2 * M_PI * 6 * u);
    const double k = shade * band;
    return Rgb{c.r * k, c.g * k, c.b * k};
  });
}

// An arrow texture: stripes along the arrow.
bool Arrow(const std::filesystem::path& dir, const char* name, Rgb c) {
  return WriteBmp(dir / name, 64, 64, [c](int x, int y) {
    // Integer division makes cells 8 pixels wide and 16 high that alternate between 0.6 and 1.0:
    // (0, 0) gives 0.6, (8, 0) gives 1.0 and (8, 16) gives 0.6 again.
    const double k = 0.6 + 0.4 * (((x / 8) + (y / 16)) % 2);
    return Rgb{c.r * k, c.g * k, c.b * k};
  });
}

bool Background(const std::filesystem::path& dir, const char* name, Rgb top, Rgb bottom) {
  return WriteBmp(dir / name, 256, 256, [top, bottom](int x, int y) {
    // t is exactly 0 on the top row and 1 on row 255; the wave shifts all three channels alike by
    // up to 12.
    const double t = y / 255.0, wave = 12 * std::sin(x / 23.0 + y / 41.0);
    return Rgb{top.r + (bottom.r - top.r) * t + wave, top.g + (bottom.g - top.g) * t + wave,
               top.b + (bottom.b - top.b) * t + wave};
  });
}

// A short chime: three decaying partials, 22050 Hz, 16-bit mono.
bool Chime(const std::filesystem::path& path) {
  // Multiplying before dividing keeps the integer arithmetic exact: 22050 * 6 / 5 = 26460 samples,
  // or 1.2 seconds.
  const uint32_t rate = 22050, samples = rate * 6 / 5;
  std::string data;
  for (uint32_t i = 0; i < samples; ++i) {
    const double t = double(i) / rate;
    // The three weights add up to 1, so v stays within -1 to 1 and the sample within 20000, inside
    // the 16-bit range.
    const double v = std::exp(-3.0 * t) * (0.5 * std::sin(2 * M_PI * 660 * t) + 0.3 * std::sin(2 * M_PI * 990 * t) +
                                           0.2 * std::sin(2 * M_PI * 1320 * t));
    Put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 20000))));
  }
  std::string s = "RIFF";
  // The RIFF size counts what follows this field: 36 header bytes and the samples, here 36 + 52920
  // = 52956.
  Put32(s, 36 + static_cast<uint32_t>(data.size()));
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, 1);
  Put16(s, 1);
  Put32(s, rate);
  // Bytes per second and, next, bytes per sample frame; both follow from 16-bit mono and must
  // change with it.
  Put32(s, rate * 2);
  Put16(s, 2);
  Put16(s, 16);
  s += "data";
  Put32(s, static_cast<uint32_t>(data.size()));
  s += data;
  std::ofstream out(path, std::ios::binary);
  out << s;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sx-mkmedia <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  // A folder that already exists is no error, and the error code form reports failure without
  // throwing.
  std::filesystem::create_directories(dir, ec);
  bool ok = !ec;
  // The chain stops at the first failure: later files are not attempted, while those already
  // written stay in the folder.
  ok = ok && Sphere(dir, "SphereTextureRed.bmp", {230, 60, 50});
  ok = ok && Sphere(dir, "SphereTextureGreen.bmp", {60, 210, 80});
  ok = ok && Sphere(dir, "SphereTexturePurple.bmp", {170, 70, 200});
  ok = ok && Sphere(dir, "SphereTextureBlue.bmp", {60, 110, 230});
  ok = ok && Arrow(dir, "ArrowTextureBlue.bmp", {70, 120, 240});
  ok = ok && Arrow(dir, "ArrowTexturePurple.bmp", {180, 80, 210});
  ok = ok && Background(dir, "background1.bmp", {30, 10, 50}, {5, 5, 20});
  ok = ok && Background(dir, "background2.bmp", {10, 30, 50}, {0, 5, 15});
  ok = ok && WriteBmp(dir / "default.bmp", 64, 64, [](int x, int y) {
    const double k = ((x / 8 + y / 8) % 2) ? 150 : 110;
    return Rgb{k, k, k};
  });
  ok = ok && Chime(dir / "Logo1.wav");
  if (!ok) {
    std::fprintf(stderr, "sx-mkmedia: cannot write the media into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
