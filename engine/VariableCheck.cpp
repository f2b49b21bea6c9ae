// The check and repair of a phrase's variables.
#include "engine/AtnDat.h"
#include "engine/Variable.h"
#include "util/Messages.h"

namespace {

constexpr size_t kMaxVariableName = 1024;
constexpr size_t kMaxInitString = 4096;
// With the 47 characters Repair puts around it, the kept part makes 175 bytes, well below
// kMaxInitString, so the mended string passes StringFits.
constexpr size_t kKeptInitString = 128;

bool NameFits(const CVariable& v) { return !v.m_strName.empty() && v.m_strName.size() <= kMaxVariableName; }
bool TypeFits(const CVariable& v) { return v.m_nType >= VAR_BOOLEAN && v.m_nType <= VAR_TIME; }
// This test and the next two hold for variables of other types, so Check can apply them to any
// variable without looking at its type.
bool BooleanFits(const CVariable& v) { return v.m_nType != VAR_BOOLEAN || v.m_nInitValue == 0 || v.m_nInitValue == 1; }
bool StringFits(const CVariable& v) { return v.m_nType != VAR_STRING || v.m_strInitString.size() <= kMaxInitString; }
// In a grammar without features no index fits, so a quick-feature variable is rejected whatever
// its value.
bool FeatureFits(const CVariable& v, const CAtnDat& g) {
  return v.m_nType != VAR_QFEATURE || (v.m_nInitValue >= 0 && v.m_nInitValue < g.m_quickFeatures.GetFeatureCount());
}

}  // namespace

bool CVariableSet::Check(const CAtnDat& grammar) const {
  for (size_t i = m_variables.size(); i-- > 0;) {
    const CVariable& v = m_variables[i];
    if (!NameFits(v) || !TypeFits(v) || !BooleanFits(v) || !StringFits(v) || !FeatureFits(v, grammar)) return false;
  }
  return true;
}

// Goes through the same tests as Check and changes the variables in place; `show` affects only the
// messages, not the repairs.
bool CVariableSet::Repair(const CAtnDat& grammar, bool show) {
  auto say = [show](const std::string& text) {
    if (show) PrMessageBox("Repair comment", MB_OK, "%s", text.c_str());
  };
  bool allFit = true;
  int repairedNames = 0;
  // Runs from the last variable to the first, which also sets the numbering of new names: if
  // variables 0 and 2 have none, 2 becomes RepairedVar0 and 0 becomes RepairedVar1.
  for (size_t i = m_variables.size(); i-- > 0;) {
    CVariable& v = m_variables[i];
    // The name comes first because the later messages print it.
    if (!NameFits(v)) {
      v.m_strName = FormatMessageTextF("RepairedVar%d", repairedNames++);
      say(FormatMessageTextF("Variable %d had no name. Now it's set to %s", static_cast<int>(i), v.m_strName.c_str()));
    }
    if (!TypeFits(v)) {
      const int32_t old = v.m_nType;
      v.m_nType = VAR_INTEGER;
      say(FormatMessageTextF("Variable %s had illegal Type (%d). Type is set to Integer'", v.m_strName.c_str(), old));
      // The variable is an integer now and keeps its init value; the remaining tests concern other
      // types only.
      continue;
    }
    if (!BooleanFits(v)) {
      v.m_nInitValue = 0;
      say(FormatMessageTextF("Variable %s of Type Boolean had nonboolean init Value. Now it's set to 'false'",
                             v.m_strName.c_str()));
    }
    if (!StringFits(v)) {
      v.m_strInitString = "String was too long: Repair shortend it to <<" + v.m_strInitString.substr(0, kKeptInitString) + ">>";
      say(FormatMessageTextF("Variable %s of Type String had strange init string (too long). Now it's set to %s",
                             v.m_strName.c_str(), v.m_strInitString.c_str()));
    }
    if (!FeatureFits(v, grammar)) {
      // Feature 0 exists as soon as there is any feature, so it serves as the replacement.
      if (grammar.m_quickFeatures.GetFeatureCount() > 0) {
        v.m_nInitValue = 0;
        say(FormatMessageTextF("Variable %s of Type Feature referred to impossible Feature. Now refers to %s",
                               v.m_strName.c_str(), grammar.m_quickFeatures.GetFeature(0).m_strName.c_str()));
      } else {
        // Nothing can be mended here, but the loop goes on so that the other variables are still
        // repaired.
        allFit = false;
      }
    }
  }
  return allFit;
}
