/*
 * Keeps one process-wide dialog pointer that it never deletes; without an installed dialog a
 * request returns false, its data untouched.
 */
#include "shell/AddEntryDialog.h"

#include <utility>

namespace {

AddEntryDialog* g_addEntryDialog = nullptr;

}  // namespace

AddEntryDialog* SetAddEntryDialog(AddEntryDialog* dialog) { return std::exchange(g_addEntryDialog, dialog); }

AddEntryDialog* GetAddEntryDialog() { return g_addEntryDialog; }

bool RunAddEntryDialog(AddEntryDialogData& data) { return g_addEntryDialog && g_addEntryDialog->Run(data); }
