// The headless half of the grammar view: where its items lie on the two
// helices, how its items are numbered and named, the rows of its list face,
// the hover texts, its context menus as data, the name test of the add
// dialog, the parse-limit edits and the occurrence counts.
//
// Items of a grammar with P phrases, Q pseudo-phrases and C classes share
// one numbering: 0 to P-1 phrases, P to P+Q-1 pseudo-phrases, then the
// classes.  Scene node n is item n.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/AtnDat.h"
#include "platform/docview/ContextMenu.h"

class CAtnDoc;
class IGrammarLexicon;

// ---- helices ----
inline constexpr float kAtnPi = 3.1415927f;
inline constexpr float kHelixRadius = 1.6f;

struct HelixPlace {
  float x = 0, y = 0, z = 0;
};
// Turns of a helix of `items` items: max(items, 3) / 12 + 1.
int32_t HelixTurns(int32_t items);
// Slot `slot` of the upper helix of `items` slots with `turns` turns: flat
// at 0.3 for one turn, else rising.
HelixPlace UpperHelixPlace(int32_t slot, int32_t items, int32_t turns);
// Class `k` of `classes` on the lower helix: turning the other way from
// -0.3 downwards.
HelixPlace LowerHelixPlace(int32_t k, int32_t classes, int32_t turns);

// ---- items ----
enum AtnItemKind : int32_t { kAtnPhrase = 2, kAtnClass = 3, kAtnNothing = 5, kAtnPseudoPhrase = 6 };

struct AtnItemCounts {
  int32_t phrases = 0, pseudoPhrases = 0, classes = 0;
  int32_t Total() const { return phrases + pseudoPhrases + classes; }
};
AtnItemCounts CountItems(const CAtnDat& grammar);
// The kind of item `index` (kAtnNothing outside the items).
int32_t AtnItemKind(int32_t index, const AtnItemCounts& counts);
// The index within its kind (phrase i, pseudo-phrase j, class k); -1 outside.
int32_t AtnIndexInKind(int32_t index, const AtnItemCounts& counts);
// The label value the phrase networks give the item: class k is k, phrase i
// is -i-1, pseudo-phrase j is -(P+j)-1.
int32_t AtnItemLabelValue(int32_t index, const AtnItemCounts& counts);
std::string AtnItemName(const CAtnDat& grammar, int32_t index);
// "Phrase %s", "Pseudo Phrase %s", "Class %s" ("" for other kinds).
std::string AtnFullLabel(int32_t kind, const std::string& name);
// "Phrase", "PseudoPhrase", "Class".
const char* AtnKindWord(int32_t kind);

// ---- list face ----
struct AtnListRow {
  std::string name;
  std::string type;   // AtnKindWord
  int32_t image = 0;  // 0 phrase, 1 pseudo-phrase, 2 class
  int32_t inKind = 0; // "No."
  int32_t row = 0;    // "ListNo"
};
std::vector<AtnListRow> AtnListRows(const CAtnDat& grammar);

// ---- hover ----
// The text for the object under the pointer: "Phrase %s (%s) [%d]" and the
// like for a known kind; "Mouse not pointing to a 3D object" for no hit
// (kind 5) and "Mouse pointing to an unknown 3D object" otherwise.  `tip`
// tells whether the text is also the tool tip's.
std::string AtnHoverText(int32_t kind, const std::string& fullLabel, const std::string& label, int32_t index,
                         bool& tip);

// ---- context menus ----
// The first group of an item kind ("&Edit Phrase" ...); empty for 5.
void AppendAtnItemGroup(CContextMenu& menu, int32_t kind);
// The menu of the list face for the selected row's kind, and of the 3D face
// for a hit kind (5: the background menu).
CContextMenu AtnListMenu(int32_t kind);
CContextMenu Atn3DMenu(int32_t kind);

// ---- names of the add dialog ----
struct AtnNameCheck {
  bool ok = true;
  std::string message;  // flashed when refused
  int ms = 0;
};
// An empty name is refused with "No Name!"; a name that another item of the
// same kind has (exact bytes, the skipped index left out) with
// "%s %s exists already!".
AtnNameCheck CheckAtnItemName(const CAtnDat& grammar, const std::string& name, bool isClass, bool isPseudo,
                              int32_t skipClass, int32_t skipPhrase, int32_t skipPseudo);

// ---- parse limits ----
// The edits of the parse-limit dialog in exchange order, with the field of
// each.
struct ParseLimitEdit {
  int id;
  int field;
};
inline constexpr ParseLimitEdit kParseLimitEdits[ParseEngineParameters::kFieldCount] = {
    {1070, ParseEngineParameters::kMaxOverallTreeLevels}, {1071, ParseEngineParameters::kMaxBiSwingsPerPair},
    {1067, ParseEngineParameters::kMaxStationsPerLink},   {1068, ParseEngineParameters::kMaxLinksPerBiSwing},
    {1069, ParseEngineParameters::kMaxParsesPerForest},
};

// ---- occurrences ----
struct AtnOccurrence {
  int32_t phrase = -1;
  int32_t count = 0;
};
// Per phrase (last to first) the arrows of its network with label value
// `value` (the procedure document's scene, else its station tables; phrases
// without either are skipped); only phrases with a count above 0.
std::vector<AtnOccurrence> CountArrowOccurrences(const CAtnDoc& grammar, int32_t value);
// Class possibilities of class `cls` over all entries of the lexicon.
int32_t CountLexiconOccurrences(IGrammarLexicon& lexicon, int32_t cls);
