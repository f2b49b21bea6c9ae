/*
 * Turns a pattern into a byte program and runs that program on a text by backtracking.
 * CRegCompiler parses the pattern twice with the same code, first over CRegSizer to count bytes,
 * then over CRegEmitter to write them. CRegProgram::Compile then derives shortcuts that rule out
 * start positions, and Execute hands the remaining positions to a single CRegMatcher. Groups and
 * errors are written into the program itself, so CRegExp, whose copies share a program, clones a
 * shared one before running it.
 */
#include "shell/RegExp.h"

#include <cstring>

#include "platform/core/ByteOrder.h"

namespace {

using uchar = unsigned char;

constexpr int kNone = -1;

// Parse flags.
constexpr int kHasWidth = 1;  // matches at least one character
// Lets Piece use a repeat node, which CountRepeats runs as a plain loop, in place of recursion
// through alternatives.
constexpr int kSimple = 2;    // matches exactly one character
constexpr int kSpStart = 4;   // starts with a repetition

constexpr int kNodeHeader = 3;  // opcode + 16-bit link

bool IsAsciiLetter(uchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
uchar AsciiUpper(uchar c) { return c >= 'a' && c <= 'z' ? static_cast<uchar>(c - 'a' + 'A') : c; }
uchar AsciiLower(uchar c) { return c >= 'A' && c <= 'Z' ? static_cast<uchar>(c - 'A' + 'a') : c; }
bool IsWordChar(uchar c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c >= 0x80; }
bool IsRepeatSign(uchar c) { return c == '*' || c == '+' || c == '?'; }

// Indexed by the RegError value, so entries must keep their places, even those without a RegError
// name, such as 6 to 9 and 23.
const char* const kErrorTexts[] = {
    "",
    "NULL argument to regexec",
    "corrupted regexp",
    "regexp corruption",
    "corrupted pointers",
    "internal error: bad call of regrepeat",
    "corrupted opcode",
    "NULL parm to regsub",
    "damaged regexp fed to regsub",
    "damaged match string",
    "NULL argument to regcomp",
    "regexp too big",
    "too many ()",
    "unterminated ()",
    "unmatched ()",
    "internal error: junk on end",
    "*+ operand could be empty",
    "nested *?+",
    "invalid [] range",
    "unmatched []",
    "internal error: \\0|) unexpected",
    "?+* follows nothing",
    "trailing \\\\",
    "internal error: strcspn 0",
    "NULL regexp",
    "regexp too complex",
};

// ---------------------------------------------------------------------------
// The two passes share one parser, which builds through these operations.
// Nodes are byte offsets into the program; the size pass hands out one dummy
// node and links nothing.
class CRegPass {
 public:
  virtual ~CRegPass() = default;
  virtual int AppendNode(uchar op) = 0;
  virtual void AppendOperandByte(uchar b) = 0;
  // Puts a node in front of the operand starting at `operand`.
  virtual void InsertNode(uchar op, int operand) = 0;
  // Links the last node of the chain starting at `node` to `target`.
  virtual void LinkChain(int node, int target) = 0;
  // For an alternative node: links the last node of its operand chain.
  virtual void LinkOperandTails(int node, int target) = 0;
  virtual int Next(int node) const = 0;
};

// AppendNode returns 0 rather than kNone, which the parser would take for an error, and Next
// returns kNone, so the chain walk in Alternatives ends after one step. Whatever the emitter
// writes must be counted here too: Compile refuses a program whose two sizes differ.
class CRegSizer final : public CRegPass {
 public:
  size_t Size() const { return m_nSize; }
  int AppendNode(uchar) override {
    m_nSize += kNodeHeader;
    return 0;
  }
  void AppendOperandByte(uchar) override { ++m_nSize; }
  void InsertNode(uchar, int) override { m_nSize += kNodeHeader; }
  void LinkChain(int, int) override {}
  void LinkOperandTails(int, int) override {}
  int Next(int) const override { return kNone; }

 private:
  size_t m_nSize = 1;  // the magic byte
};

class CRegEmitter final : public CRegPass {
 public:
  explicit CRegEmitter(std::vector<uint8_t>& program) : m_program(program) { m_program.push_back(kRegMagic); }
  int AppendNode(uchar op) override {
    const int node = static_cast<int>(m_program.size());
    m_program.insert(m_program.end(), {op, 0, 0});
    return node;
  }
  void AppendOperandByte(uchar b) override { m_program.push_back(b); }
  // Moves the operand up by three bytes. Its inner links stay right because they are relative, and
  // no earlier node points at it yet: Branch links a piece only after Piece has returned it.
  void InsertNode(uchar op, int operand) override {
    m_program.insert(m_program.begin() + operand, {op, 0, 0});
  }
  // Walks to the node whose link is still 0 and fills that one in. The distance is stored as a
  // positive number; a loop-back node subtracts it when read, so its target must lie before it.
  void LinkChain(int node, int target) override {
    int last = node;
    for (int n = Next(last); n != kNone; n = Next(n)) last = n;
    const int offset = m_program[last] == kRegLoopBack ? last - target : target - last;
    ToLittle(static_cast<uint16_t>(offset), &m_program[last + 1]);
  }
  // Other nodes are ignored, so Alternatives can call this for each node of a chain that also
  // holds the open node and the ender.
  void LinkOperandTails(int node, int target) override {
    if (node == kNone || m_program[node] != kRegAlternative) return;
    LinkChain(node + kNodeHeader, target);
  }
  int Next(int node) const override {
    const int offset = FromLittle<uint16_t>(&m_program[node + 1]);
    if (offset == 0) return kNone;
    return m_program[node] == kRegLoopBack ? node - offset : node + offset;
  }

 private:
  std::vector<uint8_t>& m_program;
};

// Recursive-descent parser over one pass.  Each step returns its node (or
// kNone after an error, kept in m_nError) and its flags.
class CRegCompiler {
 public:
  CRegCompiler(CRegPass& pass, const char* pattern) : m_pass(pass), m_p(reinterpret_cast<const uchar*>(pattern)) {}

  // Parses the whole pattern; 0 or an error code.
  int Parse(int& flags) {
    Alternatives(false, flags);
    return m_nError;
  }

 private:
  int Fail(int code) {
    if (m_nError == kRegOk) m_nError = code;
    return kNone;
  }

  // Chains one alternative node per branch and closes them with a common ender. For a|b the nodes
  // are alternative 1, literal 4, alternative 9, literal 12, end 17; the links run 1 to 9 to 17,
  // and both literals link to 17. Recursion through Atom stays shallow because each group takes a
  // number and at most nine exist.
  int Alternatives(bool group, int& flags) {
    flags = kHasWidth;
    int n = 0;
    int ret = kNone;
    if (group) {
      if (m_nGroups >= kRegGroups) return Fail(kRegTooManyGroups);
      n = m_nGroups++;
      ret = m_pass.AppendNode(static_cast<uchar>(kRegOpen + n));
    }
    int branchFlags = 0;
    int br = Branch(branchFlags);
    if (br == kNone) return kNone;
    if (ret != kNone) m_pass.LinkChain(ret, br);
    else ret = br;
    // One branch that may be empty makes the whole group possibly empty, and Piece then refuses *
    // or + behind it, as in (a|b*)+.
    if (!(branchFlags & kHasWidth)) flags &= ~kHasWidth;
    flags |= branchFlags & kSpStart;
    while (*m_p == '|') {
      ++m_p;
      br = Branch(branchFlags);
      if (br == kNone) return kNone;
      m_pass.LinkChain(ret, br);
      if (!(branchFlags & kHasWidth)) flags &= ~kHasWidth;
      flags |= branchFlags & kSpStart;
    }
    const int ender = m_pass.AppendNode(group ? static_cast<uchar>(kRegClose + n) : uchar{kRegEnd});
    m_pass.LinkChain(ret, ender);
    // Whichever branch matches has to go on behind the group, so the tail of each branch is linked
    // to the ender.
    for (int b = ret; b != kNone; b = m_pass.Next(b)) m_pass.LinkOperandTails(b, ender);
    if (group) {
      if (*m_p != ')') return Fail(kRegUnterminatedGroup);
      ++m_p;
    } else if (*m_p != '\0') {
      return Fail(*m_p == ')' ? kRegUnmatchedGroup : kRegJunkOnEnd);
    }
    return ret;
  }

  // Returns the alternative node with its own link still 0; Alternatives fills it. One piece with
  // width gives the branch width, but only the first piece decides whether it starts with a
  // repetition.
  int Branch(int& flags) {
    flags = 0;
    const int ret = m_pass.AppendNode(kRegAlternative);
    int chain = kNone;
    while (*m_p != '\0' && *m_p != '|' && *m_p != ')') {
      int pieceFlags = 0;
      const int latest = Piece(pieceFlags);
      if (latest == kNone) return kNone;
      flags |= pieceFlags & kHasWidth;
      if (chain == kNone) flags |= pieceFlags & kSpStart;
      else m_pass.LinkChain(chain, latest);
      chain = latest;
    }
    // An alternative takes the node behind it as its operand, so an empty branch, as in "a|" or an
    // empty pattern, still needs a node there.
    if (chain == kNone) m_pass.AppendNode(kRegNothing);
    return ret;
  }

  // The repetition sign is seen only after its operand has been built, so the operand is rewritten
  // in place. After an InsertNode, ret names the inserted node and the operand begins at ret + 3.
  int Piece(int& flags) {
    int atomFlags = 0;
    int ret = Atom(atomFlags);
    if (ret == kNone) return kNone;
    const uchar op = *m_p;
    if (!IsRepeatSign(op)) {
      flags = atomFlags;
      return ret;
    }
    // With an operand that can match nothing, * or + could loop back without moving on in the
    // text. The ? form has no loop, so it may take such an operand.
    if (!(atomFlags & kHasWidth) && op != '?') return Fail(kRegEmptyOperand);
    flags = op == '*' ? kSpStart : op == '+' ? (kHasWidth | kSpStart) : 0;
    const bool simple = atomFlags & kSimple;
    if (op == '*' && simple) {
      m_pass.InsertNode(kRegRepeat0, ret);
    } else if (op == '*') {
      // x* becomes (x loop-back | nothing)
      m_pass.InsertNode(kRegAlternative, ret);
      // The operand's tail goes to the loop-back, which thereby becomes the tail itself; the next
      // call links it back to ret. Swapping the two calls would break the loop. In (ab)* as a
      // whole pattern the alternative is at 4 and the loop-back at 22, so its link holds 18.
      m_pass.LinkOperandTails(ret, m_pass.AppendNode(kRegLoopBack));
      m_pass.LinkOperandTails(ret, ret);
      m_pass.LinkChain(ret, m_pass.AppendNode(kRegAlternative));
      // This node is the second choice's operand and also ends the run of alternatives. Without
      // it, the alternatives of a following (b)* would be read as further choices of this one.
      m_pass.LinkChain(ret, m_pass.AppendNode(kRegNothing));
    } else if (op == '+' && simple) {
      m_pass.InsertNode(kRegRepeat1, ret);
    } else if (op == '+') {
      // x+ becomes x (loop-back | nothing)
      const int next = m_pass.AppendNode(kRegAlternative);
      // The operand comes before the choice, so it is matched once before the loop can be left.
      m_pass.LinkChain(ret, next);
      m_pass.LinkChain(m_pass.AppendNode(kRegLoopBack), ret);
      m_pass.LinkChain(next, m_pass.AppendNode(kRegAlternative));
      m_pass.LinkChain(ret, m_pass.AppendNode(kRegNothing));
    } else {
      // x? becomes (x | nothing)
      m_pass.InsertNode(kRegAlternative, ret);
      m_pass.LinkChain(ret, m_pass.AppendNode(kRegAlternative));
      const int next = m_pass.AppendNode(kRegNothing);
      m_pass.LinkChain(ret, next);
      // After x has matched, its tail jumps past the second alternative to the same nothing node,
      // where both ways meet.
      m_pass.LinkOperandTails(ret, next);
    }
    ++m_p;
    if (IsRepeatSign(*m_p)) return Fail(kRegNestedRepeat);
    return ret;
  }

  // Consumes one unit of the pattern and tells Piece how it may be repeated. The nodes for ^, $,
  // \< and \> report no width, so * or + behind them is refused.
  int Atom(int& flags) {
    flags = 0;
    const uchar c = *m_p++;
    switch (c) {
      case '^':
        return m_pass.AppendNode(kRegTextStart);
      case '$':
        return m_pass.AppendNode(kRegTextEnd);
      case '.':
        flags |= kHasWidth | kSimple;
        return m_pass.AppendNode(kRegAny);
      case '[':
        flags |= kHasWidth | kSimple;
        return Set();
      case '(': {
        int groupFlags = 0;
        const int ret = Alternatives(true, groupFlags);
        if (ret == kNone) return kNone;
        flags |= groupFlags & (kHasWidth | kSpStart);
        return ret;
      }
      case '\0':
      case '|':
      case ')':
        return Fail(kRegUnexpectedEnd);
      case '*':
      case '+':
      case '?':
        return Fail(kRegFollowsNothing);
      case '\\':
        if (*m_p == '\0') return Fail(kRegTrailingBackslash);
        if (*m_p == '<' || *m_p == '>') return m_pass.AppendNode(*m_p++ == '<' ? uchar{kRegWordStart} : uchar{kRegWordEnd});
        return LiteralRun(flags);  // from the escaped character
      default:
        --m_p;
        return LiteralRun(flags);
    }
  }

  // After "[": the set up to its "]".
  int Set() {
    int ret;
    if (*m_p == '^') {
      ret = m_pass.AppendNode(kRegAnyBut);
      ++m_p;
    } else {
      ret = m_pass.AppendNode(kRegAnyOf);
    }
    // In first place these two are plain members: []a] holds ] and a.
    if (*m_p == ']' || *m_p == '-') m_pass.AppendOperandByte(*m_p++);
    while (*m_p != '\0' && *m_p != ']') {
      if (*m_p != '-') {
        m_pass.AppendOperandByte(*m_p++);
        continue;
      }
      ++m_p;
      if (*m_p == ']' || *m_p == '\0') {
        m_pass.AppendOperandByte('-');
        continue;
      }
      // The lower bound was appended when it was read, so only the bytes above it are added: [a-d]
      // appends a, then b, c and d. Equal bounds add nothing, and the comparison is of unsigned
      // bytes.
      const int from = m_p[-2];
      const int to = *m_p;
      if (from > to) return Fail(kRegBadRange);
      for (int ch = from + 1; ch <= to; ++ch) m_pass.AppendOperandByte(static_cast<uchar>(ch));
      ++m_p;
    }
    // The terminator lets the matcher use strchr, strspn and strcspn on the operand. No member can
    // be 0, since a 0 ends the pattern.
    m_pass.AppendOperandByte('\0');
    if (*m_p != ']') return Fail(kRegUnmatchedSet);
    ++m_p;
    return ret;
  }

  // A run of literal characters starting at m_p.  A repetition sign after a
  // run of several characters applies to the last one alone, so that one is
  // left for the next atom.
  int LiteralRun(int& flags) {
    const int ret = m_pass.AppendNode(kRegLiteral);
    int length = 0;
    const uchar* backup = nullptr;
    for (;;) {
      const uchar ch = *m_p++;
      const uchar next = *m_p;
      if (next == '\0' || next == '\n' || next == '$' || next == '(' || next == ')' || next == '.' ||
          next == '[' || next == '^' || next == '|') {
        m_pass.AppendOperandByte(ch);
        ++length;
        break;
      }
      if (IsRepeatSign(next)) {
        // Only the first character of a run has no backup, and it may take the sign itself.
        // Otherwise the run gives the character back: ab* yields the literal a, and the next atom
        // reads b and its sign.
        if (backup == nullptr) {
          m_pass.AppendOperandByte(ch);
          ++length;
        } else {
          m_p = backup;
        }
        break;
      }
      m_pass.AppendOperandByte(ch);
      ++length;
      if (next == '\\') {
        // Word edges are nodes of their own, and a trailing backslash is an error that Atom
        // reports, so the run stops in front of the backslash.
        if (m_p[1] == '\0' || m_p[1] == '<' || m_p[1] == '>') break;
        // Points at the backslash, not at the character behind it, so that in a\** the part given
        // back is read as an escape again.
        backup = m_p++;  // the escaped character is taken literally
        continue;
      }
      backup = m_p;
    }
    m_pass.AppendOperandByte('\0');
    flags |= kHasWidth;
    // Counts bytes of the operand: the repeat nodes repeat one byte at a time, so a longer literal
    // must not be marked simple.
    if (length == 1) flags |= kSimple;
    return ret;
  }

  CRegPass& m_pass;
  const uchar* m_p;
  int m_nGroups = 1;
  int m_nError = kRegOk;
};

}  // namespace

// ---------------------------------------------------------------------------
// One match of a program: the subject, the step budget and the recursion
// depth.  Groups go straight into the program.
class CRegMatcher {
 public:
  // m_code points into the program's vector, so the program must not be recompiled while the
  // matcher is in use. Steps and exhaustion are not reset by TryAt: the budget covers all start
  // positions of one Execute together.
  CRegMatcher(CRegProgram& prog, const char* subject)
      : m_prog(prog), m_code(prog.m_program.data()), m_pSubject(reinterpret_cast<const uchar*>(subject)) {}

