// Small helpers the grammar dialogs share: controls named by their control
// id, buttons with their texts, and the message of a refused edit.
#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>

#include "netviews/AtnViewModel.h"
#include "util/Messages.h"

namespace gramdlg {

template <class W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  widget->setProperty("controlId", id);
  return widget;
}

inline QPushButton* Button(int id, const char* text) { return Named(new QPushButton(QString::fromLatin1(text)), id); }

// The control `id` of `dialog` (object name), or null.
template <class W = QWidget>
W* Find(QWidget* dialog, int id) {
  return dialog->findChild<W*>(QString::number(id));
}

inline void Enable(QWidget* dialog, int id, bool on) {
  if (QWidget* w = Find(dialog, id)) w->setEnabled(on);
}

// Flashes a refusal; true when the check passed.
inline bool Passed(const AtnNameCheck& check) {
  if (!check.ok) FlashMessage(check.ms, "%s", check.message.c_str());
  return check.ok;
}

}  // namespace gramdlg
