// The workbench as the program tests drive it: the program's own run
// (RunWorkbench) with a user interface that answers from the environment
// and writes down what it shows, and a few steps done once it has started.
//
//   SX_DRIVER_LOG      file that gets one line per box, question and notice:
//                      kind, caption and text separated by tabs
//   SX_DRIVER_IN_USE   the answer to "File in use": yes (read-only, the
//                      default), no (edit all the same) or cancel
//   SX_DRIVER_RESTORE  the answers to the questions "Rescue copy found", one
//                      for each in turn, separated by ',' (the last one
//                      stands for the rest): yes, no (the default) or
//                      apart (No of a Yes/No/Cancel question: kept as a
//                      file of its own; no there is Cancel)
//   SX_DRIVER_SAVE     the answer to "Save changes to ...?": yes, no or
//                      cancel (the default)
//   SX_DRIVER_STEPS    steps separated by ';':
//                        open:<file>      opens a workspace file
//                        language:<name>  expands the language's item (loads it)
//                        phrase:<name>    adds a phrase to the current
//                                         language's syntactic grammar
//                        word:<text>      adds an entry to the current
//                                         language's word lexicon
//                        save             File > Save of the current language
//                        rescue           one tick of the rescue timer
//                        exit             closes the main window (File > Exit)
//                        wait:<ms>        sleeps that long
//                        wait-for:<file>  sleeps until the file exists
//   SX_DRIVER_READY    file written when the steps are done
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <QWidget>

#include "app/ui/WorkbenchMain.h"
#include "grammar/SynGramDoc.h"
#include "lexicon/LexiconDoc.h"
#include "platform/core/UiBackend.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FrameWnd.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/LingWorkSpaceView.h"

namespace {

std::string Env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

class DriverUi : public UiBackend {
 public:
  int MessageBox(const std::string& caption, unsigned type, const std::string& text) override {
    Log("box", caption, text);
    if (caption == "File in use" && (type & MB_TYPEMASK) == MB_YESNOCANCEL) {
      const std::string answer = Env("SX_DRIVER_IN_USE", "yes");
      return answer == "no" ? IDNO : answer == "cancel" ? IDCANCEL : IDYES;
    }
    const unsigned buttons = type & MB_TYPEMASK;
    if (caption == "Rescue copy found" && (buttons == MB_YESNO || buttons == MB_YESNOCANCEL)) {
      const std::string answer = NextRestoreAnswer();
      if (answer == "yes") return IDYES;
      if (buttons == MB_YESNO) return IDNO;
      return answer == "apart" ? IDNO : IDCANCEL;
    }
    if (text.rfind("Save changes to ", 0) == 0 && (type & MB_TYPEMASK) == MB_YESNOCANCEL) {
      const std::string answer = Env("SX_DRIVER_SAVE", "cancel");
      return answer == "yes" ? IDYES : answer == "no" ? IDNO : IDCANCEL;
    }
    switch (type & MB_TYPEMASK) {
      case MB_OK:
        return IDOK;
      case MB_YESNO:
        return IDNO;
      default:
        return IDCANCEL;
    }
  }
  int Question(const std::string& text, std::string&) override {
    Log("question", "", text);
    return 0;
  }
  int YesNo(const std::string& text, std::string& answer) override {
    Log("yesno", "", text);
    answer = "n";
    return 1;
  }
  void Flash(int, const std::string& text) override { Log("flash", "", text); }
  void StatusText(const std::string&) override {}
  void Progress(int, int) override {}
  void Trace(const std::string&) override {}

 private:
  std::string NextRestoreAnswer() {
    const std::string all = Env("SX_DRIVER_RESTORE", "no");
    size_t start = 0;
    for (int i = 0; i < m_restoreAnswers; ++i) {
      const size_t comma = all.find(',', start);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    ++m_restoreAnswers;
    return all.substr(start, all.find(',', start) - start);
  }
  int m_restoreAnswers = 0;

  static void Log(const char* kind, const std::string& caption, std::string text) {
    for (char& c : text)
      if (c == '\n' || c == '\t') c = ' ';
    const std::string path = Env("SX_DRIVER_LOG");
    if (path.empty()) return;
    std::ofstream(path, std::ios::app) << kind << '\t' << caption << '\t' << text << '\n';
  }
};

CWorkspaceCommands* Commands() {
  auto* view = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
  return view ? view->Commands() : nullptr;
}

// One step; false when it could not be done.
bool RunStep(const std::string& step) {
  const size_t colon = step.find(':');
  const std::string what = step.substr(0, colon);
  const std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
  if (what == "open") return theApp.m_pWorkspaceTemplate && theApp.m_pWorkspaceTemplate->OpenDocumentFile(arg, true);
  if (what == "language") {
    auto* view = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
    const int slot = theApp.m_pWorkspaceDoc ? theApp.m_pWorkspaceDoc->FindLanguageSlot(arg) : -1;
    return view && slot >= 0 && view->ExpandLanguageItem(slot);
  }
  CLanguageDoc* lang = theApp.m_pCurrentLanguage;
  if (what == "phrase") return lang && lang->m_pSynGramDoc && lang->m_pSynGramDoc->AddPhrase(arg, false, true);
  if (what == "word") {
    if (!lang || !lang->m_pSynLexDoc) return false;
    lang->m_pSynLexDoc->m_bContentValid = 1;
    return lang->m_pSynLexDoc->AddEntry(CLexEntry(arg));
  }
  if (what == "save") {
    if (!lang) return false;
    lang->OnFileSave();
    return true;
  }
  if (what == "exit") {
    auto* main = dynamic_cast<QWidget*>(theApp.m_pMainWnd);
    return main && main->close();
  }
  if (what == "wait") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str())));
    return true;
  }
  if (what == "wait-for") {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::exists(arg))
      if (std::chrono::steady_clock::now() > end) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
  }
  if (what == "rescue") {
    if (!Commands()) return false;
    Commands()->Rescue().OnRescueTimer();
    return true;
  }
  return false;
}

void RunSteps() {
  std::istringstream steps(Env("SX_DRIVER_STEPS"));
  std::string result;
  for (std::string step; std::getline(steps, step, ';');)
    if (!step.empty()) result += step + (RunStep(step) ? " done\n" : " failed\n");
  const std::string ready = Env("SX_DRIVER_READY");
  if (ready.empty()) return;
  // Whole or not at all: the test waits for the file.
  const std::string tmp = ready + ".tmp";
  std::ofstream(tmp) << result;
  std::rename(tmp.c_str(), ready.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  DriverUi ui;
  WorkbenchRun run;
  run.backend = &ui;
  run.started = RunSteps;
  return RunWorkbench(argc, argv, run);
}