  // Tries a match starting at `at`.
  bool TryAt(const uchar* at) {
    // Must come before the match, because the open and close cases fill only entries that are
    // still null.
    for (int i = 0; i < kRegGroups; ++i) m_prog.m_pGroupStart[i] = m_prog.m_pGroupEnd[i] = nullptr;
    m_pEnd = nullptr;
    if (!MatchNodes(1, at)) return false;
    m_prog.m_pGroupStart[0] = reinterpret_cast<const char*>(at);
    m_prog.m_pGroupEnd[0] = reinterpret_cast<const char*>(m_pEnd);
    return true;
  }

  // Matches from `node` at `pos`, following the links to the end node.
  bool MatchNodes(int node, const uchar* pos) {
    // Lowers the depth on every way out of the function, including the early returns.
    struct DepthGuard {
      int& depth;
      ~DepthGuard() { --depth; }
    } guard{++m_nDepth};
    // Loops over groups recurse: each pass of (ab)* nests three calls, for the alternative, the
    // open and the close node, so some 660 passes reach the limit. Giving up here keeps a long
    // text from using up the stack.
    if (m_nDepth > CRegProgram::kDepthLimit) return Exhausted();

    int scan = node;
    while (scan != kNone) {
      if (++m_nSteps > CRegProgram::kStepBudget) return Exhausted();
      const uchar op = m_code[scan];
      const int next = Next(scan);
      const uchar* operand = m_code + scan + kNodeHeader;
      switch (op) {
        case kRegEnd:
          m_pEnd = pos;
          return true;
        case kRegTextStart:
          if (pos != m_pSubject) return false;
          break;
        case kRegTextEnd:
          if (*pos != '\0') return false;
          break;
        case kRegWordStart:
          if (!IsWordChar(*pos)) return false;
          if (pos != m_pSubject && IsWordChar(pos[-1])) return false;
          break;
        case kRegWordEnd:
          if (IsWordChar(*pos)) return false;
          break;
        case kRegAny:
          if (*pos == '\0') return false;
          ++pos;
          break;
        case kRegLiteral: {
          if (*operand != *pos) return false;
          const size_t len = std::strlen(reinterpret_cast<const char*>(operand));
          // strncmp stops at the terminator, so a literal longer than the rest of the text fails
          // without a read beyond it.
          if (len > 1 && std::strncmp(reinterpret_cast<const char*>(operand), reinterpret_cast<const char*>(pos), len) != 0)
            return false;
          pos += len;
          break;
        }
        case kRegAnyOf:
          // The terminator is tested first because strchr also finds the 0 that ends the operand,
          // and the end of the text would count as a member.
          if (*pos == '\0' || std::strchr(reinterpret_cast<const char*>(operand), *pos) == nullptr) return false;
          ++pos;
          break;
        case kRegAnyBut:
          if (*pos == '\0' || std::strchr(reinterpret_cast<const char*>(operand), *pos) != nullptr) return false;
          ++pos;
          break;
        case kRegNothing:
        case kRegLoopBack:
          break;
        case kRegAlternative:
          if (next == kNone || m_code[next] != kRegAlternative) {
            // Carrying on in this call instead of recursing saves depth for real choices.
            scan = scan + kNodeHeader;  // a single choice: no backtracking
            continue;
          }
          // Each operand's tail leads into the rest of the pattern, so true here means that the
          // end node was reached. The first choice that gets there wins, not the longest: a|ab on
          // "ab" matches only a.
          for (int alt = scan; alt != kNone && m_code[alt] == kRegAlternative; alt = Next(alt)) {
            if (MatchNodes(alt + kNodeHeader, pos)) return true;
            // False after exhaustion does not mean that this choice failed, so no other one is
            // tried.
            if (m_bExhausted) return false;
          }
          return false;
        case kRegRepeat0:
        case kRegRepeat1: {
          if (next == kNone) return Fail(kRegBadPointers);
          // A literal behind the repetition shows at once which counts can work. For a*ab on
          // "aaab" the count starts at 3; position 3 holds b, not a, so it is skipped, and count 2
          // matches.
          const uchar nextChar = m_code[next] == kRegLiteral ? m_code[next + kNodeHeader] : 0;
          const long min = op == kRegRepeat0 ? 0 : 1;
          // Greedy: starts with the longest run and gives back one character at a time. If fewer
          // than min characters repeat, the loop body never runs and the match fails.
          for (long n = CountRepeats(scan + kNodeHeader, pos); n >= min; --n) {
            // Counts are charged even when the lookahead skips them, so long runs use up the
            // budget as nodes do.
            if (++m_nSteps > CRegProgram::kStepBudget) return Exhausted();
            if (nextChar != 0 && pos[n] != nextChar) continue;
            if (MatchNodes(next, pos + n)) return true;
            if (m_bExhausted) return false;
          }
          return false;
        }
        default:
          if (op > kRegOpen && op < kRegOpen + kRegGroups) {
            // The rest is matched first and the bound is stored on the way back, so a failed path
            // leaves nothing to undo. In a repeated group the last pass returns first and finds
            // the entry null: (a)+ on "aa" gives group 1 the second a.
            if (!MatchNodes(next, pos)) return false;
            const char*& start = m_prog.m_pGroupStart[op - kRegOpen];
            if (start == nullptr) start = reinterpret_cast<const char*>(pos);
            return true;
          }
          if (op > kRegClose && op < kRegClose + kRegGroups) {
            if (!MatchNodes(next, pos)) return false;
            const char*& end = m_prog.m_pGroupEnd[op - kRegClose];
            if (end == nullptr) end = reinterpret_cast<const char*>(pos);
            return true;
          }
          return Fail(kRegCorruption);
      }
      scan = next;
    }
    return Fail(kRegBadPointers);
  }

