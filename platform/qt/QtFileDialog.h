// The framework's file dialog over QFileDialog.  It never changes the
// current folder.
#pragma once

#include "platform/docview/FileDialog.h"

class QWidget;

// Runs the dialog for `request` over `owner`; true with the chosen path.
bool RunQtFileDialog(const FileDialogRequest& request, std::string& path, QWidget* owner);

// Installs it as the framework's file dialog, owned by the active window.
void InstallQtFileDialog();
