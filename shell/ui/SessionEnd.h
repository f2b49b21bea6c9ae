// The end of a session from outside the program: SIGTERM, SIGHUP and
// SIGINT, and the session manager asking the program to save its state
// (a logout or shutdown).  Every modified language of the workspace is then
// written as a rescue copy (never over the user's own files); a signal then
// ends the program.  No box opens meanwhile: from the signal to the end of
// the program (and while a logout's copies are written) every message goes
// to standard error instead.
//
// The signal handlers only write the signal's number into a pipe; the
// rescue runs on the UI thread when the pipe's notifier fires.  One object
// at a time; it restores the handlers it replaced when it goes.
#pragma once

#include <QObject>
#include <signal.h>
#include <functional>

class QSocketNotifier;
class UiBackend;

class CSessionEnd : public QObject {
  Q_OBJECT
 public:
  // `end` ends the program with an exit code (128 + the signal's number);
  // unset, QCoreApplication::exit.
  explicit CSessionEnd(std::function<void(int code)> end = {});
  ~CSessionEnd() override;
  CSessionEnd(const CSessionEnd&) = delete;
  CSessionEnd& operator=(const CSessionEnd&) = delete;

  // Writes the rescue copy of every modified language of the workspace,
  // every message on standard error; the number written.
  static int RescueModifiedLanguages();

  static constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGINT};

 private:
  void OnSignalPipe();

  std::function<void(int)> m_end;
  QSocketNotifier* m_pNotifier = nullptr;
  struct sigaction m_previous[3] = {};
  bool m_bEnding = false;
  // The user interface in force before the signal silenced it.
  UiBackend* m_pSilencedUi = nullptr;
  bool m_bSilenced = false;
};
