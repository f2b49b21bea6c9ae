// The three steps of the setup wizard.  Each is a modal dialog that ends
// with 1 (go on), -2 (go back) or 0 (cancel); controls carry their ids as
// object names.
#pragma once

#include <QDialog>
#include <string>

#include "installer/Installer.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Step 1: the licence agreement (1687); 3 "I Accept", 2 "Cancel",
// 4 "< Previous" (disabled).
class CInstallStepTextViewDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CInstallStepTextViewDlg(QWidget* owner);
};

// Step 2: where to install.  The combo 1688 lists the home folder and the
// writable mounted file systems, the folder edit 1301 starts at
// "Orvenda/Sintarix"; "Next >" checks the free space and sets set.target.
class CInstallWhereAndWhatDlg : public QDialog {
  Q_OBJECT
 public:
  CInstallWhereAndWhatDlg(QWidget* owner, CInstaller& installer, InstallSet& set,
                          const std::vector<std::string>& roots);

  // Puts a chosen folder into the combo and the folder edit (Browse).
  void TakeFolder(const std::string& folder);
  void OnNext();

 private:
  CInstaller& m_installer;
  InstallSet& m_set;
  QComboBox* m_roots;
  QLineEdit* m_folder;
};

// Step 3: runs the installation once it is shown, with the progress bar
// 1690 and the problems text 1695; 5 "Finish" ends with 1 after a
// successful installation and 0 after a failed one.
class CInstallStepFinishDlg : public QDialog {
  Q_OBJECT
 public:
  CInstallStepFinishDlg(QWidget* owner, CInstaller& installer, InstallSet& set);
  bool Failed() const { return m_failed; }
  bool Done() const { return m_done; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Run();
  CInstaller& m_installer;
  InstallSet& m_set;
  QProgressBar* m_progress;
  QPlainTextEdit* m_problems;
  QPushButton* m_finish;
  QPushButton* m_cancel;
  QPushButton* m_previous;
  bool m_started = false;
  bool m_done = false;
  bool m_failed = false;
};

// The licence shown in step 1.
extern const char* const kLicenceText;
