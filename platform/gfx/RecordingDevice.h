// A drawing device that draws nothing: it keeps its tables like a real one,
// records every call by name in a log, and fails a named call on request.
// For headless tests of the context and the scene.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/RenderDevice.h"

class CRecordingDevice : public IRenderDevice {
 public:
  CRecordingDevice() = default;

  // --- test controls ---
  GfxDeviceInfo m_info{"Recording device", true, 24, 32, false};
  int32_t m_nWidth = 640, m_nHeight = 480;  // client size
  int32_t m_nOriginX = 0, m_nOriginY = 0;
  // Calls named here fail with m_failCode (e.g. "SetViewport").
  std::set<std::string> m_failing;
  uint32_t m_failCode = kGfxFail;
  // Overlay texts measure this many pixels per character, font height high.
  int32_t m_nCharWidth = 7;

  std::vector<std::string> m_log;  // one entry per call
  GfxRenderState m_state;          // last applied
  std::vector<GfxRect> m_lastClear;
  int m_nPresents = 0;
  uint64_t m_nTriangles = 0;
  std::map<int, std::string> m_overlayTexts;
  struct OverlayDraw {
    int slot;
    int32_t x, y;
  };
  std::vector<OverlayDraw> m_overlayDraws;
  struct LabelDraw {
    GfxHandle texture;
    float point[3];
    int32_t width, height;
    bool overScene = false;
  };
  std::vector<LabelDraw> m_labelDraws;
  std::map<GfxHandle, GfxImage> m_textures;
  std::map<GfxHandle, GfxBatch> m_batches;
  std::map<GfxHandle, GfxMaterial> m_materials;
  std::set<GfxHandle> m_addedLights;

  // Number of log entries equal to `name`.
  int Count(const std::string& name) const;
  // Matrices made and not released.
  size_t MatrixCount() const { return m_matrices.size(); }

  // --- the device ---
  GfxDeviceInfo Describe() override { return m_info; }
  void ClientSize(int32_t& width, int32_t& height) override;
  void ClientOrigin(int32_t& x, int32_t& y) override;
  bool CreateBuffers(int32_t width, int32_t height) override;
  void ReleaseBuffers() override;
  bool SetViewport(int32_t width, int32_t height) override;
  bool ApplyRenderState(const GfxRenderState& state) override;
  bool Clear(const std::vector<GfxRect>& rects, bool colour, bool z) override;
  void SetBackground(GfxHandle material) override;
  GfxHandle CreateMatrix() override;
  bool SetMatrix(GfxHandle matrix, const float m[16]) override;
  bool GetMatrix(GfxHandle matrix, float m[16]) override;
  bool BindTransform(GfxTransform which, GfxHandle matrix) override;
  void ReleaseMatrix(GfxHandle matrix) override;
  GfxHandle CreateMaterial(const GfxMaterial& material) override;
  bool SetMaterial(GfxHandle handle, const GfxMaterial& material) override;
  void ReleaseMaterial(GfxHandle handle) override;
  GfxHandle CreateLight(const GfxLight& light) override;
  bool SetLight(GfxHandle handle, const GfxLight& light) override;
  bool AddLight(GfxHandle handle) override;
  bool RemoveLight(GfxHandle handle) override;
  void ReleaseLight(GfxHandle handle) override;
  void SetAmbient(uint32_t colour) override;
  GfxHandle CreateTexture(const GfxImage& image) override;
  bool ReloadTexture(GfxHandle texture, const GfxImage& image) override;
  void ReleaseTexture(GfxHandle texture) override;
  GfxHandle CreateBatch(const GfxBatch& batch) override;
  void ReleaseBatch(GfxHandle batch) override;
  bool ExecuteBatch(GfxHandle batch, GfxRect* extent) override;
  bool DrawLabel(GfxHandle texture, const float point[3], int32_t width, int32_t height, float lift) override;
  bool DrawLabels(const std::vector<GfxLabel>& labels) override;
  bool SetOverlayText(int slot, const std::string& text, int32_t fontHeight, int32_t& width,
                      int32_t& height) override;
  bool DrawOverlay(int slot, int32_t x, int32_t y) override;
  void ReleaseOverlays() override;
  bool Present() override;
  uint64_t TriangleCount() override { return m_nTriangles; }
  uint32_t LastResult() const override { return m_nResult; }

 private:
  // Logs the call; false (with the failure code) when it is to fail.
  bool Call(const char* name);

  uint32_t m_nResult = kGfxOk;
  GfxHandle m_nNext = 1;
  std::map<GfxHandle, std::vector<float>> m_matrices;
};
