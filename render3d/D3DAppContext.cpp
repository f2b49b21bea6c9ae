#include "render3d/D3DAppContext.h"

#include "render3d/D3DFsm.h"

CD3DAppContext::~CD3DAppContext() = default;

bool CD3DAppContext::Lock() {
  ++m_nEditCount;
  Refresh();
  return true;
}

bool CD3DAppContext::Unlock() {
  if (m_nEditCount <= 0) return false;
  --m_nEditCount;
  Refresh();
  return true;
}

bool CD3DAppContext::LockForRender() {
  ++m_nRenderCount;
  return true;
}

bool CD3DAppContext::UnlockForRender() {
  if (m_nRenderCount <= 0) return false;
  --m_nRenderCount;
  return true;
}

void CD3DAppContext::ForceUnlock() {
  m_nEditCount = 0;
  m_nRenderCount = 0;
  Refresh();
}

void CD3DAppContext::SetDeviceReady(bool ready) {
  m_bDeviceReady = ready;
  Refresh();
}

CD3DAppContext::LockKind CD3DAppContext::GetLockKind() const {
  if (m_nEditCount > 0) return kEditing;
  if (m_nRenderCount > 0) return kRendering;
  return kFree;
}

void CD3DAppContext::UpdateObjectAppearance(CD3DObject&) {}

void CD3DAppContext::ReleaseObjectResources(CD3DObject& object) {
  object.m_hExecBuffer = 0;
  object.m_hMatrix = 0;
  object.m_texture.m_hTexture = 0;
  object.m_texture.m_hMaterial = 0;
}
