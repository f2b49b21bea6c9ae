#include "grammar/TextGrammarWriter.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/AtnDat.h"
#include "platform/core/FileIO.h"
#include "util/Messages.h"

namespace {

// Items separated by ",", a line break and a tab after every fifth that is
// not the last, then ";" and an empty line.
void WriteList(std::string& out, const char* header, const std::vector<std::string>& items) {
  out += header;
  out += "\n\t";
  for (size_t i = 0; i < items.size(); ++i) {
    out += items[i];
    if (i + 1 < items.size()) {
      out += ",";
      if ((i + 1) % 5 == 0) out += "\n\t";
    }
  }
  out += ";\n\n";
}

// A set's member features.  Features f and f + 32 share a bit, and a name
// reads back as its first feature: each bit is written once, by the first
// feature on it whose name reads back to it.
std::string Members(const std::string& name, int32_t bits, const std::vector<std::string>& features) {
  std::string item = name;
  if (bits == 0) return item;
  item += "{";
  bool first = true;
  uint32_t written = 0;
  for (size_t f = 0; f < features.size(); ++f) {
    const uint32_t bit = 1u << (f % 32);
    if (!(static_cast<uint32_t>(bits) & bit) || (written & bit)) continue;
    if (static_cast<size_t>(std::find(features.begin(), features.end(), features[f]) - features.begin()) != f) continue;
    if (!first) item += ",";
    item += features[f];
    first = false;
    written |= bit;
  }
  return item + "}";
}

const char* TypeKeyword(int32_t type) {
  switch (type) {
    case CProcVarDecl::kFeat: return "feat ";
    case CProcVarDecl::kSemf: return "semf ";
    default: return "num ";
  }
}

// Grammar station numbers in file numbering: the exit (1) is N.
int FileStation(int station, int last) { return station == 0 ? 0 : station == 1 ? last : station - 1; }

// A label >= 0 names a class (0 the class "O"), a negative one a call.
const std::string& LabelName(const CAtnDat& g, int32_t label) {
  return label >= 0 ? g.GetClassName(label) : g.GetLabelName(label);
}

}  // namespace

std::string FormatTextGrammar(const CAtnDat& g) {
  std::string out;
  std::vector<std::string> items;
  for (const AtnPhrase& p : g.m_phrases) {
    std::string item = p.m_strName;
    if (!p.m_varDecls.empty()) {
      item += "{";
      for (size_t i = 0; i < p.m_varDecls.size(); ++i) {
        if (i) item += ",";
        item += TypeKeyword(p.m_varDecls[i].m_nType) + p.m_varDecls[i].m_strName;
      }
      item += "}";
    }
    items.push_back(item);
  }
  WriteList(out, "Procedures:", items);

  items.clear();
  for (const AtnClass& c : g.m_classes) items.push_back(c.GetName());
  WriteList(out, "Terminals:", items);
  WriteList(out, "Features:", g.m_textFeatures);

  items.clear();
  for (const AtnNamedBits& b : g.m_featureCombinations) items.push_back(Members(b.m_strName, b.m_nBits, g.m_textFeatures));
  WriteList(out, "Feature Combinations:", items);
  items.clear();
  for (const AtnNamedBits& b : g.m_agreements) items.push_back(Members(b.m_strName, b.m_nBits, g.m_textFeatures));
  WriteList(out, "Agreement Feature Groups:", items);
  items.clear();
  for (const AtnClass& c : g.m_classes)
    if (c.m_nDefaultBits) items.push_back(Members(c.GetName(), c.m_nDefaultBits, g.m_textFeatures));
  WriteList(out, "Default Feature Combinations:", items);
  WriteList(out, "Semantical Features:", g.m_semanticFeatures);

  items.clear();
  for (const AtnPseudoPhrase& e : g.m_pseudoPhrases) {
    const int base = e.m_entry.m_nProc;
    if (base >= 0 && base < static_cast<int>(g.m_phrases.size()))
      items.push_back(g.m_phrases[static_cast<size_t>(base)].m_strName + std::to_string(e.m_entry.m_nEntryStation) +
                      "=" + e.m_strName);
    else
      items.push_back("?#" + e.m_strName);
  }
  WriteList(out, "Equates:", items);
  out += "Procedure Definitions:\n\n";

  for (const AtnPhrase& p : g.m_phrases) {
    // Every phrase has its entry and exit, as the reader gives it them.
    const int last = std::max(1, p.GetStationCount() - 1);
    out += p.m_strName + ":0->" + std::to_string(last) + "\n";
    for (int s = 0; s < p.GetStationCount(); ++s)
      for (const AtnTransition& t : p.GetStation(s).m_transitions) {
        out += std::to_string(FileStation(s, last)) + "-" + LabelName(g, t.m_nLabel) + "->" +
               std::to_string(FileStation(t.m_nTarget, last));
        if (t.m_pTree) out += "\t";
        out += "\n";
      }
    out += "\n";
  }
  out += "end\n";
  return out;
}

bool WriteTextGrammarFile(const CAtnDat& grammar, const std::filesystem::path& path) {
  const std::string text = FormatTextGrammar(grammar);
  try {
    WriteFileAtomically(path, text.data(), text.size());
    return true;
  } catch (const std::exception& e) {
    PrMessageBox("Question", MB_OK, "Cannot write %s: %s", path.string().c_str(), e.what());
    return false;
  }
}
