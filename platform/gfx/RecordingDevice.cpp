/*
 * Stands in for a renderer by bookkeeping alone. Nearly each device method first passes through
 * Call, which logs the name and decides whether the call fails; only then are tables and
 * last-value fields changed. Creation methods take their handles from one counter shared by all
 * kinds of object, so a test can read back from the public members what was created, drawn or
 * applied.
 */
#include "platform/gfx/RecordingDevice.h"

#include <algorithm>
#include <cstring>

bool CRecordingDevice::Call(const char* name) {
  // Logged before the failure check, so Count includes the calls that were made to fail.
  m_log.emplace_back(name);
  if (m_failing.count(name)) {
    m_nResult = m_failCode;
    return false;
  }
  // Success resets the code, so LastResult speaks only of the latest call that came through here.
  m_nResult = kGfxOk;
  return true;
}

int CRecordingDevice::Count(const std::string& name) const {
  return static_cast<int>(std::count(m_log.begin(), m_log.end(), name));
}

// Size and origin queries bypass Call: they leave no log entry and do not disturb LastResult.
void CRecordingDevice::ClientSize(int32_t& width, int32_t& height) {
  width = m_nWidth;
  height = m_nHeight;
}

void CRecordingDevice::ClientOrigin(int32_t& x, int32_t& y) {
  x = m_nOriginX;
  y = m_nOriginY;
}

bool CRecordingDevice::CreateBuffers(int32_t, int32_t) { return Call("CreateBuffers"); }
void CRecordingDevice::ReleaseBuffers() { Call("ReleaseBuffers"); }
bool CRecordingDevice::SetViewport(int32_t, int32_t) { return Call("SetViewport"); }

bool CRecordingDevice::ApplyRenderState(const GfxRenderState& state) {
  if (!Call("ApplyRenderState")) return false;
  // Stored only on success, so after a failed call the last accepted state remains.
  m_state = state;
  return true;
}

bool CRecordingDevice::Clear(const std::vector<GfxRect>& rects, bool, bool) {
  if (!Call("Clear")) return false;
  m_lastClear = rects;
  return true;
}

void CRecordingDevice::SetBackground(GfxHandle) { Call("SetBackground"); }

GfxHandle CRecordingDevice::CreateMatrix() {
  if (!Call("CreateMatrix")) return 0;
  // A new matrix is all zeros, not identity. If it gets handle 1, a material created next gets 2;
  // a creation that fails uses up no number.
  m_matrices[m_nNext].assign(16, 0.0f);
  return m_nNext++;
}

bool CRecordingDevice::SetMatrix(GfxHandle matrix, const float m[16]) {
  // Call comes first, so an attempt on an unknown handle is logged too; the count check then keeps
  // operator[] from adding an entry for it.
  if (!Call("SetMatrix") || !m_matrices.count(matrix)) return false;
  m_matrices[matrix].assign(m, m + 16);
  return true;
}

bool CRecordingDevice::GetMatrix(GfxHandle matrix, float m[16]) {
  if (!Call("GetMatrix") || !m_matrices.count(matrix)) return false;
  std::memcpy(m, m_matrices[matrix].data(), 16 * sizeof(float));
  return true;
}

bool CRecordingDevice::BindTransform(GfxTransform, GfxHandle) { return Call("BindTransform"); }
void CRecordingDevice::ReleaseMatrix(GfxHandle matrix) {
  // The result is ignored here and in the other releases: a name in m_failing sets the failure
  // code, yet the entry is erased.
  Call("ReleaseMatrix");
  m_matrices.erase(matrix);
}

GfxHandle CRecordingDevice::CreateMaterial(const GfxMaterial& material) {
  if (!Call("CreateMaterial")) return 0;
  m_materials[m_nNext] = material;
  return m_nNext++;
}

bool CRecordingDevice::SetMaterial(GfxHandle handle, const GfxMaterial& material) {
  if (!Call("SetMaterial") || !m_materials.count(handle)) return false;
  m_materials[handle] = material;
  return true;
}

void CRecordingDevice::ReleaseMaterial(GfxHandle handle) {
  Call("ReleaseMaterial");
  m_materials.erase(handle);
}

