// Working dialogs in widget tests by their control ids (the widgets'
// object names): a control found, a button clicked, and a script run on the
// next modal dialog once the program shows it.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

// The child of type W with control id `id`; a failure when there is none.
template <class W>
W* Child(QWidget& parent, int id) {
  W* w = parent.findChild<W*>(QString::number(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

// Clicks the button with control id `id`.
inline void Click(QWidget& parent, int id) {
  if (auto* b = Child<QAbstractButton>(parent, id)) b->click();
}

// Runs `script` on the next modal dialog, which must be a D.
template <class D>
void OnNextDialog(std::function<void(D&)> script) {
  QTimer::singleShot(0, [script] {
    auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    script(*dlg);
  });
}
