// Send Mail: the active document's file handed to the desktop's mail
// program, "xdg-email --attach FILE", or a mailto: link opened through the
// desktop where xdg-email is missing.  The file goes as one argument (no
// shell); a mail program that fails is reported.
#pragma once

#include <functional>
#include <string>

class CDocument;

// The file of `doc` that a mail would carry: its path made absolute against
// `workDir` when relative; "" when the document has no saved file.
std::string MailableFile(const CDocument* doc, const std::string& workDir);

struct MailSender {
  // True when a way to send exists.
  std::function<bool()> available;
  // Starts the mail of `file`; false with the reason when it cannot start.
  // A program that starts and then fails calls `failed` with the reason.
  std::function<bool(const std::string& file, std::string& error,
                     std::function<void(const std::string&)> failed)> send;
};

// xdg-email from PATH, else a mailto: link (QDesktopServices) when
// xdg-open is there.
MailSender DesktopMailSender();

// The sender Send Mail uses; tests put their own.  Returns the previous.
MailSender SetMailSender(MailSender sender);
const MailSender& CurrentMailSender();

// Send Mail for `doc`: nothing without a file or a sender; a failure is
// reported in a box.  True when the mail program was started.
bool SendDocumentByMail(const CDocument* doc, const std::string& workDir);
