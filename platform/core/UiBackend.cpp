/*
 * Holds the backend that Ui() hands out and two backends that work without a user. g_backend
 * starts at the silent one and changes through SetUiBackend. The silent backend prints notices and
 * questions to stderr; the muted one just answers.
 */
#include "platform/core/UiBackend.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Used when no user interface is installed: answers neutrally, prints notices
// to stderr so that batch runs still see what went wrong.
class SilentBackend final : public UiBackend {
 public:
  int MessageBox(const std::string& caption, unsigned type, const std::string& text) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    // Icon and default-button bits are masked off first: MB_YESNO | MB_ICONQUESTION is 0x24, which
    // leaves 0x4 and gives IDNO. Types without a case give 0, as for a box that could not be
    // shown.
    switch (type & MB_TYPEMASK) {
      case MB_OK:
        return IDOK;
      case MB_YESNO:
      case MB_YESNOCANCEL:
        return IDNO;
      default:
        return 0;
    }
  }
  // Leaves `answer` untouched, so callers must check the result before reading it.
  int Question(const std::string& text, std::string&) override {
    std::fprintf(stderr, "[Question] %s\n", text.c_str());
    return -1;
  }
  int YesNo(const std::string& text, std::string& answer) override {
    std::fprintf(stderr, "[Question] %s\n", text.c_str());
    answer = "n";
    return 1;
  }
  void Flash(int, const std::string& text) override { std::fprintf(stderr, "[Flash] %s\n", text.c_str()); }
  void StatusText(const std::string&) override {}
  void Progress(int, int) override {}
  void Trace(const std::string&) override {}
};

SilentBackend g_silent;
UiBackend* g_backend = &g_silent;

}  // namespace

void UiBackend::ExitProgram(int code) { std::exit(code); }

int MutedUiBackend::MessageBox(const std::string&, unsigned type, const std::string&) {
  return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDNO;
}

int MutedUiBackend::Question(const std::string&, std::string& answer) {
  answer = "n";
  return 1;
}

int MutedUiBackend::YesNo(const std::string&, std::string& answer) {
  answer = "n";
  return 1;
}

UiBackend& Ui() { return *g_backend; }

// The silent backend is reported as null, so passing the result back later restores it. An
// installed backend is not owned here and must outlive its use.
UiBackend* SetUiBackend(UiBackend* backend) {
  UiBackend* previous = g_backend == &g_silent ? nullptr : g_backend;
  g_backend = backend ? backend : &g_silent;
  return previous;
}
