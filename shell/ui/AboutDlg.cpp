/*
 * Paints the program icon in code and builds the fixed-width About box, which shows that same icon
 * beside the version line and notice.
 */
#include "shell/ui/AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// QPixmap needs a QGuiApplication, so this must not run during static initialisation.
QIcon WorkbenchIcon() {
  QPixmap pm(32, 32);
  // A new pixmap's content is undefined; the fill also keeps the corners outside the rounded
  // rectangle clear.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x23, 0x00, 0x28));
  p.setPen(QPen(QColor(0x32, 0x00, 0x64), 2));
  // The 2-pixel pen is centred on the outline, so the inset of 1 keeps its outer half inside the
  // pixmap.
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  QFont f(QStringLiteral("Arial"));
  f.setBold(true);
  f.setPixelSize(22);
  p.setFont(f);
  p.setPen(QColor(0xFF, 0xFF, 0x96));
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("S"));
  return QIcon(pm);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutDlg"));
  setWindowTitle(QStringLiteral("About Sintarix"));
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  setFont(font);

  auto* icon = new QLabel(this);
  icon->setPixmap(WorkbenchIcon().pixmap(32, 32));
  auto* version = new QLabel(QString::fromLatin1(kVersionLine), this);
  auto* notice = new QLabel(
      QStringLiteral("A workbench for building, testing and inspecting computational models of natural languages."),
      this);
  notice->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(version);
  text->addWidget(notice);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addLayout(text, 1);
  auto* layout = new QVBoxLayout(this);
  // Adding the row hands it, with the nested text column, to the dialog's layout, which then
  // deletes them.
  layout->addLayout(row);
  layout->addWidget(buttons);
  setFixedWidth(320);
}