  // How often the one-character node at `node` repeats from `pos`.
  long CountRepeats(int node, const uchar* pos) {
    // Looks only at the text and the operand and never recurses. The result is the upper limit
    // from which the repeat case counts down.
    const char* p = reinterpret_cast<const char*>(pos);
    const char* operand = reinterpret_cast<const char*>(m_code + node + kNodeHeader);
    switch (m_code[node]) {
      case kRegAny:
        // Runs to the end of the text, line breaks included.
        return static_cast<long>(std::strlen(p));
      case kRegAnyOf:
        return static_cast<long>(std::strspn(p, operand));
      case kRegAnyBut:
        return static_cast<long>(std::strcspn(p, operand));
      case kRegLiteral: {
        long n = 0;
        while (p[n] != '\0' && p[n] == *operand) ++n;
        return n;
      }
      default:
        Fail(kRegBadRepeat);
        return 0;
    }
  }

  bool IsExhausted() const { return m_bExhausted; }

 private:
  int Next(int node) const {
    const int offset = FromLittle<uint16_t>(m_code + node + 1);
    if (offset == 0) return kNone;
    return m_code[node] == kRegLoopBack ? node - offset : node + offset;
  }
  bool Fail(int code) {
    m_prog.SetError(code);
    return false;
  }
  bool Exhausted() {
    m_bExhausted = true;
    return false;
  }