// Lights have no table; a handle is just a number, and only the added ones are remembered.
GfxHandle CRecordingDevice::CreateLight(const GfxLight&) { return Call("CreateLight") ? m_nNext++ : 0; }
bool CRecordingDevice::SetLight(GfxHandle, const GfxLight&) { return Call("SetLight"); }
bool CRecordingDevice::AddLight(GfxHandle handle) {
  if (!Call("AddLight")) return false;
  // A set, so adding a light twice still takes one removal.
  m_addedLights.insert(handle);
  return true;
}
bool CRecordingDevice::RemoveLight(GfxHandle handle) {
  if (!Call("RemoveLight")) return false;
  m_addedLights.erase(handle);
  return true;
}
void CRecordingDevice::ReleaseLight(GfxHandle handle) {
  Call("ReleaseLight");
  // Releasing a light that is still added also takes it out of the added set.
  m_addedLights.erase(handle);
}
void CRecordingDevice::SetAmbient(uint32_t) { Call("SetAmbient"); }

GfxHandle CRecordingDevice::CreateTexture(const GfxImage& image) {
  if (!Call("CreateTexture")) return 0;
  m_textures[m_nNext] = image;
  return m_nNext++;
}

bool CRecordingDevice::ReloadTexture(GfxHandle texture, const GfxImage& image) {
  if (!Call("ReloadTexture") || !m_textures.count(texture)) return false;
  m_textures[texture] = image;
  return true;
}

void CRecordingDevice::ReleaseTexture(GfxHandle texture) {
  Call("ReleaseTexture");
  m_textures.erase(texture);
}

GfxHandle CRecordingDevice::CreateBatch(const GfxBatch& batch) {
  if (!Call("CreateBatch")) return 0;
  m_batches[m_nNext] = batch;
  return m_nNext++;
}

void CRecordingDevice::ReleaseBatch(GfxHandle batch) {
  Call("ReleaseBatch");
  m_batches.erase(batch);
}

bool CRecordingDevice::ExecuteBatch(GfxHandle batch, GfxRect*) {
  if (!Call("ExecuteBatch")) return false;
  auto it = m_batches.find(batch);
  if (it == m_batches.end()) return false;
  // Counts the full geometry, whatever levels the batch has: a batch of 12 triangles drawn twice
  // adds 24.
  m_nTriangles += it->second.triangles.size();
  return true;
}

bool CRecordingDevice::DrawLabel(GfxHandle texture, const float point[3], int32_t width, int32_t height, float) {
  if (!Call("DrawLabel")) return false;
  if (!m_textures.count(texture)) return false;
  // overScene keeps its default of false here; DrawLabels sets it afterwards.
  m_labelDraws.push_back({texture, {point[0], point[1], point[2]}, width, height});
  return true;
}

bool CRecordingDevice::DrawLabels(const std::vector<GfxLabel>& labels) {
  bool ok = true;
  for (const GfxLabel& l : labels) {
    // Each label logs as a DrawLabel of its own, and one that fails does not stop the rest.
    const bool drawn = DrawLabel(l.texture, l.point, l.width, l.height, l.lift);
    // Only a successful draw has appended an entry, so back() is this label's.
    if (drawn) m_labelDraws.back().overScene = l.overScene;
    ok = drawn && ok;
  }
  return ok;
}

bool CRecordingDevice::SetOverlayText(int slot, const std::string& text, int32_t fontHeight, int32_t& width,
                                      int32_t& height) {
  if (!Call("SetOverlayText")) return false;
  m_overlayTexts[slot] = text;
  // Counts bytes, not characters: "abc" at the default 7 pixels measures 21 wide.
  width = static_cast<int32_t>(text.size()) * m_nCharWidth;
  height = fontHeight;
  return true;
}

bool CRecordingDevice::DrawOverlay(int slot, int32_t x, int32_t y) {
  if (!Call("DrawOverlay")) return false;
  m_overlayDraws.push_back({slot, x, y});
  return true;
}

void CRecordingDevice::ReleaseOverlays() {
  Call("ReleaseOverlays");
  // Only the texts go; the record of overlay draws stays readable.
  m_overlayTexts.clear();
}

bool CRecordingDevice::Present() {
  if (!Call("Present")) return false;
  ++m_nPresents;
  return true;
}
