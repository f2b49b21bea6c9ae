// Helpers of the compiler and parser tests: grammars built index by index
// (the labels are the point of these tests), a fresh working directory and
// file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/AtnDat.h"
#include "tests/support/GrammarFixture.h"

namespace compiler_test {

namespace fs = std::filesystem;

// TransIds as the consistency pass numbers them.
inline void NumberTransitions(CAtnDat& g) { sxtest::NumberTransIds(g); }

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

// Classes A and B and phrase "Wide": A, then `layers` x `layers` paths of
// two zero transitions and `direct` single ones, then B; as many chains
// A -> B as paths.  TransIds numbered.
inline void BuildWide(CAtnDat& g, int layers, int direct = 0) {
  AddClasses(g, {"A", "B"});
  const int32_t s = g.AppendPhrase("Wide", 5);
  g.GetProc(s).AddTransition(0, 3, 2);
  for (int i = 0; i < layers; ++i) {
    g.GetProc(s).AddTransition(2, 0, 3);
    g.GetProc(s).AddTransition(3, 0, 4);
  }
  for (int i = 0; i < direct; ++i) g.GetProc(s).AddTransition(2, 0, 4);
  g.GetProc(s).AddTransition(4, 4, 1);
  NumberTransitions(g);
}

// Label of a call of phrase (or call index) k.
inline int32_t Call(int32_t k) { return ~k; }

// A fresh working directory for one test, removed afterwards.  It is the
// current folder meanwhile: grammar data works in the current folder.
class WorkDir {
 public:
  WorkDir() {
    char tmpl[] = "/tmp/sx-compiler-XXXXXX";
    m_path = fs::canonical(::mkdtemp(tmpl));
    m_old = fs::current_path();
    fs::current_path(m_path);
  }
  ~WorkDir() {
    std::error_code ec;
    fs::current_path(m_old, ec);
    fs::remove_all(m_path, ec);
  }
  const fs::path& Path() const { return m_path; }
  fs::path BiSwing() const { return m_path / "BiSwing"; }
  // A compiled file of `g` (extension ".bch" or ".blu").
  fs::path File(const CAtnDat& g, const char* extension) const {
    return BiSwing() / (g.GetContextName() + "_" + g.GetFileKind() + extension);
  }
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
