#include "shell/ui/SessionEnd.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

#include "platform/core/UiBackend.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/LingWorkSpaceView.h"

namespace {

int g_signalPipe[2] = {-1, -1};
// The pipe's write end as the handlers see it.
std::atomic<int> g_signalWriteFd{-1};

extern "C" void OnEndSignal(int signal) {
  const int saved = errno;
  const int fd = g_signalWriteFd.load();
  const unsigned char byte = static_cast<unsigned char>(signal);
  if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
    // A full pipe already holds a signal to act on.
  }
  errno = saved;
}

}  // namespace

CSessionEnd::CSessionEnd(std::function<void(int code)> end) : m_end(std::move(end)) {
  if (!m_end) m_end = [](int code) { QCoreApplication::exit(code); };
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_signalPipe[0] = g_signalPipe[1] = -1;
    return;
  }
  g_signalWriteFd = g_signalPipe[1];
  m_pNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
  connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { OnSignalPipe(); });
  struct sigaction action = {};
  action.sa_handler = &OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &m_previous[i]);
  // A logout or shutdown: the session manager asks for the state, and
  // ends the program itself afterwards when the logout goes on.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::commitDataRequest, this, [](QSessionManager&) { RescueModifiedLanguages(); });
    connect(gui, &QGuiApplication::saveStateRequest, this, [](QSessionManager&) { RescueModifiedLanguages(); });
  }
}

CSessionEnd::~CSessionEnd() {
  if (m_bSilenced) SetUiBackend(m_pSilencedUi);
  if (g_signalPipe[0] < 0) return;
  for (size_t i = 0; i < 3; ++i) ::sigaction(kSignals[i], &m_previous[i], nullptr);
  g_signalWriteFd = -1;
  delete m_pNotifier;
  ::close(g_signalPipe[0]);
  ::close(g_signalPipe[1]);
  g_signalPipe[0] = g_signalPipe[1] = -1;
}

int CSessionEnd::RescueModifiedLanguages() {
  auto* view = dynamic_cast<CLingWorkSpaceView*>(theApp.m_pWorkspaceView);
  if (!view || !view->Commands()) return 0;
  // Nobody may be there to answer a box: the silent interface writes every
  // message on standard error.
  UiBackend* previous = SetUiBackend(nullptr);
  const int written = view->Commands()->Rescue().RescueNow();
  SetUiBackend(previous);
  return written;
}

void CSessionEnd::OnSignalPipe() {
  unsigned char bytes[16];
  int signal = 0;
  for (ssize_t got; (got = ::read(g_signalPipe[0], bytes, sizeof bytes)) > 0;)
    if (signal == 0) signal = bytes[0];
  // A second signal while the first is handled changes nothing.
  if (signal == 0 || m_bEnding) return;
  m_bEnding = true;
  // Silent up to the program's end (the settings written at exit too).
  m_pSilencedUi = SetUiBackend(nullptr);
  m_bSilenced = true;
  RescueModifiedLanguages();
  m_end(128 + signal);
}
