// What the workbench costs while nobody works with it.  The whole program
// on the display (run it under Xvfb: bench/idle_cpu.sh does), a workspace
// with a language whose syntactic grammar has 100 phrases, its grammar
// views on their 3D face (or, with "none", switched to their list face).  For each
// state the process's CPU time (every thread: Mesa's renderer too) and the
// frames the 3D views drew over the measured span, one line each, with how
// often the main window was updated on the screen (each update repaints the
// views whose pictures changed):
//   state  cpu % of one core  frames/s  cpu ms a frame  window updates/s
//
//   idle_workbench [3d|none] [seconds, default 30]
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/WorkbenchWindows.h"
#include "grammar/SynGramDoc.h"
#include "netviews/ui/AtnView.h"
#include "netviews/ui/FsmView.h"
#include "platform/core/MediaPath.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/ProfileStore.h"
#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "shell/LanguageDoc.h"
#include "shell/LingWorkSpaceDoc.h"
#include "shell/WorkspaceCommands.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/MainFrame.h"
#include "tests/grammar/ProcedureFixture.h"
#include "tests/support/GrammarFixture.h"

namespace {

struct Windows : CWorkbenchWindows {
  void ShowLogo() override {}
};

double CpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

void Run(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The 3D views of the main window's frames.
std::vector<CFsmView*> Views(CMainFrame& main) {
  std::vector<CFsmView*> views;
  for (QMdiSubWindow* sub : main.MdiClient()->subWindowList())
    for (CFsmView* view : sub->findChildren<CFsmView*>())
      if (view->OwnContext()) views.push_back(view);
  return views;
}

QMdiSubWindow* FrameOf(QWidget* view) {
  for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
  return nullptr;
}

// Counts the updates of the window it watches.
struct UpdateCounter : QObject {
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest) ++updates;
    return false;
  }
  uint64_t updates = 0;
};

uint64_t Frames(CMainFrame& main) {
  uint64_t frames = 0;
  for (CFsmView* view : Views(main)) frames += view->OwnContext()->m_nFramesDrawn;
  return frames;
}

void Measure(CMainFrame& main, const char* state, int seconds) {
  static UpdateCounter* counter = nullptr;
  if (!counter) {
    counter = new UpdateCounter;
    counter->setParent(&main);
    main.installEventFilter(counter);
  }
  Run(2000);  // settles
  const uint64_t frames = Frames(main), updates = counter->updates;
  const double cpu = CpuSeconds();
  QElapsedTimer wall;
  wall.start();
  Run(seconds * 1000);
  const double used = CpuSeconds() - cpu, elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
  const double drawn = static_cast<double>(Frames(main) - frames);
  std::printf("%-20s cpu %7.2f %% of one core  frames/s %6.1f  cpu ms a frame %7.2f  window updates/s %5.2f\n",
              state, 100.0 * used / elapsed, drawn / elapsed, drawn > 0 ? 1000.0 * used / drawn : 0.0,
              static_cast<double>(counter->updates - updates) / elapsed);
  std::fflush(stdout);
}

bool MakeLanguage() {
  sxtest::GrammarBuilder builder;
  builder.Classes({"Det", "Noun", "Verb", "Adj", "Prep"});
  for (int p = 0; p < 100; ++p) builder.Phrase("P" + std::to_string(p)).Path({"Begin", "Det", "Noun", "End"});
  CLanguageDoc lang;
  if (!lang.OnNewDocument()) return false;
  lang.m_pSynGramDoc->Copy(*builder.Build());
  lang.m_pSynGramDoc->m_bContentValid = 1;
  return sxtest::AttachProcedures(*lang.m_pSynGramDoc) && lang.OnSaveDocument("Idle.lng");
}