  CRegProgram& m_prog;
  const uchar* m_code;
  const uchar* m_pSubject;
  const uchar* m_pEnd = nullptr;
  long m_nSteps = 0;
  int m_nDepth = 0;
  bool m_bExhausted = false;
};

// ---------------------------------------------------------------------------

const char* GetRegExpErrorText(int code) {
  // Code 0 also yields "Unknown error", so an error is reset with ClearError, not with
  // SetError(kRegOk).
  if (code < 1 || code >= static_cast<int>(std::size(kErrorTexts))) return "Unknown error";
  return kErrorTexts[code];
}

void CRegProgram::SetError(int code) {
  m_nError = code;
  m_strError = GetRegExpErrorText(code);
}

void CRegProgram::ClearError() {
  m_nError = kRegOk;
  m_strError.clear();
}

std::string CRegProgram::RequiredLiteral() const {
  if (m_nRequiredAt < 0) return {};
  return std::string(reinterpret_cast<const char*>(&m_program[m_nRequiredAt]), m_nRequiredLength);
}

// Resets the old state first, so a failure leaves none of the earlier program or shortcuts behind.
// As an example, ab* takes 20 bytes: the magic byte, the alternative at 1, the literal a at 4, the
// repeat node at 9 with its literal b at 12, and the end at 17.
bool CRegProgram::Compile(const char* pattern) {
  m_program.clear();
  m_bCompiled = false;
  m_chFirst = 0;
  m_bAnchored = false;
  m_nRequiredAt = -1;
  m_nRequiredLength = 0;
  m_bHasStartBytes = false;
  ClearError();
  if (pattern == nullptr) {
    SetError(kRegNullPattern);
    return false;
  }

  CRegSizer sizer;
  int flags = 0;
  if (const int err = CRegCompiler(sizer, pattern).Parse(flags)) {
    SetError(err);
    return false;
  }
  // Links have 16 bits, and this bound keeps each offset within them. It is tested before the
  // second pass, so nothing is emitted for a pattern that is too long.
  if (sizer.Size() >= kMaxSize) {
    SetError(kRegTooBig);
    return false;
  }

  m_program.reserve(sizer.Size());
  CRegEmitter emitter(m_program);
  // The same parser must come to the same size again; a difference means that sizer and emitter
  // disagree, and the bytes are dropped.
  if (const int err = CRegCompiler(emitter, pattern).Parse(flags); err != kRegOk || m_program.size() != sizer.Size()) {
    m_program.clear();
    SetError(err != kRegOk ? err : kRegCorruption);
    return false;
  }

  // Shortcuts, when the top has a single alternative.
  const int top = 1;
  // The top alternative links straight to the end node only when there is no second one; with a|b
  // neither literal would be needed in each match.
  if (emitter.Next(top) != kNone && m_program[emitter.Next(top)] == kRegEnd) {
    const int first = top + kNodeHeader;
    if (m_program[first] == kRegLiteral) m_chFirst = m_program[first + kNodeHeader];
    else if (m_program[first] == kRegTextStart) m_bAnchored = true;
    if (flags & kSpStart) {
      // Follows the top chain only and does not enter operands, so it meets just the literals that
      // each match has to pass.
      for (int n = first; n != kNone; n = emitter.Next(n)) {
        if (m_program[n] != kRegLiteral) continue;
        const size_t len = std::strlen(reinterpret_cast<const char*>(&m_program[n + kNodeHeader]));
        // Among equal lengths the later one wins: x*ab.cd keeps "cd".
        if (len >= m_nRequiredLength) {
          m_nRequiredAt = n + kNodeHeader;
          m_nRequiredLength = len;
        }
      }
    }
  }
  // Runs only when no cheaper shortcut was found, since Execute would not use the table otherwise.
  if (!m_bAnchored && m_chFirst == 0) FindStartBytes();
  m_bCompiled = true;
  return true;
}

namespace {

// Adds to `set` the bytes a match can begin with when it starts at `node`.
// False when that is unknown: a path reaches the end, or the text end,
// without consuming a character.
bool CollectStartBytes(const std::vector<uint8_t>& code, int node, std::array<bool, 256>& set, int& budget) {
  auto next = [&code](int n) {
    const int offset = FromLittle<uint16_t>(&code[n + 1]);
    if (offset == 0) return kNone;
    return code[n] == kRegLoopBack ? n - offset : n + offset;
  };
  // Handles one consuming node, either on its own or as the operand of a repeat node. Byte 0 is
  // never added, because it ends the text.
  auto addOne = [&code, &set](int n) {
    const uchar* operand = &code[n + kNodeHeader];
    switch (code[n]) {
      case kRegAny:
        for (int c = 1; c < 256; ++c) set[c] = true;
        return true;
      case kRegAnyOf:
        for (; *operand != 0; ++operand) set[*operand] = true;
        return true;
      case kRegAnyBut: {
        std::array<bool, 256> excluded = {};
        for (; *operand != 0; ++operand) excluded[*operand] = true;
        for (int c = 1; c < 256; ++c) set[c] = set[c] || !excluded[c];
        return true;
      }
      case kRegLiteral:
        set[*operand] = true;
        return true;
      default:
        return false;
    }
  };
  for (int n = node; n != kNone; n = next(n)) {
    // Branches that join again are walked once for each way into them, so the work can multiply.
    // Running out only means that the start bytes are unknown; Execute then tries each position.
    if (--budget < 0) return false;
    switch (code[n]) {
      case kRegAny:
      case kRegAnyOf:
      case kRegAnyBut:
      case kRegLiteral:
        return addOne(n);
      case kRegRepeat1:
        return addOne(n + kNodeHeader);
      case kRegRepeat0:
        // No repetition at all is allowed too, so the node behind can also supply the first byte:
        // a*b gives a and b.
        if (!addOne(n + kNodeHeader)) return false;
        break;
      case kRegAlternative: {
        const int following = next(n);
        if (following == kNone || code[following] != kRegAlternative)
          return CollectStartBytes(code, n + kNodeHeader, set, budget);  // a single choice
        // Each choice's tail already leads on behind the alternatives, so nothing is left to walk
        // after the loop.
        for (int alt = n; alt != kNone && code[alt] == kRegAlternative; alt = next(alt))
          if (!CollectStartBytes(code, alt + kNodeHeader, set, budget)) return false;
        return true;
      }
      case kRegTextStart:
      case kRegWordStart:
      case kRegNothing:
      case kRegLoopBack:
        break;
      default:
        if ((code[n] > kRegOpen && code[n] < kRegOpen + kRegGroups) ||
            (code[n] > kRegClose && code[n] < kRegClose + kRegGroups))
          break;
        return false;  // the end, the text end, a word end
    }
  }
  return false;
}

}  // namespace

void CRegProgram::FindStartBytes() {
  m_startBytes = {};
  int budget = 4096;
  // A false result can leave the table partly filled, so it must be read only when this flag is
  // set.
  m_bHasStartBytes = CollectStartBytes(m_program, 1, m_startBytes, budget);
}

// Start positions are tried from left to right, so the leftmost match is found. The four ways of
// choosing them differ in speed, not in the result.
bool CRegProgram::Execute(const char* text) {
  m_nGroupsMatched = -1;
  if (text == nullptr) {
    SetError(kRegNullText);
    return false;
  }
  // A failed compile leaves no bytes and ends here with kRegCorrupted, so the compile's own error
  // has to be read before the first match.
  if (m_program.empty() || m_program[0] != kRegMagic) {
    SetError(kRegCorrupted);
    return false;
  }
  // One plain search spares the matcher when the literal is missing; this is an ordinary mismatch,
  // with no error set.
  if (m_nRequiredAt >= 0) {
    const std::string_view required(reinterpret_cast<const char*>(&m_program[m_nRequiredAt]), m_nRequiredLength);
    if (std::string_view(text).find(required) == std::string_view::npos) return false;
  }

  CRegMatcher matcher(*this, text);
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  bool matched = false;
  if (m_bAnchored) {
    matched = matcher.TryAt(at);
  } else if (m_chFirst != 0) {
    // m_chFirst is not 0 here, so strchr never returns the terminator and ++p stays within the
    // text.
    for (const char* p = text; (p = std::strchr(p, m_chFirst)) != nullptr && !matcher.IsExhausted(); ++p)
      if ((matched = matcher.TryAt(reinterpret_cast<const unsigned char*>(p)))) break;
  } else if (m_bHasStartBytes) {
    // May stop before the terminator because a known set means that a match takes at least one
    // character.
    for (; *at != '\0'; ++at) {
      if (!m_startBytes[*at]) continue;
      if ((matched = matcher.TryAt(at)) || matcher.IsExhausted()) break;
    }
  } else {
    // Also tries the terminator's position, where an empty match is possible, as with a pattern of
    // $ alone.
    for (;; ++at) {
      if ((matched = matcher.TryAt(at)) || matcher.IsExhausted() || *at == '\0') break;
    }
  }
  // The matcher only raises a flag; the error set here lets a caller tell giving up from a plain
  // mismatch.
  if (matcher.IsExhausted()) {
    SetError(kRegTooComplex);
    matched = false;
  }
  if (!matched) return false;
  // Counts from group 0 up to the first one without a start, less one: (a)(b) on "ab" gives 2,
  // while (a)|(b) on "b" gives 0, although group 2 has its bounds.
  int set = 0;
  while (set < kRegGroups && m_pGroupStart[set] != nullptr) ++set;
  m_nGroupsMatched = set - 1;
  return true;
}

std::unique_ptr<CRegProgram> CRegProgram::Clone() const {
  auto copy = std::make_unique<CRegProgram>(*this);
  copy->m_nExtraUsers = 0;
  return copy;
}

// ---------------------------------------------------------------------------

std::string CRegExp::FoldCasePattern(const char* pattern) {
  // A letter turns into a set of one character, so a following sign still applies to it alone: ab*
  // becomes [Aa][Bb]*. Letters are then no longer literals, so such patterns usually rely on the
  // start-byte table instead of the first character.
  std::string out;
  const auto* p = reinterpret_cast<const uchar*>(pattern);
  auto addLetter = [&out](uchar c) {
    out += '[';
    out += static_cast<char>(AsciiUpper(c));
    out += static_cast<char>(AsciiLower(c));
    out += ']';
  };
  while (*p != '\0') {
    if (*p == '\\' && p[1] != '\0') {
      if (IsAsciiLetter(p[1])) {
        addLetter(p[1]);
      } else {
        out += '\\';
        out += static_cast<char>(p[1]);
      }
      p += 2;
    } else if (*p == '[') {
      // Copied as is, by the parser's rules for where a set ends.
      const uchar* q = p + 1;
      // Must follow the same rules as Set in the parser; otherwise the ] in []a] would end the set
      // early and the a would be folded as if it stood outside.
      if (*q == '^') ++q;
      if (*q == ']' || *q == '-') ++q;
      while (*q != '\0' && *q != ']') ++q;
      if (*q == ']') ++q;
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
      p = q;
    } else if (IsAsciiLetter(*p)) {
      addLetter(*p++);
    } else {
      out += static_cast<char>(*p++);
    }
  }
  return out;
}

CRegExp::CRegExp(const char* pattern, bool bIgnoreCase) : m_pProgram(std::make_shared<CRegProgram>()) {
  if (bIgnoreCase && pattern != nullptr) m_pProgram->Compile(FoldCasePattern(pattern).c_str());
  else m_pProgram->Compile(pattern);
}

// The shared_ptr keeps the program alive, while m_nExtraUsers tells Match that it is shared. The
// subject is copied along because the shared group pointers refer to it.
CRegExp::CRegExp(const CRegExp& other)
    : m_pSubject(other.m_pSubject), m_strError(other.m_strError), m_nError(other.m_nError), m_pProgram(other.m_pProgram) {
  if (m_pProgram) ++m_pProgram->m_nExtraUsers;
}

CRegExp& CRegExp::operator=(const CRegExp& other) {
  // Without this test, Release would drop the program before it could be taken over from the same
  // object.
  if (this == &other) return *this;
  Release();
  m_pProgram = other.m_pProgram;
  if (m_pProgram) ++m_pProgram->m_nExtraUsers;
  m_pSubject = other.m_pSubject;
  m_strError = other.m_strError;
  m_nError = other.m_nError;
  return *this;
}

CRegExp::~CRegExp() { Release(); }

// Keeps the count at one less than the number of holders. It must fall before the pointer is
// dropped, while the program can still be reached.
void CRegExp::Release() {
  if (m_pProgram && m_pProgram->m_nExtraUsers > 0) --m_pProgram->m_nExtraUsers;
  m_pProgram.reset();
}

bool CRegExp::Match(const char* text) {
  m_strError.clear();
  m_nError = kRegOk;
  if (m_pProgram) m_pProgram->ClearError();
  m_pSubject = text;
  if (!m_pProgram) {
    m_nError = kRegNoProgram;
    m_strError = GetRegExpErrorText(kRegNoProgram);
    return false;
  }
  // A run overwrites the groups and errors stored in the program, which the other holders may
  // still ask for. This object leaves the shared one, hence the decrement; the last holder then
  // finds 0 and runs without a copy.
  if (m_pProgram->m_nExtraUsers > 0) {
    --m_pProgram->m_nExtraUsers;
    m_pProgram = m_pProgram->Clone();
  }
  return m_pProgram->Execute(text);
}

const std::string& CRegExp::ErrorText() const {
  if (!m_strError.empty() || !m_pProgram) return m_strError;
  return m_pProgram->ErrorText();
}

// m_nError is set only when there is no program to hold the error; otherwise the program's code
// counts.
int CRegExp::ErrorCode() const {
  if (m_nError != kRegOk || !m_pProgram) return m_nError;
  return m_pProgram->ErrorCode();
}

// Program and subject are always replaced or copied together with the results, so the difference
// is an offset into the text of the match that set the groups.
int CRegExp::GroupStart(int n) const {
  if (!m_pProgram || n < 0 || n >= kRegGroups || m_pProgram->GroupStart(n) == nullptr) return -1;
  return static_cast<int>(m_pProgram->GroupStart(n) - m_pSubject);
}

int CRegExp::GroupEnd(int n) const {
  if (!m_pProgram || n < 0 || n >= kRegGroups || m_pProgram->GroupEnd(n) == nullptr) return -1;
  return static_cast<int>(m_pProgram->GroupEnd(n) - m_pSubject);
}
