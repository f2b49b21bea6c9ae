// A frameless scroll area around a dialog's body that asks for the whole of
// it: the dialog opens at full size where the screen allows and scrolls
// where it does not.
#pragma once

#include <QScrollArea>

QScrollArea* WholeScrollArea(QWidget* body);
