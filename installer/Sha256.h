// SHA-256 digests, for checking the payload against the digest built into
// the setup program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class CSha256 {
 public:
  CSha256();
  void Update(const void* data, size_t size);
  // The digest of everything added; the object is spent afterwards.
  std::array<uint8_t, 32> Final();

 private:
  void Block(const uint8_t* block);
  std::array<uint32_t, 8> m_state;
  std::array<uint8_t, 64> m_buffer{};
  size_t m_buffered = 0;
  uint64_t m_length = 0;
};

// Lower-case hexadecimal text of a digest.
std::string DigestHex(const std::array<uint8_t, 32>& digest);

// The digest of `size` bytes.
std::string Sha256Hex(const void* data, size_t size);

// The digest of a whole file, read in pieces; false (errno kept) when the
// file cannot be read.
bool Sha256OfFile(const std::string& path, std::string& hex);
// The same for an open file, read from its start with pread.
bool Sha256OfFd(int fd, std::string& hex);
