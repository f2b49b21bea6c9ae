// A small backtracking regular-expression matcher, used by the lexicon
// filters.  A pattern is compiled in two passes (size, then emit) into a byte
// program of nodes, which is run against zero-terminated texts.
//
// Syntax: alternatives a|b, groups (..) numbered 1 to 9, repetitions * + ?,
// sets [abc] [^a-z], ^ $ . and the word edges \< \>.  Bytes are unsigned;
// word characters are ASCII letters, digits, '_' and every byte of 0x80 and
// above; ignore-case folds ASCII letters only.
//
// Program layout: byte 0 is kRegMagic, then the nodes.  A node is an opcode
// byte, a 16-bit little-endian link to the next node (0 = none, counted from
// the node's first byte, backward for the loop-back node) and, for any-of,
// any-but and literal, a zero-terminated operand.  Repetitions and
// alternatives take the node after them as their operand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint8_t kRegMagic = 156;
constexpr int kRegGroups = 10;  // group 0 is the whole match

// Opcodes of the byte program.
enum RegOp : uint8_t {
  kRegEnd = 0,
  kRegTextStart = 1,
  kRegTextEnd = 2,
  kRegAny = 3,
  kRegAnyOf = 4,
  kRegAnyBut = 5,
  kRegAlternative = 6,
  kRegLoopBack = 7,
  kRegLiteral = 8,
  kRegNothing = 9,
  kRegRepeat0 = 10,
  kRegRepeat1 = 11,
  kRegWordStart = 12,
  kRegWordEnd = 13,
  kRegOpen = 20,   // + group number 1..9
  kRegClose = 30,  // + group number 1..9
};

// Error codes; their texts come from GetRegExpErrorText.
enum RegError : int {
  kRegOk = 0,
  kRegNullText = 1,
  kRegCorrupted = 2,
  kRegCorruption = 3,
  kRegBadPointers = 4,
  kRegBadRepeat = 5,
  kRegNullPattern = 10,
  kRegTooBig = 11,
  kRegTooManyGroups = 12,
  kRegUnterminatedGroup = 13,
  kRegUnmatchedGroup = 14,
  kRegJunkOnEnd = 15,
  kRegEmptyOperand = 16,
  kRegNestedRepeat = 17,
  kRegBadRange = 18,
  kRegUnmatchedSet = 19,
  kRegUnexpectedEnd = 20,
  kRegFollowsNothing = 21,
  kRegTrailingBackslash = 22,
  kRegNoProgram = 24,
  kRegTooComplex = 25,
};

// The text of an error code; "Unknown error" for any other number.
const char* GetRegExpErrorText(int code);

// A compiled program and the groups of its last match.
class CRegProgram {
 public:
  // Programs of this size or more are refused.
  static constexpr size_t kMaxSize = 32767;
  // Each Match may visit this many nodes and repetition counts ...
  static constexpr long kStepBudget = 100000;
  // ... and nest this deep; beyond either it fails with kRegTooComplex.
  static constexpr int kDepthLimit = 2000;

  // Compiles `pattern` (no ignore-case rewriting here).  On failure the
  // program holds no nodes and is marked not compiled.
  bool Compile(const char* pattern);
  // Runs the program on `text`: true when it matches somewhere in it.
  bool Execute(const char* text);
  // A private copy with no extra users.
  std::unique_ptr<CRegProgram> Clone() const;

  bool IsCompiled() const { return m_bCompiled; }
  int ErrorCode() const { return m_nError; }
  const std::string& ErrorText() const { return m_strError; }
  void ClearError();
  size_t Size() const { return m_program.size(); }
  const std::vector<uint8_t>& Bytes() const { return m_program; }
  uint8_t FirstCharacter() const { return m_chFirst; }
  bool IsAnchored() const { return m_bAnchored; }
  // The literal every match contains; empty when none is known.
  std::string RequiredLiteral() const;
  int GroupsMatched() const { return m_nGroupsMatched; }
  // Group n's bounds in the last matched text; null when it took no part.
  const char* GroupStart(int n) const { return m_pGroupStart[n]; }
  const char* GroupEnd(int n) const { return m_pGroupEnd[n]; }

  // Further CRegExp objects sharing this program (0 with a single owner).
  int m_nExtraUsers = 0;

 private:
  friend class CRegMatcher;
  void SetError(int code);
  void FindStartBytes();

  std::string m_strError;
  int m_nError = kRegOk;
  const char* m_pGroupStart[kRegGroups] = {};
  const char* m_pGroupEnd[kRegGroups] = {};
  uint8_t m_chFirst = 0;
  bool m_bAnchored = false;
  int m_nRequiredAt = -1;  // offset of the required literal in m_program
  size_t m_nRequiredLength = 0;
  // When known, the bytes a match can begin with: other positions are not
  // tried.  Unknown when a match may be empty or begin at the end.
  bool m_bHasStartBytes = false;
  std::array<bool, 256> m_startBytes = {};
  std::vector<uint8_t> m_program;
  bool m_bCompiled = false;
  int m_nGroupsMatched = -1;
};

// The object a caller holds.  Copies share the compiled program; a sharer
// takes its own copy before it matches.
class CRegExp {
 public:
  CRegExp() = default;
  // Compiles `pattern`, ignoring ASCII case when asked; a failed compile
  // keeps its error in the program, which then never matches.
  CRegExp(const char* pattern, bool bIgnoreCase);
  CRegExp(const CRegExp& other);
  CRegExp& operator=(const CRegExp& other);
  ~CRegExp();

  // True when the pattern matches somewhere in `text`.
  bool Match(const char* text);
  bool Match(const std::string& text) { return Match(text.c_str()); }

  // The last error: this object's own, else its program's; empty when none.
  const std::string& ErrorText() const;
  int ErrorCode() const;
  // After a match: groups matched (-1 after a failure) and the groups'
  // offsets in the text, -1 when a group took no part.
  int GroupsMatched() const { return m_pProgram ? m_pProgram->GroupsMatched() : -1; }
  int GroupStart(int n) const;
  int GroupEnd(int n) const;
  const CRegProgram* Program() const { return m_pProgram.get(); }

  // The pattern as compiled with ignore-case: letters outside sets become
  // [Xx]; escape pairs stay pairs, an escaped letter becoming [Xx].
  static std::string FoldCasePattern(const char* pattern);

 private:
  void Release();

  const char* m_pSubject = nullptr;  // not owned
  std::string m_strError;
  int m_nError = kRegOk;
  std::shared_ptr<CRegProgram> m_pProgram;
};
