/*
 * Keeps the list of installed items and converts it to text and back. The text is a line with the
 * product name in brackets, then key=value lines in which an item's kind is the key, so the writer
 * and the reader must agree on both. Writing replaces the file as a whole, and reading clears the
 * given record before anything else.
 */
#include "installer/InstallRecord.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "installer/FileOps.h"
#include "installer/InstallPaths.h"
#include "platform/core/FileIO.h"

namespace {
constexpr uint64_t kMaxRecordBytes = 64 << 20;
bool HasBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }
}  // namespace

void InstallRecord::Add(const std::string& kind, const std::string& p) {
  for (const auto& i : items)
    if (i.kind == kind && i.path == p) return;
  items.push_back({kind, p});
}

// Drops the path under every kind, whereas Add treats the same path under another kind as a
// separate item.
void InstallRecord::Remove(const std::string& p) {
  items.erase(std::remove_if(items.begin(), items.end(), [&](const Item& i) { return i.path == p; }), items.end());
}

bool InstallRecord::Has(const std::string& kind) const {
  return std::any_of(items.begin(), items.end(), [&](const Item& i) { return i.kind == kind; });
}

bool WriteInstallRecord(const std::string& file, const InstallRecord& record, int& err) {
  std::string text = std::string("[") + kProductName + "]\n";
  // A line break inside a value would read back as a separate line. These checks come before the
  // file is touched, so a refused record leaves the old one in place.
  if (HasBreak(record.version) || HasBreak(record.path)) {
    err = EINVAL;
    return false;
  }
  text += "version=" + record.version + "\n";
  text += "path=" + record.path + "\n";
  for (const auto& i : record.items) {
    if (HasBreak(i.path)) {
      err = EINVAL;
      return false;
    }
    text += i.kind + "=" + i.path + "\n";
  }
  err = WriteFileReplacing(file, text);
  return err == 0;
}

RecordState ReadInstallRecord(const std::string& file, InstallRecord& record) {
  record = InstallRecord();
  struct stat st {};
  // Whatever the cause, a failing stat gives kMissing; a file that is found but cannot be read or
  // exceeds 64 MiB gives kDamaged.
  if (::stat(file.c_str(), &st) != 0) return RecordState::kMissing;
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadWholeFile(file, kMaxRecordBytes);
  } catch (const CFileException&) {
    return RecordState::kDamaged;
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  if (!std::getline(in, line) || line != std::string("[") + kProductName + "]") return RecordState::kDamaged;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    // The record keeps what was read before the bad line, so callers must go by the returned
    // state.
    if (eq == std::string::npos) return RecordState::kDamaged;
    // Only the first '=' separates, so "file=/a=b" gives the key "file" and the path "/a=b".
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // Unknown keys are skipped without an error. A new item kind must be added to this chain, or
    // its items are lost on reading.
    if (key == "version")
      record.version = value;
    else if (key == "path")
      record.path = value;
    else if (key == InstallRecord::kFolder || key == InstallRecord::kFile || key == InstallRecord::kMedia ||
             key == InstallRecord::kMediaFolder || key == InstallRecord::kFont)
      record.items.push_back({key, value});
  }
  return RecordState::kRead;
}
