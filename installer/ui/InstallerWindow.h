// The setup program's main window: maximised, the title as a watermark, the
// closing question, and its two commands, 20000 (the wizard) and 20001
// (uninstall).
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "installer/Installer.h"

constexpr int kCmdRunWizard = 20000;
constexpr int kCmdUninstall = 20001;
constexpr const char* kInstallerTitle = "Orvenda Sintarix IDE Light Installer";

class CInstallerMainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Posts `firstCommand` to itself once the event loop runs (0: none).
  CInstallerMainWindow(InstallerConfig config, int firstCommand);
  ~CInstallerMainWindow() override;

  void OnCommand(int id);
  CInstaller& Installer() { return *m_installer; }
  InstallSet& Set() { return m_set; }
  // The install roots for step 2 (tests replace them).
  std::vector<std::string> roots;
  // Called when the program is to end (default: quits the application).
  std::function<void(int)> onEnd;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  int RunStep(int step);
  void End(int code);

  std::unique_ptr<CInstaller> m_installer;
  InstallSet m_set;
  bool m_ending = false;
};
