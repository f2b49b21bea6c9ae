// Variable frames: the values of one phrase call while its instructions run.
// A frame holds one slot per variable of the phrase, then one slot per quick
// feature that the phrase's relevance mask selects, in feature order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CAtnDat;
class CProcDat;
class CQuickFeatureSet;

// One slot of a frame: nothing, an integer or a string.
class CVariableValue {
 public:
  enum Type : int32_t { typeNone = -1, typeInt = 1, typeString = 2 };

  void Clear();
  void SetInt(int32_t value);
  void SetString(std::string_view text);

  int32_t m_nType = typeNone;
  int32_t m_nValue = -1;
  std::string m_strText;  // meaningful for typeString only
};

// What a class transition's tree reads of its reading: the class index and
// the quick-feature bits of the lexicon alternative.
struct CTermValue {
  int32_t m_nClass = -1;
  uint32_t m_nQuickFeatureBits = 0;
};

// The term handed to a tree: none, the code of a phrase's own init (1) or
// exit (2) tree, or a reading.  Only a reading is a term value record.
class CTermArg {
 public:
  static CTermArg None() { return CTermArg(0, nullptr); }
  static CTermArg InitCode() { return CTermArg(1, nullptr); }
  static CTermArg ExitCode() { return CTermArg(2, nullptr); }
  static CTermArg Reading(CTermValue* record) { return CTermArg(0, record); }

  bool IsSet() const { return m_nCode != 0 || m_pRecord != nullptr; }
  CTermValue* Record() const { return m_pRecord; }
  int32_t Code() const { return m_nCode; }

 private:
  CTermArg(int32_t code, CTermValue* record) : m_nCode(code), m_pRecord(record) {}
  int32_t m_nCode;
  CTermValue* m_pRecord;  // not owned
};

class CVariableFrame {
 public:
  enum Mode : int32_t {
    modeCallTransition = 1,  // a call transition's tree; the called frame is attached
    modeTermValue = 2,       // a tree handed a term (a reading, or an init/exit code)
    modePlain = 3,           // neither
  };

  CVariableFrame() = default;
  ~CVariableFrame() { Clear(); }
  CVariableFrame(const CVariableFrame&) = delete;
  CVariableFrame& operator=(const CVariableFrame&) = delete;

  void Clear() { m_slots.clear(); }
  int32_t SlotCount() const { return static_cast<int32_t>(m_slots.size()); }

  // The slot of quick feature `feature`: the variable count plus the
  // feature's position among the phrase's relevant features.  -1 when the
  // phrase's mask does not select it (or the maps are gone).
  int32_t SlotOfFeature(int32_t feature) const;
  // The number of leading variable slots (bounded by the slot count).
  int32_t VariableSlotCount() const;

  // Set the frame up for a run as the parser does: a tree with a term
  // (mode 2) or without one (mode 3), or a call transition's tree with the
  // frame of the phrase that has just returned (mode 1).
  void PrepareRun(CTermArg term);
  void PrepareCallTransitionRun(CVariableFrame* called);

  std::vector<CVariableValue> m_slots;
  CProcDat* m_pProcDat = nullptr;        // not owned
  const CAtnDat* m_pGrammar = nullptr;   // not owned; null for a frame built from a feature set
  const CQuickFeatureSet* m_pQuickFeatures = nullptr;  // the grammar's set; not owned
  int32_t m_nMode = modePlain;
  int32_t m_nDepth = -1;                 // counted by the evaluator
  int32_t m_nPhrase = -1;
  CVariableFrame* m_pCalledFrame = nullptr;  // mode 1 only; not owned
  CTermArg m_term = CTermArg::None();
};
