// The install record: what the registry's product key and App Paths entry
// held (version and install folder), and the manifest of everything the
// installation wrote, so that uninstalling removes exactly that.  A small
// text file, one "kind=path" a line, written atomically.
#pragma once

#include <string>
#include <vector>

struct InstallRecord {
  struct Item {
    std::string kind;  // see the kinds below
    std::string path;
  };
  std::string version;
  std::string path;  // the install folder
  std::vector<Item> items;

  // Kinds of manifest items.
  static constexpr const char* kFolder = "folder";  // a folder the installation made
  static constexpr const char* kFile = "file";
  static constexpr const char* kMedia = "media";            // a file of the "Media" folder
  static constexpr const char* kMediaFolder = "mediafolder";  // a folder of it
  static constexpr const char* kFont = "font";

  // Adds an item unless the same one is listed.
  void Add(const std::string& kind, const std::string& path);
  void Remove(const std::string& path);
  bool Has(const std::string& kind) const;
};

// Writes the record; false with errno's value in `err`.  Paths with line
// breaks cannot be stored and are refused.
bool WriteInstallRecord(const std::string& file, const InstallRecord& record, int& err);

enum class RecordState { kRead, kMissing, kDamaged };
RecordState ReadInstallRecord(const std::string& file, InstallRecord& record);
