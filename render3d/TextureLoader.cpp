/*
 * Opens an image file by trying the name as given and then a process-wide list of folders, and
 * tells the format from its first bytes: a PPM is read here, a bitmap goes to the installed
 * decoder. The list is built on first use and kept until FreeTextureSearchPath, so a later change
 * of D3DPATH is not seen before then.
 */
#include "render3d/TextureLoader.h"

#include <cstdlib>
#include <cstring>

#include "render3d/D3DAppContext.h"
#include "util/Messages.h"

namespace {

std::vector<std::string> g_searchPath;
bool g_searchPathBuilt = false;
BitmapDecoder g_bitmapDecoder;

// Entries past the limit are dropped without notice; "." and ".." go in first and so have a place.
void AddEntry(const std::string& entry) {
  if (g_searchPath.size() < kMaxTextureSearchPath) g_searchPath.push_back(entry);
}

// A recorded text: "<name><rest>" or "<lead><name><rest>", bounded.
std::string Text(const char* lead, const std::string& name, const char* rest) {
  std::string text = std::string(lead) + name + rest + "\r\n";
  if (text.size() > 255) text.resize(255);
  return text;
}

// One line of at most 100 bytes, as fgets reads it.
bool ReadLine(FILE* file, std::string& line) {
  // One byte more than the text, for the closing zero. A longer line comes back in pieces over
  // several calls.
  char buffer[101];
  if (!std::fgets(buffer, sizeof buffer, file)) return false;
  line = buffer;
  return true;
}

}  // namespace

void InitTextureSearchPath() {
  if (g_searchPathBuilt) return;
  g_searchPathBuilt = true;
  g_searchPath.clear();
  AddEntry(".");
  AddEntry("..");
  if (const char* env = std::getenv("D3DPATH")) {
    std::string value = env;
    size_t start = 0;
    // The bound includes the end, where substr still gives an empty part, so a closing ';' does no
    // harm. "a;;b" adds "a" and "b".
    while (start <= value.size()) {
      const size_t end = value.find(';', start);
      const std::string part = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!part.empty()) AddEntry(part);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
}

void FreeTextureSearchPath() {
  g_searchPath.clear();
  g_searchPathBuilt = false;
}

const std::vector<std::string>& TextureSearchPath() { return g_searchPath; }

FILE* OpenOnTextureSearchPath(const std::string& name, const char* mode, std::string* openedPath) {
  InitTextureSearchPath();
  std::string file = name;
  for (char& c : file)
    if (c == '\\') c = '/';
  if (file.empty()) return nullptr;
  if (FILE* f = std::fopen(file.c_str(), mode)) {
    if (openedPath) *openedPath = file;
    return f;
  }
  for (const std::string& entry : g_searchPath) {
    const std::string path = entry + "/" + file;
    if (FILE* f = std::fopen(path.c_str(), mode)) {
      if (openedPath) *openedPath = path;
      return f;
    }
  }
  return nullptr;
}

bool ReadPpmImage(FILE* file, const std::string& name, GfxImage& image, std::string& error) {
  std::string line;
  do {
    if (!ReadLine(file, line)) {
      error = Text("", name, " ends before its image size.\n");
      return false;
    }
  } while (!line.empty() && line[0] == '#');
  int width = 0, height = 0;
  // Both numbers must stand on this one line. The upper limit also bounds the memory asked for
  // below.
  if (std::sscanf(line.c_str(), "%d %d", &width, &height) != 2 || width < 1 || height < 1 || width > kMaxPpmSide ||
      height > kMaxPpmSide) {
    error = Text("", name, " has no image size from 1 to 8192 pixels each way.\n");
    return false;
  }
  if (!ReadLine(file, line)) {  // the maximum value, not used
    error = Text("", name, " ends before its pixels.\n");
    return false;
  }
  // The file must hold the pixels before room is made for them.
  const uint64_t pixelBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3;
  // Compares the bytes left with the size needed, then returns to the first pixel. Where the
  // position or the end cannot be had, the check is skipped and the row reads below catch a short
  // file.
  const long here = std::ftell(file);
  if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < here || static_cast<uint64_t>(end - here) < pixelBytes) {
      error = Text("", name, " ends before its last pixel.\n");
      return false;
    }
  }
  // Filled apart from `image`, which stays as it was if a row falls short.
  GfxImage result;
  result.Resize(width, height);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    if (std::fread(row.data(), 1, row.size(), file) != row.size()) {
      error = Text("", name, " ends before its last pixel.\n");
      return false;
    }
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &row[static_cast<size_t>(x) * 3];
      // Bytes 01 02 03 become 0xFF010203.
      result.At(x, y) = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
  }
  image = std::move(result);
  return true;
}

void SetBitmapDecoder(BitmapDecoder decoder) { g_bitmapDecoder = std::move(decoder); }

bool LoadTextureImage(const std::string& name, GfxImage& image, std::string& error) {
  std::string opened;
  FILE* file = OpenOnTextureSearchPath(name, "rb", &opened);
  if (!file) {
    error = Text("Cannot find ", name, ".\n");
    return false;
  }
  std::string first;
  if (!ReadLine(file, first)) first.clear();
  // Only this exact line selects the PPM reader, which goes on from the file position just after
  // it.
  if (first == "P6\n") {
    const bool ok = ReadPpmImage(file, name, image, error);
    std::fclose(file);
    return ok;
  }
  // The decoder takes a path, not an open file, so this one is finished with.
  std::fclose(file);
  if (first.size() < 2 || first[0] != 'B' || first[1] != 'M') {
    error = Text("", name, " is not a PPM nor a bitmap file.\n");
    return false;
  }
  // The bitmap is read from the path that was opened.
  if (!g_bitmapDecoder || !g_bitmapDecoder(opened, image)) {
    PrMessageBox("Error", MB_OK, "Couldn't create surface: Probably out of memory. (too many simultaneous 3D windows?)");
    error = "Error in CreateDirectDrawSurfaceAndCopyFromBitmap().\n\r\n";
    return false;
  }
  return true;
}

// Both handles are cleared even without a context or device, so a second call releases nothing.
void ReleaseTexture(CD3DAppContext* context, GfxHandle& texture, GfxHandle& handle) {
  if (texture && context && context->Device()) context->Device()->ReleaseTexture(texture);
  texture = 0;
  handle = 0;
}
