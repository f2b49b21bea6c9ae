// Checks of a dialog as a user sees it at its default size: it fits a
// 1024 x 768 screen, and every text it shows (labels, buttons, group
// titles) is whole, not cut and not run into a neighbour.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <string>
#include <vector>

#include "util/ui/DataExchange.h"
#include "tests/support/QtTestEnvironment.h"

namespace dialogchecks {

constexpr int kSmallScreenWidth = 1024;
constexpr int kSmallScreenHeight = 768;

inline std::string Describe(const QWidget* w) {
  std::string s = w->metaObject()->className();
  if (!w->objectName().isEmpty()) s += " #" + w->objectName().toStdString();
  if (auto* label = qobject_cast<const QLabel*>(w)) s += " \"" + label->text().left(40).toStdString() + "\"";
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) s += " \"" + button->text().toStdString() + "\"";
  if (auto* box = qobject_cast<const QGroupBox*>(w)) s += " \"" + box->title().toStdString() + "\"";
  return s;
}

// Whether `w` and its parents up to `top` are shown.
inline bool IsShown(const QWidget* w, const QWidget* top) {
  for (const QWidget* p = w; p && p != top; p = p->parentWidget())
    if (!p->isVisible()) return false;
  return true;
}

// The texts of `dialog` that are not whole, each described.
inline std::vector<std::string> CutTexts(QWidget& dialog) {
  std::vector<std::string> cut;
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    if (!IsShown(w, &dialog) || w->isWindow()) continue;
    const QSize size = w->size();
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
      const bool whole = label->wordWrap() ? label->heightForWidth(size.width()) <= size.height()
                                           : label->minimumSizeHint().width() <= size.width() &&
                                                 label->fontMetrics().height() <= size.height();
      if (!whole) cut.push_back(Describe(w));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      if (button->text().isEmpty()) continue;
      if (button->sizeHint().width() > size.width() + 2 || button->fontMetrics().height() > size.height())
        cut.push_back(Describe(w));
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
      if (box->title().isEmpty()) continue;
      const int title = box->fontMetrics().horizontalAdvance(box->title()) + 12;
      if (title > size.width()) cut.push_back(Describe(w));
    }
  }
  // Siblings laid out side by side must not cover each other's texts.
  for (QWidget* parent : dialog.findChildren<QWidget*>()) {
    if (!IsShown(parent, &dialog)) continue;
    std::vector<QWidget*> texts;
    for (QObject* o : parent->children())
      if (auto* w = qobject_cast<QWidget*>(o))
        if (w->isVisible() && !w->isWindow() &&
            (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w)))
          texts.push_back(w);
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = i + 1; j < texts.size(); ++j)
        if (texts[i]->geometry().intersects(texts[j]->geometry()) &&
            !qobject_cast<QGroupBox*>(texts[i]) && !qobject_cast<QGroupBox*>(texts[j]))
          cut.push_back(Describe(texts[i]) + " overlaps " + Describe(texts[j]));
  }
  return cut;
}

// Shows `dialog` at its default size as on a 1024 x 768 screen and checks
// it: its frame inside the screen, every text whole.  `name` labels the
// failures and the screenshot (SX_DIALOG_SHOTS).
inline void ExpectUsableAtDefaultSize(QWidget& dialog, const char* name) {
  const QRect screen(0, 0, kSmallScreenWidth, kSmallScreenHeight);
  dialog.show();
  Settle();
  FitWindowToScreen(dialog, screen);
  Settle();
  const QSize frame = (dialog.frameGeometry().size() - dialog.geometry().size()).expandedTo(QSize(8, 32));
  EXPECT_LE(dialog.width() + frame.width(), kSmallScreenWidth) << name;
  EXPECT_LE(dialog.height() + frame.height(), kSmallScreenHeight) << name;
  for (const std::string& text : CutTexts(dialog)) ADD_FAILURE() << name << ": " << text << " is not whole";
  if (const char* dir = ::getenv("SX_DIALOG_SHOTS"))
    dialog.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
  dialog.hide();
}

}  // namespace dialogchecks
