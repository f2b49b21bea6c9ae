/*
 * Runs one list of exchange calls in two directions: CQtDialog fills the controls from the members
 * before exec, and accept reads them back and closes the dialog only if no value was refused.
 * UpdateData makes a new CDataExchange for each pass, so a refusal does not outlast it, but
 * members stored before the refusal keep their new values. Separately, the first showing sizes the
 * dialog to its screen before QDialog places it.
 */
#include "util/ui/DataExchange.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <algorithm>

#include "platform/qt/QtText.h"
#include "util/Messages.h"

namespace {
constexpr const char* kCaption = "Sintarix";
}

QWidget* CDataExchange::Control(int id) const {
  return m_pDialog ? m_pDialog->findChild<QWidget*>(QString::number(id)) : nullptr;
}

// The cast gives null for a missing control as well as for one of another type, and the exchanges
// skip both, leaving the member as it was.
QAbstractButton* CDataExchange::Button(int id) const { return qobject_cast<QAbstractButton*>(Control(id)); }

std::string CDataExchange::IntRangeMessage(int32_t min, int32_t max) {
  return FormatMessageTextF("Please enter an integer between %d and %d.", min, max);
}

std::string CDataExchange::MaxCharsMessage(int maxLength) {
  return FormatMessageTextF("Please enter no more than %d characters.", maxLength);
}

void CDataExchange::Fail(QWidget* control, const std::string& message) {
  m_bFailed = true;
  // The text goes in as an argument to "%s", so a percent sign in it is not taken for a format.
  // The focus moves after the message, and the selected text can be typed over.
  PrMessageBox(kCaption, MB_OK | MB_ICONWARNING, "%s", message.c_str());
  if (control) {
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
  }
}

void CDataExchange::Check(int id, int32_t& value) {
  QAbstractButton* box = Button(id);
  if (m_bFailed || !box) return;
  if (m_bSaveAndValidate) value = box->isChecked() ? 1 : 0;
  else box->setChecked(value != 0);
}

void CDataExchange::Int(int id, int32_t& value, int32_t min, int32_t max) {
  auto* edit = qobject_cast<QLineEdit*>(Control(id));
  if (m_bFailed || !edit) return;
  if (!m_bSaveAndValidate) {
    edit->setText(QString::number(value));
    return;
  }
  bool ok = false;
  // Parsing in 64 bits lets a number too large for int32_t reach the range check instead of
  // wrapping. Empty text or "12a" clears ok and is refused like a number out of range.
  const qlonglong typed = edit->text().trimmed().toLongLong(&ok);
  if (!ok || typed < min || typed > max) {
    Fail(edit, IntRangeMessage(min, max));
    return;
  }
  value = static_cast<int32_t>(typed);
}

void CDataExchange::Text(int id, std::string& value, int maxLength) {
  auto* edit = qobject_cast<QLineEdit*>(Control(id));
  if (m_bFailed || !edit) return;
  if (!m_bSaveAndValidate) {
    edit->setText(TextFromBytes(value));
    return;
  }
  std::string typed = BytesFromText(edit->text());
  // The limit is compared with the converted bytes, not with the length of the QString. A negative
  // maxLength means no limit.
  if (maxLength >= 0 && typed.size() > static_cast<size_t>(maxLength)) {
    Fail(edit, MaxCharsMessage(maxLength));
    return;
  }
  value = std::move(typed);
}

void CDataExchange::Radio(const std::vector<int>& ids, int32_t& index) {
  if (m_bFailed) return;
  if (m_bSaveAndValidate) {
    index = -1;
    for (size_t i = 0; i < ids.size(); ++i)
      if (QAbstractButton* b = Button(ids[i]); b && b->isChecked()) {
        index = static_cast<int32_t>(i);
        break;
      }
    return;
  }
  for (size_t i = 0; i < ids.size(); ++i)
    if (QAbstractButton* b = Button(ids[i])) {
      // Unchecking needs the group's exclusivity off for a moment.
      const bool exclusive = b->autoExclusive();
      b->setAutoExclusive(false);
      // An index outside the list, such as -1, leaves the whole group unchecked.
      b->setChecked(static_cast<int32_t>(i) == index);
      b->setAutoExclusive(exclusive);
    }
}

