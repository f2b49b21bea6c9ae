/*
 * Finds the file behind a document and hands it to a replaceable MailSender. SendDocumentByMail
 * resolves the path, asks the sender whether it can work, then starts it. Failures reach the user
 * by two routes: an error returned at once, or the callback when a started program ends badly
 * later.
 */
#include "shell/ui/SendMail.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <filesystem>
#include <system_error>

#include "platform/docview/Document.h"
#include "util/Messages.h"
#include "platform/qt/QtText.h"

namespace fs = std::filesystem;

namespace {

// Created on first use and shared by the functions below.
MailSender& Sender() {
  static MailSender sender = DesktopMailSender();
  return sender;
}

void ReportMailFailure(const std::string& file, const std::string& why) {
  PrMessageBox("Send Mail", MB_OK | MB_ICONWARNING, "The mail with <%s> could not be started: %s", file.c_str(),
               why.c_str());
}

}  // namespace

std::string MailableFile(const CDocument* doc, const std::string& workDir) {
  if (!doc || doc->GetPathName().empty()) return {};
  fs::path path = doc->GetPathName();
  if (path.is_relative() && !workDir.empty()) path = fs::path(workDir) / path;
  // With an error code, a missing or unreadable path gives false instead of an exception.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return {};
  // Tidies the path as text, without resolving symbolic links: "/w/../a.txt" becomes "/a.txt".
  return path.lexically_normal().string();
}

MailSender DesktopMailSender() {
  MailSender s;
  s.available = [] {
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty() ||
           !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
  };
  s.send = [](const std::string& file, std::string& error, std::function<void(const std::string&)> failed) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
      QUrl url(QStringLiteral("mailto:"));
      QUrlQuery query;
      query.addQueryItem(QStringLiteral("subject"), TextFromBytes(fs::path(file).filename().string()));
      query.addQueryItem(QStringLiteral("attach"), TextFromBytes(file));
      url.setQuery(query);
      if (QDesktopServices::openUrl(url)) return true;
      error = "no program opens mailto: links";
      return false;
    }
    // Must outlive this call, since the finished handler runs later from the event loop. That
    // handler deletes it; the application as parent covers an earlier exit.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments({QStringLiteral("--attach"), TextFromBytes(file)});
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
      if (status != QProcess::NormalExit || code != 0)
        failed(status == QProcess::NormalExit ? "xdg-email ended with code " + std::to_string(code)
                                              : std::string("xdg-email stopped"));
      process->deleteLater();
    });
    process->start();
    // Blocks the caller for up to five seconds.
    if (!process->waitForStarted(5000)) {
      error = "xdg-email: " + process->errorString().toStdString();
      // Cuts the finished handler off, so a failure returned here is not reported again through
      // the callback.
      process->disconnect();
      process->deleteLater();
      return false;
    }
    return true;
  };
  return s;
}

MailSender SetMailSender(MailSender sender) {
  MailSender previous = Sender();
  // A sender without a send function restores the desktop one, so the stored send stays callable.
  Sender() = sender.send ? std::move(sender) : DesktopMailSender();
  return previous;
}

const MailSender& CurrentMailSender() { return Sender(); }

bool SendDocumentByMail(const CDocument* doc, const std::string& workDir) {
  const std::string file = MailableFile(doc, workDir);
  const MailSender& sender = Sender();
  if (file.empty() || !sender.available || !sender.available()) return false;
  std::string error;
  // The callback holds its own copy of the path because it may run after this function has
  // returned.
  if (sender.send(file, error, [file](const std::string& why) { ReportMailFailure(file, why); })) return true;
  ReportMailFailure(file, error);
  return false;
}
