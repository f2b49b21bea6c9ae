// Helpers for the tests of the 3D views on a real GL widget: the build's
// media, a menu runner that chooses an item by its text, and a pixel
// comparison for what stands out from the background.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QRgb>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/MediaPath.h"
#include "platform/docview/ContextMenu.h"
#include "render3d/D3DAppContext.h"

namespace glviewtest {

// The media the build draws, beside the test programs' folder.
struct BuildMedia {
  BuildMedia() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../share/sintarix");
    if (QDir(dir + QStringLiteral("/Media")).exists()) SetMediaDataDir(QDir(dir).absolutePath().toStdString());
    theApp.m_appModes.SetDefaults();
  }
  ~BuildMedia() { SetMediaDataDir(""); }
};

// Chooses the menu item of the given text ("" chooses nothing, as Escape),
// keeping each menu shown.
struct MenuChooser : CMenuRunner {
  MenuChooser() : previous(SetMenuRunner(this)) {}
  ~MenuChooser() override { SetMenuRunner(previous); }
  unsigned Run(CView&, const CContextMenu& menu, const std::vector<bool>&, const std::vector<bool>&, int, int,
               const Hooks& hooks) override {
    unsigned chosen = 0;
    for (const auto& item : menu.Items())
      if (!item.IsSeparator() && item.text == pick) chosen = item.id;
    ++menus;
    shown.push_back(menu);
    if (hooks.closed) hooks.closed();
    return chosen;
  }
  std::string pick;
  int menus = 0;
  std::vector<CContextMenu> shown;
  CMenuRunner* previous;
};

inline bool IsBackgroundLike(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) < 10 && std::abs(qGreen(a) - qGreen(b)) < 10 && std::abs(qBlue(a) - qBlue(b)) < 10;
}

}  // namespace glviewtest
