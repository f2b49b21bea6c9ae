/*
 * Turns a framework file request into one modal QFileDialog run. Options, filters and the starting
 * place are set before exec, and the path is written only after a file was accepted, so a
 * cancelled run leaves the caller's string as it was. The installed hook looks up the active
 * window at each call.
 */
#include "platform/qt/QtFileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {

// "Syntax Grammars (*.sgm)" entries joined by '\n' become Qt's filter list;
// "*.*" matches every file.
QStringList Filters(const std::string& filter) {
  QStringList out;
  for (const QString& f : QString::fromStdString(filter).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    QString g = f;
    // As a wildcard "*.*" asks for a dot and would miss README, so "All Files (*.*)" becomes "All
    // Files (*)".
    g.replace(QStringLiteral("*.*"), QStringLiteral("*"));
    out << g;
  }
  return out;
}

}  // namespace

bool RunQtFileDialog(const FileDialogRequest& request, std::string& path, QWidget* owner) {
  QFileDialog dialog(owner, QString::fromStdString(request.title));
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(request.open && request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!request.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = Filters(request.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt));
  if (!request.initialName.empty()) {
    const QFileInfo initial(QString::fromStdString(request.initialName));
    if (initial.isDir()) {
      dialog.setDirectory(initial.absoluteFilePath());
    } else {
      // "/data/a.sgm" opens /data with a.sgm selected. A bare "a.sgm" has the path ".", which
      // leaves the dialog's folder alone. A pattern such as "*.sgm" selects nothing and replaces
      // the filters set above.
      if (!initial.path().isEmpty() && initial.path() != QStringLiteral(".")) dialog.setDirectory(initial.absolutePath());
      if (!initial.fileName().contains(QLatin1Char('*'))) dialog.selectFile(initial.fileName());
      else dialog.setNameFilter(initial.fileName());
    }
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  path = chosen.front().toStdString();
  return true;
}

void InstallQtFileDialog() {
  SetFileDialogHook([](const FileDialogRequest& request, std::string& path) {
    return RunQtFileDialog(request, path, QApplication::activeWindow());
  });
}