bool OpenLanguage() {
  auto* ws = dynamic_cast<CLingWorkSpaceDoc*>(theApp.m_pWorkspaceTemplate->OpenDocumentFile("", true));
  auto* tree = dynamic_cast<IWorkspaceTreeView*>(theApp.m_pWorkspaceView);
  if (!ws || !tree) return false;
  const int slot = ws->AddLanguage("Idle");
  dynamic_cast<IWorkspaceTree*>(theApp.m_pWorkspaceView)->InsertLanguageItems(slot);
  return tree->ExpandLanguageItem(slot);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool threeD = argc < 2 || std::string(argv[1]) != "none";
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  const QString media = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/sintarix");
  if (QDir(media + QStringLiteral("/Media")).exists()) SetMediaDataDir(QDir(media).absolutePath().toStdString());
  const std::filesystem::path work = std::filesystem::temp_directory_path() / ("sx_idle_" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);
  theApp.m_szWorkDir = work.string();
  if (!MakeLanguage()) {
    std::fprintf(stderr, "the language could not be made\n");
    return 1;
  }
  CMemoryProfile profile;
  Windows windows;
  if (!theApp.InitInstance(profile, windows)) return 1;
  CMainFrame& main = *windows.MainFrame();
  main.resize(1200, 900);
  theApp.m_appModes.SetDefaults();
  Run(500);
  if (!OpenLanguage()) {
    std::fprintf(stderr, "the language could not be opened\n");
    return 1;
  }
  Run(1000);
  if (!threeD) {
    for (CFsmView* view : Views(main))
      if (auto* atn = dynamic_cast<CAtnView*>(view)) atn->OnGrammarCommand(2029);  // Show Text View
    Measure(main, "no 3D view", seconds);
  } else {
    const std::vector<CFsmView*> views = Views(main);
    if (views.empty()) {
      std::fprintf(stderr, "no 3D view\n");
      return 1;
    }
    auto each = [&](const std::function<void(CFsmView&)>& act) {
      for (CFsmView* view : views) act(*view);
    };
    auto animate = [&] {
      each([](CFsmView& v) {
        v.StartWobble();
        v.m_bAnimating = 1;
      });
    };
    animate();
    Measure(main, "wobbling", seconds);
    each([](CFsmView& v) { v.FixRotation(); });
    Measure(main, "fixed", seconds);
    // Fixed, the first view's scene nearer: its spheres, larger, spin by a
    // pixel sooner than the other's.
    CD3DFsm* nearer = views.front()->GetScene();
    if (nearer) nearer->m_fZoom -= 1.5f;
    Measure(main, "fixed, sizes apart", seconds);
    if (nearer) nearer->m_fZoom += 1.5f;
    // Fixed with nothing moving: the spheres' own spin off too.
    each([](CFsmView& v) {
      if (CD3DFsm* scene = v.GetScene()) scene->m_fNodeSpin = 0;
    });
    Measure(main, "fixed, no spin", seconds);
    each([](CFsmView& v) {
      if (auto* atn = dynamic_cast<CAtnView*>(&v)) {
        atn->m_bWasAnimating = 1;
        atn->OnGrammarCommand(2008);  // Move/Freeze
      }
    });
    Measure(main, "frozen", seconds);
    animate();
    // Covered by another frame, maximised.
    QMdiSubWindow* other = nullptr;
    for (QMdiSubWindow* sub : main.MdiClient()->subWindowList())
      if (sub->findChildren<CFsmView*>().isEmpty()) other = sub;
    if (other) {
      other->showMaximized();
      Measure(main, "covered", seconds);
      other->showNormal();
    }
    for (CFsmView* view : views)
      if (QMdiSubWindow* sub = FrameOf(view)) sub->showMinimized();
    Measure(main, "minimised", seconds);
    for (CFsmView* view : views)
      if (QMdiSubWindow* sub = FrameOf(view)) sub->showNormal();
    main.showMinimized();
    Measure(main, "main minimised", seconds);
    main.showNormal();
  }
  theApp.ExitInstance();
  windows.DestroyMainFrame();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(work);
  return 0;
}
