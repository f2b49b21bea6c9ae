/*
 * Keeps nesting counts of wait cursors and modal scopes in globals shared by the whole program, so
 * they go on counting while no backend is installed.
 */
#include "platform/docview/UiState.h"

namespace {
CUiStateBackend* g_backend = nullptr;
int g_waitDepth = 0;
int g_modalDepth = 0;
}  // namespace

CUiStateBackend* SetUiStateBackend(CUiStateBackend* backend) {
  CUiStateBackend* previous = g_backend;
  // A cursor already on moves with the swap: the old backend is told off before the new one is
  // told on.
  if (previous && g_waitDepth > 0) previous->ShowWaitCursor(false);
  g_backend = backend;
  if (backend && g_waitDepth > 0) backend->ShowWaitCursor(true);
  return previous;
}

CUiStateBackend* GetUiStateBackend() { return g_backend; }

CWaitCursor::CWaitCursor() {
  // Tests the depth before the increment: of two nested objects only the outer one, 0 to 1,
  // reaches the backend.
  if (g_waitDepth++ == 0 && g_backend) g_backend->ShowWaitCursor(true);
}

CWaitCursor::~CWaitCursor() {
  if (--g_waitDepth == 0 && g_backend) g_backend->ShowWaitCursor(false);
}

void CWaitCursor::Restore() {
  if (g_backend) g_backend->ShowWaitCursor(true);
}

int WaitCursorDepth() { return g_waitDepth; }

CModalScope::CModalScope() { ++g_modalDepth; }
CModalScope::~CModalScope() { --g_modalDepth; }

bool IsModalStateActive() { return g_modalDepth > 0 || (g_backend && g_backend->IsModalActive()); }
