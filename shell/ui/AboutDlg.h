// The About box: the program icon, the version line, the product notice and
// OK.
#pragma once

#include <QDialog>
#include <QIcon>

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  static constexpr const char* kVersionLine = "Sintarix IDE Light Version 1.2";
};

// The program icon (drawn; used by the main frame and the About box).
QIcon WorkbenchIcon();
