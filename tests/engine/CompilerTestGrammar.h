// Small grammars for the compiler tests: a builder over CAtnDat, the
// TransId numbering of the consistency pass, a fresh working directory and
// file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/AtnDat.h"
#include "shell/app/WorkbenchApp.h"

namespace compiler_test {

namespace fs = std::filesystem;

// TransIds as the consistency pass numbers them: densely from 0, phrases
// in order, each phrase's stations and each station's transitions from the
// last to the first.  Fills the TransId table.
inline void NumberTransitions(CAtnDat& g) {
  int32_t counter = 0;
  g.m_transIdPhrases.clear();
  for (int32_t p = 0; p < g.GetProcCount(); ++p) {
    AtnPhrase& phrase = g.GetProc(p);
    for (int32_t s = phrase.GetStationCount() - 1; s >= 0; --s) {
      AtnStation& st = phrase.GetStation(s);
      for (int32_t i = st.GetCount() - 1; i >= 0; --i) {
        st.GetTransition(i).m_nTransId = counter++;
        g.m_transIdPhrases.push_back(p);
      }
    }
  }
}

// A syntactic grammar with the reserved classes "O", "Begin", "End" and
// the given user classes (from index 3).
inline void AddClasses(CAtnDat& g, const std::vector<std::string>& classes) {
  if (g.GetClassCount() == 0) {
    g.AppendClass("O");
    g.AppendClass("Begin");
    g.AppendClass("End");
  }
  for (const std::string& c : classes) g.AppendClass(c);
}

// Label of a call of phrase (or call index) k.
inline int32_t Call(int32_t k) { return ~k; }

// A fresh working directory for one test, removed afterwards.
class WorkDir {
 public:
  WorkDir() {
    char tmpl[] = "/tmp/sx-compiler-XXXXXX";
    m_path = ::mkdtemp(tmpl);
    m_old = theApp.m_szWorkDir;
    theApp.m_szWorkDir = m_path.string();
  }
  ~WorkDir() {
    theApp.m_szWorkDir = m_old;
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  fs::path BiSwing() const { return m_path / "BiSwing"; }
  // Names of the files in BiSwing, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    std::error_code ec;
    if (!fs::is_directory(BiSwing(), ec)) return names;
    for (const auto& e : fs::directory_iterator(BiSwing())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path m_path;
  std::string m_old;
};

inline std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace compiler_test