void CDataExchange::ValueRadio(const std::vector<int>& ids, const std::vector<int32_t>& values, int32_t& value) {
  if (m_bFailed || values.empty()) return;
  int32_t position = 0;
  if (!m_bSaveAndValidate) {
    // Going from the end, a value listed twice shows its later position: 5 in {5, 7, 5} selects
    // the third button.
    for (size_t i = values.size(); i-- > 0;)
      if (values[i] == value) {
        position = static_cast<int32_t>(i);
        break;
      }
    Radio(ids, position);
    return;
  }
  Radio(ids, position);
  // Radio gives -1 when no button is chosen, and there may be more buttons than values; both fall
  // back to the first value.
  if (position < 0 || static_cast<size_t>(position) >= values.size()) position = 0;
  value = values[static_cast<size_t>(position)];
}

void CDataExchange::FlagRadio(int firstId, int secondId, int32_t& flag) {
  if (m_bFailed) return;
  int32_t index = flag ? 0 : 1;
  Radio({firstId, secondId}, index);
  // With neither button chosen index is -1, which stores 0.
  if (m_bSaveAndValidate) flag = index == 0 ? 1 : 0;
}

// --- CQtDialog ---

int CQtDialog::DoModal() {
  UpdateData(false);
  return exec();
}

bool CQtDialog::UpdateData(bool saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(dx);
  return !dx.Failed();
}

void CQtDialog::accept() {
  // On a refusal QDialog::accept is not reached, so exec keeps running and the user can correct
  // the value.
  if (UpdateData(true)) QDialog::accept();
}

void CQtDialog::setVisible(bool visible) {
  // Fitting once keeps a size the user has given the dialog when it is hidden and shown again.
  if (visible && !m_bFitted && !isVisible()) {
    m_bFitted = true;
    FitWindowToScreen(*this, AvailableScreenArea(*this));
  }
  QDialog::setVisible(visible);
}

QRect AvailableScreenArea(const QWidget& window) {
  // A dialog with a parent takes the screen of the parent's window, since it has not been shown
  // itself.
  const QWidget* anchor = window.parentWidget() ? window.parentWidget()->window() : &window;
  QScreen* screen = anchor->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void FitWindowToScreen(QWidget& window, const QRect& available) {
  if (available.isEmpty()) return;
  // Style and pending layout changes must be applied first, or the size hints below would be out
  // of date.
  window.ensurePolished();
  if (QLayout* layout = window.layout()) layout->activate();
  // The frame the window manager adds: at least a title bar and borders
  // (before the first showing it is not known).
  const QSize frame = (window.frameGeometry().size() - window.geometry().size()).expandedTo(QSize(8, 32));
  // With the least frame of 8 x 32, an available area of 1024 x 768 leaves 1016 x 736 for the
  // content.
  const int maxWidth = std::max(available.width() - frame.width(), 1);
  const int maxHeight = std::max(available.height() - frame.height(), 1);
  const QSize hint = window.sizeHint().expandedTo(window.minimumSizeHint());
  int width = std::clamp(hint.width(), 1, maxWidth);
  // The window's own minimum outranks its hint, but not the screen.
  width = std::max(width, std::min(window.minimumWidth(), maxWidth));
  int height = hint.height();
  // Wrapped text needs more height in a narrower window, so the width has to be settled before
  // this.
  if (window.hasHeightForWidth()) height = std::max(window.heightForWidth(width), window.minimumSizeHint().height());
  height = std::clamp(height, std::min(window.minimumHeight(), maxHeight), maxHeight);
  window.resize(width, height);
  // Inside the area: QDialog centres it over its parent, then keeps it in.
  if (window.testAttribute(Qt::WA_Moved)) {
    // WA_Moved marks a position that was set explicitly; without it the placing is left to
    // QDialog.
    QPoint at = window.pos();
    at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() - width - frame.width())));
    at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() - height - frame.height())));
    window.move(at);
  }
}
