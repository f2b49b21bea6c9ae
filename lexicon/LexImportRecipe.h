// The import recipe of plain-text lexicons (".irp"): how the lines of an
// entry list are cut into fields (64 field slots, the separators, the
// number of importable slots) and the naming conversions kept with it.
// The recipe-driven import builds one with defaults, may load and save it,
// and lets the import dialogs edit copies of its parts.
//
// Ownership: every record owns its strings and arrays; Copy is deep.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Archive.h"
#include "platform/core/RuntimeClass.h"

// One field slot.
class CLexImportField {
 public:
  static constexpr int32_t kVersion = 257;

  // Every member, the default tag and the quote characters included.
  void Copy(const CLexImportField& other) { *this = other; }
  // int32 version (257 when written), int32 reserved, int32 fixed column,
  // int32 order, string prefix, string name, and from version 257 int32
  // embedded, int32 host slot, strings left delimiters, right delimiters,
  // sub-separator.  An older record loads embedded 0, host 1, no
  // delimiters.  The default tag and the quote characters are not stored:
  // loading leaves them as they were.
  void Serialize(CArchive& ar);

  bool operator==(const CLexImportField& other) const = default;

  bool m_bReserved = false;     // copied and stored, no meaning
  int32_t m_bFixedColumn = 0;   // found by its column: m_nOrder is the 1-based column
  int32_t m_bEmbedded = 0;      // its values stand inside the host field's text
  int32_t m_nHostField = 1;     // slot of the field it is embedded in (1: class)
  int32_t m_nOrder = -1;        // column (fixed) or level of the hierarchy, 0 top; -1 none
  std::string m_strPrefix;      // label the field begins with, such as "CAT:"
  std::string m_strName;        // display name
  std::string m_strDefaultTag;  // suggested label; not stored
  std::string m_strQuoteChars;  // characters that may enclose the value; not stored
  std::string m_strLeftDelimiters;   // open the embedded values
  std::string m_strRightDelimiters;  // close them
  std::string m_strSubSeparator;     // separate embedded values
};

// The 64 slots.  Slots 0 to 5 are entry, class, frequency, embedded
// feature, preposition and translation; slots 6 and up are ignored fields.
class CLexImportFieldTable {
 public:
  static constexpr int kSlotCount = 64;
  static constexpr int32_t kDefaultImportable = 8;

  // Slots 0 to 7 named "Entry", "(Word/Morpheme)Class", ... with their
  // default tags ("\"ENTRY:\"", ...); no separators; 8 importable.
  CLexImportFieldTable();

  void Copy(const CLexImportFieldTable& other) { *this = other; }
  // int32 256, string separators, int32 importable, the 64 field records.
  void Serialize(CArchive& ar);

  // The separators the import cuts with: a TAB while none are set.
  std::string EffectiveSeparators() const { return m_strSeparators.empty() ? std::string("\t") : m_strSeparators; }

  bool operator==(const CLexImportFieldTable& other) const = default;

  std::array<CLexImportField, kSlotCount> m_fields;
  std::string m_strSeparators;  // any one of them ends a field
  int32_t m_nImportable = kDefaultImportable;
};

// One naming conversion: a name in the source file and the name the
// language model uses.
struct CNamingConversion {
  std::string m_strFrom;
  std::string m_strTo;
  bool operator==(const CNamingConversion& other) const = default;
};

class CNamingConversionList {
 public:
  int32_t GetCount() const { return static_cast<int32_t>(m_conversions.size()); }
  void Add(CNamingConversion conversion) { m_conversions.push_back(std::move(conversion)); }
  // No conversions.
  void Free() {
    m_conversions.clear();
    m_conversions.shrink_to_fit();
  }
  void Copy(const CNamingConversionList& other) { m_conversions = other.m_conversions; }
  // int32 256, int32 count, the (from, to) string pairs in order.
  void Serialize(CArchive& ar);

  bool operator==(const CNamingConversionList& other) const = default;

  std::vector<CNamingConversion> m_conversions;
};

class CLexImportRecipe : public CObject {
  SX_DECLARE_SERIAL(CLexImportRecipe)
 public:
  static constexpr uint32_t kSchema = 0x80000100u;
  // Recipe files larger than this are refused as damaged.
  static constexpr uint64_t kMaxFileBytes = 16u << 20;

  CLexImportRecipe() = default;
  ~CLexImportRecipe() override = default;

  void Copy(const CLexImportRecipe& other) {
    m_table.Copy(other.m_table);
    m_conversions.Copy(other.m_conversions);
  }
  // The recipe record: int32 256, the field table, the conversion list.
  void Serialize(CArchive& ar) override;

  // A recipe file: the class record of CLexImportRecipe, then the record.
  // Loading a record of another class or a damaged one throws the archive
  // error; the recipe may then be half loaded.
  void StoreFile(CArchive& ar);
  void LoadFile(CArchive& ar);

  CLexImportFieldTable m_table;
  CNamingConversionList m_conversions;
};

// The outcome of reading or writing a recipe file.
enum class RecipeFileResult {
  ok,
  cannotOpen,  // the file could not be opened, read or written
  damaged,     // not a recipe file, or a damaged one
};

// Reads a recipe file into `recipe`; it is changed only on success.  No
// message: the caller reports.
RecipeFileResult LoadRecipeFile(const std::string& path, CLexImportRecipe& recipe);
// Writes the recipe file through a temporary file, so that a failure leaves
// an old file as it was.  No message.
RecipeFileResult SaveRecipeFile(const std::string& path, CLexImportRecipe& recipe);

// The longest line the import reads from an entry list; a longer one is cut.
constexpr size_t kEntryListLineBytes = 64 * 1024;

// Guesses the layout of an entry list from its first 200 non-empty lines:
// separators (TAB, ";", ",", else the most frequent punctuation), fixed
// columns when every line has as many fields as the first, and from the
// labels of fixed columns the prefixes, orders and quote characters of the
// slots.  Asks whether preset separators are right.  False after "Error
// opening %s" or "Can't guess separator(s)"; the table keeps its separators
// then.  The "Try Auto Fillout" button of the import format dialog runs it
// (the dialog shows that button disabled).
bool GuessImportLayout(const std::string& path, CLexImportFieldTable& table);
