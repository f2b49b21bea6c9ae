/*
 * Checks SHA-256 against known digests, then drives the tar code along its whole path. Bytes come
 * from CTarWriter, from single hand-made headers or from a fixture archive; Archive puts them in a
 * temporary file, ReadTarIndex turns its descriptor into entries, and ExtractTar writes those
 * below a target folder. Extraction takes the entries from the index, so a successful ReadTarIndex
 * has to come first. The refusal tests stop at the index, while the link test needs a sound
 * archive and a prepared target folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "installer/Sha256.h"
#include "installer/Tar.h"
#include "platform/core/FdIO.h"
#include "tests/installer/InstallFixture.h"
#include "tests/support/TempDir.h"

using namespace installtest;
namespace fs = std::filesystem;

namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length, so
  // the padding spills into a second block.
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(Sha256Hex(two.data(), two.size()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Fed in odd pieces, across block bounds.
  const std::string million(1000000, 'a');
  CSha256 h;
  // 777 is 12 blocks of 64 plus 9 bytes, so the pieces keep ending at shifting places within a
  // block. After 1287 pieces 999999 bytes are in, and std::min trims the last piece to 1 byte.
  for (size_t at = 0; at < million.size(); at += 777) h.Update(million.data() + at, std::min<size_t>(777, million.size() - at));
  EXPECT_EQ(DigestHex(h.Final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

struct Archive {
  explicit Archive(const std::vector<uint8_t>& bytes) {
    Home::WriteBytes(dir / "a.tar", bytes);
    fd = ::open((dir / "a.tar").c_str(), O_RDONLY);
  }
  // The body runs before the members are destroyed, so the descriptor is closed before dir goes
  // away.
  ~Archive() { ::close(fd); }
  TempDir dir{"sx-tar"};
  int fd = -1;
};

// Builds an archive around one header whose type, name and link target are set directly, which
// lets the refusal tests store names and types that must not be accepted. The check inside is
// EXPECT_TRUE because gtest's ASSERT macros need a function returning void.
std::vector<uint8_t> WithHeader(char type, const std::string& name, const std::string& data = "",
                                const std::string& link = "") {
  CTarWriter w;
  TarBlock b;
  EXPECT_TRUE(MakeTarHeader(b, name, type, data.size(), 0644, 0, link));
  w.AddRaw(b.data(), b.size());
  w.AddRaw(data.data(), data.size());
  std::vector<uint8_t> out = w.Finish();
  return out;
}

TEST(Tar, WrittenArchiveReadsAndExtracts) {
  CTarWriter w;
  // 211 characters in all: too long for the 100-byte ustar name field, but it fits once split at
  // the slash, with 120 in the 155-byte prefix and 90 in the name.
  const std::string longName = std::string(120, 'd') + "/" + std::string(90, 'f');
  ASSERT_TRUE(w.AddFolder("top"));
  ASSERT_TRUE(w.AddFile("./top//run", "#!x", 3, 0755, 1234));
  ASSERT_TRUE(w.AddFile(longName, "long", 4));
  // 70000 is no multiple of 512: the last data block carries 368 bytes, and its padding must not
  // end up in the extracted file.
  std::string big(70000, 'q');
  ASSERT_TRUE(w.AddFile("big", big.data(), big.size()));
  Archive a(w.Finish());
  std::vector<TarEntry> entries;
  std::string why;
  ASSERT_TRUE(ReadTarIndex(a.fd, entries, why)) << why;
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].kind, TarEntry::kFolder);
  EXPECT_EQ(entries[1].name, "top/run");
  EXPECT_EQ(entries[2].name, longName);

  const fs::path target = a.dir / "out";
  fs::create_directories(target);
  TarExtraction done;
  int err = 0;
  std::vector<uint64_t> progress;
  ASSERT_TRUE(ExtractTar(a.fd, entries, target.string(), done, why, err,
                         [&](uint64_t n, uint64_t total) {
                           // The total counts file contents only, here 70007 bytes; headers,
                           // padding and the folder entry add nothing.
                           EXPECT_EQ(total, 3u + 4u + big.size());
                           progress.push_back(n);
                         }))
      << why;
  EXPECT_EQ(ReadText(target / "top/run"), "#!x");
  EXPECT_EQ(ReadText(target / longName), "long");
  EXPECT_EQ(ReadText(target / "big"), big);
  EXPECT_EQ(fs::status(target / "top/run").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(fs::last_write_time(target / "top/run").time_since_epoch().count() != 0, true);
  EXPECT_EQ(progress.back(), 3u + 4u + big.size());
  EXPECT_EQ(done.files.size(), 3u);
  // The long file's parent has no entry of its own, so extraction has to create it and report it
  // as well.
  EXPECT_EQ(done.createdFolders.size(), 2u);  // top, the long folder
  EXPECT_FALSE(fs::exists(target / "top/.sx-extract.tmp"));
}

TEST(Tar, PaxNamesAndGnuMagicAreRead) {
  // A pax header naming a path longer than any ustar field.
  const std::string path = std::string(100, 'p') + "/" + std::string(100, 'q') + "/" + std::string(100, 'r');
  std::string record = " path=" + path + "\n";
  // The path has 302 characters, so the record is 309 bytes without its length and 312 with it.
  // Adding 3 is right only while the total has three digits.
  record = std::to_string(record.size() + 3) + record;  // the length counts its own 3 digits
  ASSERT_EQ(std::stoul(record), record.size());
  CTarWriter w;
  TarBlock b;
  ASSERT_TRUE(MakeTarHeader(b, "PaxHeader", 'x', record.size()));
  w.AddRaw(b.data(), b.size());
  w.AddRaw(record.data(), record.size());
  std::vector<uint8_t> pad(512 - record.size() % 512, 0);
  w.AddRaw(pad.data(), pad.size());
  // The pax header applies to the entry after it, so "short" must come back under the long path,
  // and as the only entry.
  ASSERT_TRUE(w.AddFile("short", "x", 1));
  Archive a(w.Finish());
  std::vector<TarEntry> entries;
  std::string why;
  ASSERT_TRUE(ReadTarIndex(a.fd, entries, why)) << why;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, path);

  // GNU's magic "ustar  \0".
  std::vector<uint8_t> gnu = WithHeader('0', "g", "1");
  std::memcpy(gnu.data() + 257, "ustar  \0", 8);
  unsigned sum = 0;
  // A tar checksum is summed with its own 8-byte field read as spaces, so the field is blanked
  // before the loop and filled in after it.
  std::memset(gnu.data() + 148, ' ', 8);
  for (int i = 0; i < 512; ++i) sum += gnu[i];
  std::snprintf(reinterpret_cast<char*>(gnu.data() + 148), 8, "%06o", sum);
  Archive g(gnu);
  // entries still holds the previous result, so finding "g" at index 0 also shows that a read
  // replaces the old contents.
  ASSERT_TRUE(ReadTarIndex(g.fd, entries, why)) << why;
  EXPECT_EQ(entries.at(0).name, "g");
}

TEST(Tar, HostileAndDamagedArchivesAreRefused) {
  std::vector<uint8_t> badSum = WithHeader('0', "a", "x");
  // Changes the name after the checksum was stored, so the sum is now one higher than the header
  // says.
  badSum[0] = 'b';
  std::vector<uint8_t> cut = WithHeader('0', "a", std::string(2000, 'x'));
  // Keeps the header and only 512 of the 2000 data bytes it promises.
  cut.resize(1024);
  std::vector<uint8_t> noEnd = WithHeader('0', "a", "x");
  noEnd.resize(1024);
  std::vector<uint8_t> paxDotDot;
  {
    // The record is exactly 16 bytes including the newline. The entry it applies to has a harmless
    // name, so the refusal has to come from the pax path.
    const std::string rec = "16 path=../../x\n";
    CTarWriter w;
    TarBlock b;
    MakeTarHeader(b, "h", 'x', rec.size());
    w.AddRaw(b.data(), b.size());
    w.AddRaw(rec.data(), rec.size());
    std::vector<uint8_t> pad(512 - rec.size(), 0);
    w.AddRaw(pad.data(), pad.size());
    w.AddFile("fine", "x", 1);
    paxDotDot = w.Finish();
  }
  std::vector<uint8_t> hugePax;
  {
    // A pax header claiming more than it may hold.
    TarBlock b;
    MakeTarHeader(b, "h", 'x', kTarMaxPaxHeader + 1);
    std::vector<uint8_t> v(b.begin(), b.end());
    // Supplies more bytes than the header claims, so the archive can't be refused merely for being
    // short.
    v.resize(v.size() + kTarMaxPaxHeader + 1024 + 1024, 0);
    hugePax = v;
  }
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"absolute name", WithHeader('0', "/etc/x", "x")},
      {"dot-dot", WithHeader('0', "../x", "x")},
      {"inner dot-dot", WithHeader('0', "a/../../x", "x")},
      {"dot-dot folder", WithHeader('5', "a/..")},
      {"symbolic link", WithHeader('2', "l", "", "/etc")},
      {"hard link", WithHeader('1', "l", "", "x")},
      {"character device", WithHeader('3', "c")},
      {"block device", WithHeader('4', "b")},
      {"fifo", WithHeader('6', "f")},
      {"gnu long name", WithHeader('L', "././@LongLink", "x")},
      {"control character", WithHeader('0', "a\nb", "x")},
      {"bad checksum", badSum},
      {"cut short", cut},
      {"no end marker", noEnd},
      {"pax dot-dot", paxDotDot},
      {"oversized pax", hugePax},
      {"empty file", {}},
      {"not a tar", std::vector<uint8_t>(1024, 'z')},
  };
  for (const auto& c : cases) {
    Archive a(c.bytes);
    std::vector<TarEntry> entries;
    std::string why;
    EXPECT_FALSE(ReadTarIndex(a.fd, entries, why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    // Must hold even when a complete entry came before the fault, as with the missing end marker.
    EXPECT_TRUE(entries.empty()) << c.what;
  }
}

TEST(Tar, DamagedBytesNeverReachOutside) {
  // Bytes of a good archive changed one at a time: each read either fails
  // cleanly or gives entries that lie inside the archive with plain names.
  const std::vector<uint8_t> good = SmallPayload();
  uint32_t seed = 12345;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes = good;
    // A fixed seed makes each run repeat the same changes. Unsigned arithmetic wraps by
    // definition, and the shifts skip the low bits, which vary least in this kind of generator.
    seed = seed * 1103515245 + 12345;
    const size_t at = (seed >> 8) % bytes.size();
    seed = seed * 1103515245 + 12345;
    bytes[at] = uint8_t(seed >> 16);
    // Cuts just before the changed byte, so these rounds test truncation alone; the bound below
    // then uses the shortened size.
    if (round % 7 == 0) bytes.resize(at);
    Archive a(bytes);
    std::vector<TarEntry> entries;
    std::string why;
    if (!ReadTarIndex(a.fd, entries, why)) continue;
    for (const auto& e : entries) {
      EXPECT_LE(e.offset + e.size, bytes.size());
      std::string again;
      // An accepted name must already be in normal form: normalising it again succeeds and changes
      // nothing.
      EXPECT_TRUE(NormaliseTarName(e.name, again, why)) << e.name;
      EXPECT_EQ(again, e.name);
    }
  }
}

TEST(Tar, ExtractionNeverFollowsLinksOutOfTheTarget) {
  CTarWriter w;
  w.AddFile("Media/x", "in", 2);
  w.AddFile("file", "new", 3);
  Archive a(w.Finish());
  std::vector<TarEntry> entries;
  std::string why;
  ASSERT_TRUE(ReadTarIndex(a.fd, entries, why));

  const fs::path target = a.dir / "t", outside = a.dir / "outside";
  fs::create_directories(target);
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, target / "Media");
  TarExtraction done;
  int err = 0;
  EXPECT_FALSE(ExtractTar(a.fd, entries, target.string(), done, why, err));
  // Linux reports ELOOP or ENOTDIR when a link is opened without following it, depending on
  // whether a directory was asked for.
  EXPECT_TRUE(err == ELOOP || err == ENOTDIR) << err;
  EXPECT_FALSE(fs::exists(outside / "x"));

  // A link in the place of a file is replaced, not written through.
  fs::remove(target / "Media");
  WriteText(outside / "victim", "keep");
  fs::create_symlink(outside / "victim", target / "file");
  TarExtraction again;
  ASSERT_TRUE(ExtractTar(a.fd, entries, target.string(), again, why, err)) << why;
  // Reading target/file alone would not be enough, since writing through the link would also show
  // "new" there; the untouched victim tells the two apart.
  EXPECT_EQ(ReadText(outside / "victim"), "keep");
  EXPECT_FALSE(fs::is_symlink(target / "file"));
  EXPECT_EQ(ReadText(target / "file"), "new");
}

}  // namespace
