// Scene drawing: camera, lights, background, object batches, the frame,
// rotation, the rebuild after a lost device, picking and the mappings
// between window points and scene points.
#include <algorithm>
#include <cmath>

#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "render3d/LabelPlacement.h"
#include "render3d/LabelTexture.h"
#include "render3d/MessageTime.h"
#include "util/Messages.h"

namespace {

CMatrix4 Multiply(const CMatrix4& a, const CMatrix4& b) {
  CMatrix4 c;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      double s = 0;
      for (int j = 0; j < 4; ++j) s += double(a.At(r, j)) * b.At(j, k);
      c.At(r, k) = static_cast<float>(s);
    }
  return c;
}

// Through the matrix, then divided by w; false when w is 0.
bool Through(CVector4& p, const CMatrix4& m) {
  CVector4 q;
  TransformVector4(q, p, m);
  if (!q.DivideByW()) return false;
  p = q;
  return true;
}

bool Empty(const GfxRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// How far a transition's label stands towards the viewer from its tube's
// middle.
constexpr float kTransitionLabelLift = 0.12f;

}  // namespace

// ---- materials, batches ----

bool CreateObjectMaterial(IRenderDevice* device, GfxHandle texture, GfxHandle& material) {
  if (!device) return false;
  GfxMaterial m;
  m.diffuse = {1, 1, 1, 1};
  m.ambient = {1, 1, 1, 0};
  m.specular = {0.5f, 0.5f, 0.5f, 0};
  m.emissive = {0.1f, 0.1f, 0.1f, 0};
  m.power = 40;
  m.texture = texture;
  if (material) device->ReleaseMaterial(material);
  material = device->CreateMaterial(m);
  return material != 0;
}

void CD3DObject::UpdateBounds() {
  const auto& v = m_mesh.m_vertices;
  if (v.empty()) {
    m_fBoundRadius = -1.0f;
    return;
  }
  float lo[3] = {v[0].x, v[0].y, v[0].z}, hi[3] = {v[0].x, v[0].y, v[0].z};
  for (const D3DVertex& p : v) {
    const float c[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], c[i]);
      hi[i] = std::max(hi[i], c[i]);
    }
  }
  double r2 = 0;
  for (int i = 0; i < 3; ++i) m_afBoundCentre[i] = (lo[i] + hi[i]) / 2;
  for (const D3DVertex& p : v) {
    const double dx = p.x - m_afBoundCentre[0], dy = p.y - m_afBoundCentre[1], dz = p.z - m_afBoundCentre[2];
    r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
  }
  m_fBoundRadius = static_cast<float>(std::sqrt(r2)) * 1.0001f + 1e-6f;
}

bool CD3DObject::BuildExecuteBuffer(CD3DFsm* scene, float x, float y, float z) {
  UpdateBounds();
  IRenderDevice* device = scene && scene->m_pContext ? scene->m_pContext->Device() : nullptr;
  if (!device) return false;
  device->ReleaseBatch(m_hExecBuffer);
  m_hExecBuffer = 0;
  if (!m_hMatrix) m_hMatrix = device->CreateMatrix();
  if (!m_hMatrix) return false;
  m_matObject = CMatrix4::Translation(x, y, z);
  if (!device->SetMatrix(m_hMatrix, m_matObject.m)) return false;
  auto arrays = [](const CD3DMesh& mesh, std::vector<GfxVertex>& vertices, std::vector<GfxTriangle>& triangles) {
    vertices.reserve(mesh.m_vertices.size());
    for (const D3DVertex& s : mesh.m_vertices) vertices.push_back({s.x, s.y, s.z, s.nx, s.ny, s.nz, s.tu, s.tv});
    triangles.reserve(mesh.m_triangles.size());
    for (const D3DTriangle& t : mesh.m_triangles) triangles.push_back({t.v1, t.v2, t.v3, t.wFlags});
  };
  GfxBatch batch;
  arrays(m_mesh, batch.vertices, batch.triangles);
  for (const CD3DDetailLevel& level : m_detail) {
    if (!level.mesh && !level.lazy) continue;
    GfxBatchLevel& l = batch.levels.emplace_back();
    l.maxPixels = level.maxPixels;
    if (level.mesh) {
      arrays(*level.mesh, l.vertices, l.triangles);
    } else {
      // Made when the device first draws it.
      l.make = [lazy = level.lazy, arrays](std::vector<GfxVertex>& vertices, std::vector<GfxTriangle>& triangles) {
        const std::shared_ptr<const CD3DMesh> mesh = lazy->Get();
        if (!mesh) return false;
        arrays(*mesh, vertices, triangles);
        return true;
      };
    }
  }
  batch.featureSize = m_fDetailFeature;
  batch.material = m_texture.m_hMaterial;
  batch.matrix = m_hMatrix;
  batch.wrapU = true;
  m_hExecBuffer = device->CreateBatch(batch);
  return m_hExecBuffer != 0;
}

bool CD3DFsm::UpdateObjectAppearance(CD3DObject& object) {
  object.Touch();
  return RemakeObject(object);
}

bool CD3DFsm::RemakeObject(CD3DObject& object) {
  if (!m_pContext) return false;
  CD3DEditLock lock(m_pContext);
  BindLabelTexture(object);
  IRenderDevice* device = m_pContext->Device();
  if (!device) return false;
  if (!CreateObjectMaterial(device, object.m_texture.m_hTexture, object.m_texture.m_hMaterial)) return false;
  return object.BuildExecuteBuffer(this, 0, 0, 0);
}

// ---- camera, rotation, lights, background ----

bool CD3DFsm::InitView() {
  if (!m_pContext || !m_pContext->Device()) return true;
  SetupTransforms();
  CreateRotationMatrix(m_hRotation, 0.0);
  CreateLights();
  // Every batch is drawn with world = its own matrix x the rotation.
  if (m_hRotation) m_pContext->Device()->BindTransform(kWorld, m_hRotation);
  return true;
}

float CD3DFsm::FittedScale(int32_t width, int32_t height, int32_t band) const {
  const float kScale = std::max(2.0f, m_fMostFittedScale);
  constexpr float kLeast = 0.25f;
  if (width <= 0 || height <= 0) return kScale;
  // The camera looks along z from (tx, ty, -depth); the scene turns about
  // its y axis.  A point at distance rho from that axis reaches at most
  // rho / sqrt(depth^2 - rho^2) sideways and |y| / (depth - rho) up or
  // down for each unit of depth, whatever the angle.
  const double tx = m_matView.At(3, 0), ty = m_matView.At(3, 1), depth = double(m_matView.At(3, 2)) + m_fZoom;
  const double margin = 2.0;  // pixels kept free at each edge
  // Up and down the network keeps clear of the overlay lines' band too.
  const double halfW = width / 2.0 - margin, unit = height / 2.0;
  const double halfH = std::max(1.0, height / 2.0 - margin - std::max(0, band));
  double scale = kScale;
  auto fit = [&](double x, double y, double z, double r) {
    const double rho = std::hypot(x, z) + r;
    if (!(rho < depth - 0.5)) return;  // passes the camera: no scale keeps it inside
    const double side = (rho + std::fabs(tx)) / std::sqrt(depth * depth - rho * rho);
    const double rise = (std::fabs(y + ty) + r) / (depth - rho);
    if (side > 0) scale = std::min(scale, halfW / (unit * side));
    if (rise > 0) scale = std::min(scale, halfH / (unit * rise));
  };
  for (const auto& node : m_ppNodes) {
    if (node->m_mesh.m_vertices.empty() || node->m_fBoundRadius < 0) continue;
    const float* p = node->m_afShape;
    const float* c = node->m_afBoundCentre;
    // The node spins about its own centre: its bounds' offset may point
    // any way.
    fit(p[0], p[1] + c[1], p[2], node->m_fBoundRadius + std::hypot(c[0], c[2]));
  }
  // Arrows in scene coordinates, point by point (their bounding spheres
  // reach far above and below a flat arrow).
  for (const auto& transition : m_ppTransitions)
    for (const D3DVertex& v : transition->m_mesh.m_vertices) fit(v.x, v.y, v.z, 0);
  return static_cast<float>(std::max<double>(kLeast, scale));
}

bool CD3DFsm::FitProjection() {
  if (!m_pContext) return false;
  // A view that places its camera itself keeps its scale.
  const float scale = m_bFitsWindow ? FittedScale(m_pContext->m_nWindowWidth, m_pContext->m_nWindowHeight,
                                                 m_pContext->OverlayBand())
                                   : m_matProjection.At(1, 1);
  m_matProjection.At(0, 0) = scale;
  m_matProjection.At(1, 1) = scale;
  IRenderDevice* device = m_pContext->Device();
  return device && m_hProjection && device->SetMatrix(m_hProjection, m_matProjection.m);
}

bool CD3DFsm::ApplyCamera() {
  IRenderDevice* device = m_pContext ? m_pContext->Device() : nullptr;
  return device && m_hView && m_hProjection && device->SetMatrix(m_hView, m_matView.m) &&
         device->SetMatrix(m_hProjection, m_matProjection.m);
}

double CD3DFsm::PixelsPerUnit() const {
  return m_pContext ? std::fabs(double(m_matProjection.At(1, 1))) * m_pContext->m_nWindowHeight / 2.0 : 0.0;
}

bool CD3DFsm::SetupTransforms() {
  IRenderDevice* device = m_pContext ? m_pContext->Device() : nullptr;
  if (!device) return false;
  for (D3DHandle* h : {&m_hView, &m_hProjection, &m_hWorld}) {
    if (*h) device->ReleaseMatrix(*h);
    *h = device->CreateMatrix();
    if (!*h) return false;
  }
  if (!device->SetMatrix(m_hView, m_matView.m) || !device->SetMatrix(m_hProjection, m_matProjection.m) ||
      !device->SetMatrix(m_hWorld, m_matWorld.m))
    return false;
  if (!device->BindTransform(kWorld, m_hWorld) || !device->BindTransform(kView, m_hView) ||
      !device->BindTransform(kProjection, m_hProjection))
    return false;
  device->SetAmbient(0x0A0A0A0A);
  return true;
}

double CD3DFsm::SceneAngle(double t) const {
  if (m_fWobblePeriod != 0.0f) return std::sin(t / m_fWobblePeriod) * m_fWobbleAmplitude + m_fFixedAngle;
  if (m_fRotationSpeed != 0.0f) return t * m_fRotationSpeed;
  return m_fFixedAngle;
}

CMatrix4 CD3DFsm::RotationMatrix(double angle) const {
  CMatrix4 m = ObjectMatrix(0, 0, 0, angle);
  // The zoom moves the whole scene in depth.
  m.At(3, 2) += m_fZoom;
  return m;
}

CMatrix4 CD3DFsm::ObjectMatrix(float x, float y, float z, double angle) const {
  CMatrix4 m = m_matBase;
  const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  m.At(0, 0) = c;
  m.At(0, 2) = -s;
  m.At(2, 0) = s;
  m.At(2, 2) = c;
  m.At(3, 0) = x;
  m.At(3, 1) = y;
  m.At(3, 2) = z;
  return m;
}

bool CD3DFsm::CreateRotationMatrix(D3DHandle& handle, double angle) {
  IRenderDevice* device = m_pContext ? m_pContext->Device() : nullptr;
  if (!device) return false;
  if (handle) device->ReleaseMatrix(handle);
  handle = device->CreateMatrix();
  return handle && SetRotationMatrix(handle, angle);
}

bool CD3DFsm::SetRotationMatrix(D3DHandle handle, double angle) {
  IRenderDevice* device = m_pContext ? m_pContext->Device() : nullptr;
  return device && device->SetMatrix(handle, RotationMatrix(angle).m);
}

bool CD3DFsm::SetObjectMatrix(D3DHandle handle, float x, float y, float z, double angle) {
  IRenderDevice* device = m_pContext ? m_pContext->Device() : nullptr;
  return device && device->SetMatrix(handle, ObjectMatrix(x, y, z, angle).m);
}

bool CD3DFsm::CreateLights() {
  IRenderDevice* device = m_pContext ? m_pContext->Device() : nullptr;
  if (!device) return false;
  GfxHandle* handles[3] = {&m_pContext->m_hSceneLight, &m_pContext->m_hSceneLight2, &m_pContext->m_hSceneLight3};
  const GfxLight lights[3] = {{{0.8f, 0.8f, 0.8f, 1}, {0, 0, 1}},
                              {{0.7f, 0.7f, 0.7f, 1}, {-20, -20, -20}},
                              {{0.7f, 0.7f, 0.7f, 1}, {10.1f, -20, -20}}};
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    if (*handles[i]) {
      device->RemoveLight(*handles[i]);
      device->ReleaseLight(*handles[i]);
    }
    *handles[i] = device->CreateLight(lights[i]);
    ok = ok && *handles[i] && device->AddLight(*handles[i]);
  }
  return ok;
}

bool CD3DFsm::ApplyBackground() {
  IRenderDevice* device = m_pContext ? m_pContext->Device() : nullptr;
  if (!device) return false;
  device->ReleaseMaterial(m_pContext->m_hSceneMaterial1);
  device->ReleaseMaterial(m_pContext->m_hSceneMaterial2);
  GfxMaterial back;
  back.diffuse = {1, 1, 1, 0};
  back.ambient = {0.2f, 0.2f, 0.2f, 0};
  back.specular = {0.7f, 0.7f, 0.7f, 0};
  back.emissive = {0.2f, 0.2f, 0.2f, 0};
  back.power = 40;
  back.texture = m_background.m_hTexture;
  m_pContext->m_hSceneMaterial1 = device->CreateMaterial(back);
  m_pContext->m_hSceneMaterial2 = device->CreateMaterial(GfxMaterial());
  m_background.m_hMaterial = m_pContext->m_hSceneMaterial1;
  if (!m_pContext->m_hSceneMaterial1) return false;
  device->SetBackground(m_pContext->m_hSceneMaterial1);
  return true;
}

bool CD3DFsm::SetBackground(const std::string& name) {
  m_background.m_strName = name;
  if (!m_pContext) return false;
  CD3DEditLock lock(m_pContext);
  LabelTextureTable& table = m_pContext->m_labelTextures;
  int i = FindLabelTexture(table, name, 0, LABEL_BACKGROUND);
  if (i < 0) {
    if (!CreateLabelTexture(table, name, 0, LABEL_BACKGROUND)) {
      FlashMessage(4000, "Error: Couldn't find Surface %s", name.c_str());
      return false;
    }
    i = static_cast<int>(table.size()) - 1;
  }
  m_background.m_hTexture = table[static_cast<size_t>(i)]->m_pTexture;
  return ApplyBackground();
}

// ---- the frame ----

bool CD3DFsm::Render() { return RenderAt(MessageTimeMs()); }

bool CD3DFsm::RenderAt(double t) {
  CD3DAppContext* c = m_pContext;
  if (!c || !c->bRenderingIsOK()) return true;
  c->LockForRender();
  struct Release {
    CD3DAppContext* c;
    ~Release() { c->UnlockForRender(); }
  } release{c};
  if (!RestoreLostOverlays()) return true;
  if (!c->UpdateFrameStatistics()) return false;
  const unsigned full = c->m_bFullUpdate ? 1u : 0u;
  if (c->m_bClearsOn && !c->D3DAppClearBackBuffer(full)) {
    c->ReportFrameFailure();
    return false;
  }
  GfxRect rects[D3DAPP_MAXCLEARRECTS];
  int count = 0;
  if (!RenderSceneAt(t, rects[0])) {
    const bool first = !c->HasFrameFailed();
    c->ReportFrameFailure();
    if (first) D3DAppMessage(c, "RenderScene failed.\n");
    return false;
  }
  if (!Empty(rects[0])) count = 1;
  if (!c->BlitOverlays(count, rects)) return false;
  if (!c->SetRenderExtents(count, rects, full)) {
    c->ReportFrameFailure();
    return false;
  }
  c->D3DAppShowBackBuffer(full);
  c->m_bFullUpdate = false;
  c->m_bChangedSinceFrame = false;
  m_bPictureDrawn = true;
  m_dPictureTime = t;
  return true;
}

double CD3DFsm::SpinShiftPixels(double t0, double t1) const {
  const double turn = std::fabs((t1 - t0) * m_fNodeSpin);
  if (turn == 0 || !m_pContext) return 0;
  const double height = PixelsPerUnit();
  const CMatrix4 sceneToView = Multiply(RotationMatrix(SceneAngle(t1)), m_matView);
  double most = 0;
  for (const auto& node : m_ppNodes) {
    if (!node->m_hExecBuffer || node->m_fBoundRadius <= 0) continue;
    const float* p = node->m_afShape;
    const float* c = node->m_afBoundCentre;
    const double z = (double(c[0]) + p[0]) * sceneToView.At(0, 2) + (double(c[1]) + p[1]) * sceneToView.At(1, 2) +
                     (double(c[2]) + p[2]) * sceneToView.At(2, 2) + sceneToView.At(3, 2);
    const double r = node->m_fBoundRadius, nearest = z - r;
    if (nearest <= 1.0) continue;  // at or before the near plane: not drawn whole
    most = std::max(most, turn * r * height / nearest);
  }
  return most;
}

double CD3DFsm::PictureTime() const { return m_bPictureDrawn ? m_dPictureTime : MessageTimeMs(); }

bool CD3DFsm::RenderScene(GfxRect& extent) { return RenderSceneAt(MessageTimeMs(), extent); }

bool CD3DFsm::RenderSceneAt(double t, GfxRect& extent) {
  extent = GfxRect();
  ForgetDrawnLabels();
  IRenderDevice* device = m_pContext ? m_pContext->Device() : nullptr;
  if (!device) return false;
  if (!SetRotationMatrix(m_hRotation, SceneAngle(t))) {
    D3DAppRecordError(m_pContext, "RenderScene() BeginScenefailed.\n");
    return false;
  }
  const double spin = t * m_fNodeSpin;
  // Drawn nearest first, so that the depth test passes over what is
  // hidden before it is shaded (the picture is the same in any order).
  const CMatrix4 sceneToView = Multiply(RotationMatrix(SceneAngle(t)), m_matView);
  auto depth = [&](const CD3DObject& o, float x, float y, float z) {
    const float* c = o.m_afBoundCentre;
    return (double(c[0]) + x) * sceneToView.At(0, 2) + (double(c[1]) + y) * sceneToView.At(1, 2) +
           (double(c[2]) + z) * sceneToView.At(2, 2) + sceneToView.At(3, 2);
  };
  std::vector<std::pair<double, D3DHandle>>& order = m_drawOrder;
  order.clear();
  for (const auto& node : m_ppNodes) {
    if (!node->m_hExecBuffer) continue;
    const float* p = node->m_afShape;
    if (!SetObjectMatrix(node->m_hMatrix, p[0], p[1], p[2], spin)) {
      m_pContext->RecordFailure("Execute failed.\n%s");
      return false;
    }
    order.emplace_back(depth(*node, p[0], p[1], p[2]), node->m_hExecBuffer);
  }
  for (const auto& transition : m_ppTransitions)
    if (transition->m_hExecBuffer) order.emplace_back(depth(*transition, 0, 0, 0), transition->m_hExecBuffer);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<D3DHandle>& batches = m_drawBatches;
  batches.clear();
  for (const auto& [z, batch] : order) batches.push_back(batch);
  if (!device->ExecuteBatches(batches, &extent)) {
    m_pContext->RecordFailure("Execute failed.\n%s");
    return false;
  }
  PlaceLabels(sceneToView);
  m_dDrawnLabelsTime = t;
  device->DrawLabels(m_labels);
  return true;
}

void CD3DFsm::PlaceLabels(const CMatrix4& sceneToView) {
  // Labels facing the viewer, drawn over the network so that no tube or
  // station in front hides them: each beside what it names (a transition's
  // tube, a node's sphere), inside the window, off the overlay texts, the
  // stations and the labels placed before it.  Where there is no such
  // place at the readable size, a smaller size is tried, down to the least
  // that reads; after that the label may lie over other labels, never over
  // a station.
  std::vector<GfxLabel>& labels = m_labels;
  labels.clear();
  const int32_t W = m_pContext->m_nWindowWidth, H = m_pContext->m_nWindowHeight;
  const double pixelsPerUnit = PixelsPerUnit();
  if (W <= 0 || H <= 0 || pixelsPerUnit <= 0) return;
  CLabelLayout& layout = m_labelLayout;
  layout.Begin(W, H);
  GfxRect overlays[3];
  const int overlayCount = m_pContext->OverlayRects(overlays);
  for (int i = 0; i < overlayCount; ++i) layout.AddObstacle(overlays[i]);
  // A scene point in the view, and its window point `lift` nearer.
  const auto inView = [&](const float* p, double v[3]) {
    for (int k = 0; k < 3; ++k)
      v[k] = p[0] * double(sceneToView.At(0, k)) + p[1] * double(sceneToView.At(1, k)) +
             p[2] * double(sceneToView.At(2, k)) + sceneToView.At(3, k);
  };
  const auto onScreen = [&](const double v[3], double lift, ScreenPoint& at) {
    const double z = v[2] - lift;
    if (z <= 1e-3) return false;
    at = {W / 2.0 + v[0] / z * pixelsPerUnit, H / 2.0 - v[1] / z * pixelsPerUnit};
    return true;
  };
  // The stations' spheres (their silhouettes, a little wider).
  std::vector<ScreenDisc>& discs = m_nodeDiscs;
  discs.assign(m_ppNodes.size(), ScreenDisc{0, 0, -1});
  for (size_t n = 0; n < m_ppNodes.size(); ++n) {
    const CD3DNode& node = *m_ppNodes[n];
    if (!node.m_hExecBuffer || node.m_fBoundRadius < 0) continue;
    const float* p = node.m_afShape;
    const float* c = node.m_afBoundCentre;
    const float centre[3] = {p[0] + c[0], p[1] + c[1], p[2] + c[2]};
    double v[3];
    inView(centre, v);
    const double r = node.m_fBoundRadius;
    ScreenPoint at;
    if (v[2] <= r || !onScreen(v, 0, at)) continue;
    const double d2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double slant = std::sqrt(d2) / v[2];  // off the axis a sphere looks wider
    discs[n] = {at.x, at.y, pixelsPerUnit * r * slant / std::sqrt(std::max(1e-6, v[2] * v[2] - r * r)) + 0.5};
    layout.AddDisc(discs[n]);
  }
  // What each label names, with the points it keeps near.
  std::vector<ScreenPoint>& near = m_labelNear;
  std::vector<LabelRequest>& requests = m_labelRequests;
  near.clear();
  requests.clear();
  const auto request = [&](int32_t kind, int32_t index, const float* point, double lift, double reachBeyond,
                           size_t nearBegin) {
    double v[3];
    inView(point, v);
    LabelRequest r;
    r.kind = kind;
    r.index = index;
    r.depth = v[2] - lift;
    r.reachBeyond = reachBeyond;
    r.nearBegin = nearBegin;
    r.nearEnd = near.size();
    if (onScreen(v, lift, r.at)) requests.push_back(r);
  };
  for (size_t i = 0; i < m_ppTransitions.size(); ++i) {
    const CD3DTransition& t = *m_ppTransitions[i];
    if (!t.m_hExecBuffer || t.m_nLabelKind != LABEL_TRANSITION || t.m_strLabel.empty()) continue;
    // Points of its tube as drawn, a few dozen along the mesh.
    const size_t begin = near.size();
    const auto& vertices = t.m_mesh.m_vertices;
    const size_t stride = std::max<size_t>(1, vertices.size() / 48);
    for (size_t k = 0; k < vertices.size(); k += stride) {
      const float p[3] = {vertices[k].x, vertices[k].y, vertices[k].z};
      double v[3];
      inView(p, v);
      ScreenPoint s;
      if (onScreen(v, 0, s)) near.push_back(s);
    }
    request(1, static_cast<int32_t>(i), t.m_afBoundCentre, kTransitionLabelLift, 0, begin);
  }
  if (m_bFacingNodeLabels)
    for (size_t n = 0; n < m_ppNodes.size(); ++n) {
      const CD3DNode& node = *m_ppNodes[n];
      if (!node.m_hExecBuffer || node.m_strLabel.empty() || discs[n].r < 0) continue;
      // Beside its sphere: within a label's height of the rim.
      near.push_back({discs[n].x, discs[n].y});
      request(0, static_cast<int32_t>(n), node.m_afShape, 0, discs[n].r, near.size() - 1);
    }
  const auto text = [&](const LabelRequest& r, int32_t points) {
    if (r.kind == 1) {
      const CD3DTransition& t = *m_ppTransitions[static_cast<size_t>(r.index)];
      return m_pContext->FindTransitionLabel(t.m_strLabel, t.m_nState, points);
    }
    const CD3DNode& node = *m_ppNodes[static_cast<size_t>(r.index)];
    return m_pContext->FindTransitionLabel(node.m_strLabel, FacingNodeLabelFlags(node.m_nLabelKind), points);
  };
  // The same inputs as the last layout's (a still view, or one whose
  // spheres only spin): its places stand.
  LabelLayoutInput& input = m_labelInput;
  input.context = m_pContext;
  input.labelImages = m_pContext->m_nTransitionLabelSet;
  input.width = W;
  input.height = H;
  input.overlays.assign(overlays, overlays + overlayCount);
  input.nodeLabelObstacles = m_nodeLabelObstacles;
  input.discs = discs;
  input.near = near;
  input.items.resize(requests.size());
  for (size_t k = 0; k < requests.size(); ++k) {
    const LabelRequest& r = requests[k];
    LabelLayoutItem& item = input.items[k];
    item.kind = r.kind;
    item.index = r.index;
    item.at = r.at;
    item.depth = r.depth;
    item.reachBeyond = r.reachBeyond;
    item.nearBegin = r.nearBegin;
    item.nearEnd = r.nearEnd;
    if (r.kind == 1) {
      const CD3DTransition& t = *m_ppTransitions[static_cast<size_t>(r.index)];
      item.text = t.m_strLabel;
      item.flags = t.m_nState;
    } else {
      const CD3DNode& node = *m_ppNodes[static_cast<size_t>(r.index)];
      item.text = node.m_strLabel;
      item.flags = FacingNodeLabelFlags(node.m_nLabelKind);
    }
  }
  input.nodeLabelPoints = m_nNodeLabelPoints;
  input.nodeLabelOrder = m_nodeLabelOrder;
  const bool same = m_bLabelLayoutWas && input == m_labelInputWas;
  // Turned on a little since the last layout, with nothing edited: its
  // places follow what they name while they stay as clear as they were.
  const bool followed = !same && m_nNodeLabelPoints == 0 && m_bLabelLayoutWas &&
                        m_nKeptLabelFrames < kKeptLabelFrames && !m_pContext->m_bChangedSinceFrame &&
                        !(input == m_labelInputFrame) && KeepLabelsFollowing(requests, input);
  m_bLabelsKept = followed;
  m_nKeptLabelFrames = followed ? m_nKeptLabelFrames + 1 : 0;
  if (same || followed) {
    if (same) requests = m_labelLayoutWas;
  } else if (m_nNodeLabelPoints > 0) {
    // Each label centred on its node, in the nodes' order (or only those
    // of m_nodeLabelOrder, in its order); one that would cover a label
    // placed before it, leave the window or lie under an overlay text or
    // another obstacle is left out.
    if (!m_nodeLabelOrder.empty()) {
      const size_t none = m_nodeLabelOrder.size();
      std::vector<size_t> rank(m_ppNodes.size(), none);
      for (size_t k = 0; k < m_nodeLabelOrder.size(); ++k)
        if (m_nodeLabelOrder[k] >= 0 && static_cast<size_t>(m_nodeLabelOrder[k]) < rank.size())
          rank[static_cast<size_t>(m_nodeLabelOrder[k])] = std::min(rank[static_cast<size_t>(m_nodeLabelOrder[k])], k);
      const auto rankOf = [&](const LabelRequest& r) { return r.kind == 0 ? rank[static_cast<size_t>(r.index)] : none; };
      requests.erase(std::remove_if(requests.begin(), requests.end(),
                                    [&](const LabelRequest& r) { return r.kind == 0 && rankOf(r) == none; }),
                     requests.end());
      std::stable_sort(requests.begin(), requests.end(),
                       [&](const LabelRequest& a, const LabelRequest& b) { return rankOf(a) < rankOf(b); });
    }
    std::vector<GfxRect> placed(m_nodeLabelObstacles);
    for (LabelRequest& r : requests) {
      r.placed = false;
      r.texture = 0;
      const CD3DAppContext::TransitionLabel* l = text(r, m_nNodeLabelPoints);
      if (!l) continue;
      const int32_t left = static_cast<int32_t>(std::lround(r.at.x - l->width / 2.0));
      const int32_t top = static_cast<int32_t>(std::lround(r.at.y - l->height / 2.0));
      const GfxRect rect{left, top, left + l->width, top + l->height};
      bool free = rect.left >= 0 && rect.top >= 0 && rect.right <= W && rect.bottom <= H;
      for (int i = 0; i < overlayCount && free; ++i) free = !label_placement::Overlap(rect, overlays[i]);
      for (size_t i = 0; i < placed.size() && free; ++i) free = !label_placement::Overlap(rect, placed[i]);
      if (!free) continue;
      placed.push_back(rect);
      r.texture = l->texture;
      r.width = l->width;
      r.height = l->height;
      r.rect = rect;
      r.placed = true;
    }
  } else {
    // All at the readable size where they have room; else all again from
    // the next size down (each label going smaller where it must), and so
    // on; at the least size once more with those that found no room placed
    // first.  Those still without room may lie over other labels, and where
    // even that has no place, stand where they belong.
    const size_t sizes = std::size(kFacingLabelPoints);
    for (size_t pass = 0; pass <= sizes; ++pass) {
      const size_t first = std::min(pass, sizes - 1);
      if (pass == sizes)
        std::stable_partition(requests.begin(), requests.end(), [](const LabelRequest& r) { return !r.placed; });
      layout.ForgetLabels();
      bool all = true;
      for (LabelRequest& r : requests) {
        r.placed = false;
        r.texture = 0;
        for (size_t k = first; k < sizes && !r.placed; ++k) {
          const CD3DAppContext::TransitionLabel* l = text(r, kFacingLabelPoints[k]);
          if (!l) break;
          r.texture = l->texture;
          r.width = l->width;
          r.height = l->height;
          r.placed = layout.Place(l->width, l->height, r.at, near.data() + r.nearBegin, r.nearEnd - r.nearBegin,
                                  r.reachBeyond + l->height, true, r.rect);
        }
        all = all && r.placed;
      }
      if (all) break;
    }
    for (LabelRequest& r : requests) {
      if (r.placed || !r.texture) continue;
      const int32_t w = r.width, h = r.height;
      // Where its tube lies hidden among stations there is no place beside
      // it: a little farther off, first apart from the other labels, then
      // over them; never over a station.
      bool found = false;
      for (const bool apart : {true, false})
        for (int32_t reach = apart ? 2 : 1; reach <= kFarthestLabelReach && !found; ++reach)
          found = layout.Place(w, h, r.at, near.data() + r.nearBegin, r.nearEnd - r.nearBegin,
                               r.reachBeyond + reach * h, apart, r.rect);
      if (!found) {
        const int32_t left = std::clamp<int32_t>(static_cast<int32_t>(std::lround(r.at.x - w / 2.0)), 0,
                                                 std::max(0, W - w));
        const int32_t top = std::clamp<int32_t>(static_cast<int32_t>(std::lround(r.at.y - h / 2.0)), 0,
                                                std::max(0, H - h));
        r.rect = {left, top, left + w, top + h};
      }
    }
  }
  if (!same && !followed) {
    m_labelInputWas = input;
    m_labelLayoutWas = requests;
    m_bLabelLayoutWas = true;
    LabelPlacesClear(m_labelInputWas, m_labelLayoutWas, m_labelClearWas, m_labelApartWas);
  }
  // Kept for the next frame's look; the next frame fills m_labelInput anew.
  std::swap(m_labelInputFrame, input);
  // In the order the device draws labels over the scene: the farthest
  // first.
  std::stable_sort(requests.begin(), requests.end(),
                   [](const LabelRequest& a, const LabelRequest& b) { return a.depth > b.depth; });
  for (const LabelRequest& r : requests) {
    if (!r.texture) continue;
    const bool transition = r.kind == 1;
    const float* point = transition ? m_ppTransitions[static_cast<size_t>(r.index)]->m_afBoundCentre
                                    : m_ppNodes[static_cast<size_t>(r.index)]->m_afShape;
    // The label's point moved to the rectangle's centre, so that the
    // device covers exactly the rectangle's pixels: pixels to scene units at
    // its depth (up is the scene's y, which the turn keeps; across is the
    // view's x axis in the scene).
    const double unitsPerPixel = r.depth / pixelsPerUnit;
    const double dx = (r.rect.left + r.rect.right) / 2.0 - r.at.x, dy = (r.rect.top + r.rect.bottom) / 2.0 - r.at.y;
    GfxLabel g{r.texture, {point[0], point[1], point[2]}, r.width, r.height,
               transition ? kTransitionLabelLift : 0.0f, true};
    g.point[1] -= static_cast<float>(dy * unitsPerPixel);
    for (int k = 0; k < 3; ++k) g.point[k] += static_cast<float>(dx * unitsPerPixel * sceneToView.At(k, 0));
    labels.push_back(g);
    m_drawnLabels.push_back({r.rect, r.kind, r.index});
  }
}

void CD3DFsm::LabelPlacesClear(const LabelLayoutInput& in, const std::vector<LabelRequest>& requests,
                               std::vector<uint8_t>& clear, std::vector<uint8_t>& apart, int32_t slack) {
  clear.assign(requests.size(), 1);
  apart.assign(requests.size(), 1);
  for (size_t k = 0; k < requests.size(); ++k) {
    const GfxRect& c = requests[k].rect;
    bool ok = c.left >= 0 && c.top >= 0 && c.right <= in.width && c.bottom <= in.height;
    for (size_t i = 0; i < in.overlays.size() && ok; ++i) ok = !label_placement::Overlap(c, in.overlays[i]);
    for (size_t i = 0; i < in.discs.size() && ok; ++i) {
      const ScreenDisc& d = in.discs[i];
      if (d.r >= 0) ok = !label_placement::NearerThan(c, d.x, d.y, d.r + 1 - slack);
    }
    clear[k] = ok;
    if (!requests[k].texture) continue;
    for (size_t j = k + 1; j < requests.size(); ++j)
      if (requests[j].texture && label_placement::Overlap(c, requests[j].rect)) apart[k] = apart[j] = 0;
  }
}

bool CD3DFsm::KeepLabelsFollowing(std::vector<LabelRequest>& requests, const LabelLayoutInput& input) const {
  const LabelLayoutInput& was = m_labelInputWas;
  // The same labels of the same things, at the same sizes and texts, in
  // the same window: only where they stand has moved.
  if (input.context != was.context || input.labelImages != was.labelImages || input.width != was.width ||
      input.height != was.height || input.overlays != was.overlays ||
      input.nodeLabelObstacles != was.nodeLabelObstacles || input.discs.size() != was.discs.size() ||
      input.near.size() != was.near.size() || input.items.size() != was.items.size() ||
      input.nodeLabelPoints != was.nodeLabelPoints || input.nodeLabelOrder != was.nodeLabelOrder ||
      m_labelLayoutWas.size() != requests.size())
    return false;
  const auto drift = [](double dx, double dy) { return std::max(std::fabs(dx), std::fabs(dy)); };
  for (size_t k = 0; k < input.items.size(); ++k) {
    const LabelLayoutItem& a = input.items[k];
    const LabelLayoutItem& b = was.items[k];
    if (a.kind != b.kind || a.index != b.index || a.text != b.text || a.flags != b.flags ||
        a.nearBegin != b.nearBegin || a.nearEnd != b.nearEnd || !(drift(a.at.x - b.at.x, a.at.y - b.at.y) <= kKeptLabelDrift))
      return false;
  }
  for (size_t i = 0; i < input.discs.size(); ++i) {
    const ScreenDisc& a = input.discs[i];
    const ScreenDisc& b = was.discs[i];
    if ((a.r < 0) != (b.r < 0) || !(drift(a.x - b.x, a.y - b.y) <= kKeptLabelDrift) || !(std::fabs(a.r - b.r) <= 1.0))
      return false;
  }
  // Where each thing's label belongs now.
  std::vector<const LabelRequest*> nodes(m_ppNodes.size(), nullptr), transitions(m_ppTransitions.size(), nullptr);
  for (const LabelRequest& r : requests) {
    auto& of = r.kind == 1 ? transitions : nodes;
    if (r.index < 0 || static_cast<size_t>(r.index) >= of.size()) return false;
    of[static_cast<size_t>(r.index)] = &r;
  }
  std::vector<LabelRequest> kept = m_labelLayoutWas;
  for (LabelRequest& k : kept) {
    const auto& of = k.kind == 1 ? transitions : nodes;
    if (k.index < 0 || static_cast<size_t>(k.index) >= of.size() || !of[static_cast<size_t>(k.index)]) return false;
    const LabelRequest& now = *of[static_cast<size_t>(k.index)];
    const int32_t dx = static_cast<int32_t>(std::lround(now.at.x - k.at.x));
    const int32_t dy = static_cast<int32_t>(std::lround(now.at.y - k.at.y));
    k.at = now.at;
    k.depth = now.depth;
    k.reachBeyond = now.reachBeyond;
    k.nearBegin = now.nearBegin;
    k.nearEnd = now.nearEnd;
    k.rect = {k.rect.left + dx, k.rect.top + dy, k.rect.right + dx, k.rect.bottom + dy};
  }
  std::vector<uint8_t> clear, apart;
  LabelPlacesClear(input, kept, clear, apart, 1);
  for (size_t k = 0; k < kept.size(); ++k)
    if ((m_labelClearWas[k] && !clear[k]) || (m_labelApartWas[k] && !apart[k])) return false;
  requests = std::move(kept);
  return true;
}

// ---- lost device ----

bool CD3DFsm::RestoreLostOverlays() {
  if (!m_pContext || !m_pContext->DeviceObjectsLost()) return true;
  if (!RestoreLostSurfaces()) return false;
  m_pContext->CreateOverlays();
  return m_pContext->DrawFrameRateText(m_pContext->m_fFramesPerSecond, m_pContext->m_nTrianglesPerSecond) &&
         m_pContext->DrawInfoText() && m_pContext->DrawNoticeText();
}

bool CD3DFsm::RestoreLostSurfaces() {
  if (!m_pContext || !m_pContext->DeviceObjectsLost()) return true;
  return RebuildDeviceObjects();
}

bool CD3DFsm::RebuildDeviceObjects() {
  CD3DAppContext* c = m_pContext;
  IRenderDevice* device = c ? c->Device() : nullptr;
  if (!device) return false;
  CD3DEditLock lock(c);
  c->SetDeviceObjectsLost(false);
  // A new GL context starts from the default state.
  device->SetViewport(c->m_nWindowWidth, c->m_nWindowHeight);
  c->SetRenderState();
  // Everything old goes first, so that no new handle is released by an
  // object that still held its old number.
  for (auto& node : m_ppNodes) c->ReleaseObjectResources(*node);
  for (auto& transition : m_ppTransitions) c->ReleaseObjectResources(*transition);
  c->ReleaseLabelTextures();
  bool ok = true;
  for (auto& entry : c->m_labelTextures) {
    if (entry->m_strPath.empty() || !c->m_ThisDriver.bDoesTextures) continue;
    GfxImage image;
    if (!c->LoadLabelBitmap(entry->m_strPath, image)) {
      ok = false;
      continue;
    }
    PaintLabelImage(image, CurrentAppModes(), entry->m_strLabel, entry->m_nFlags, entry->m_nKind);
    entry->m_pTexture = CreateLabelDeviceTexture(*device, *entry, image);
    if (!entry->m_pTexture) {
      c->RecordFailure("Restoring of a lost surface failed.\n%s");
      ok = false;
    }
  }
  const int i = FindLabelTexture(c->m_labelTextures, m_background.m_strName, 0, LABEL_BACKGROUND);
  if (i >= 0) {
    m_background.m_hTexture = c->m_labelTextures[static_cast<size_t>(i)]->m_pTexture;
    ApplyBackground();
  }
  for (auto& node : m_ppNodes) ok = RemakeObject(*node) && ok;
  for (auto& transition : m_ppTransitions) ok = RemakeObject(*transition) && ok;
  return ok;
}

// ---- picking ----

namespace {

struct PickView {
  CMatrix4 sceneToClip;  // rotation x view x projection
  CMatrix4 sceneToView;  // rotation x view
  int32_t width = 0, height = 0;
  double px = 0, py = 0;  // the point (pixel centre)
  double pixels = 0;      // pixels per scene unit at unit depth
};

// The frame's mappings at time t for a pick at pixel (x, y); false while
// an edit holds the scene or without a window.
bool MakePickView(const CD3DFsm& scene, int32_t x, int32_t y, double t, PickView& v) {
  const CD3DAppContext* context = scene.m_pContext;
  if (!context || context->GetEditCount() > 0) return false;
  v.width = context->m_nWindowWidth;
  v.height = context->m_nWindowHeight;
  if (v.width <= 0 || v.height <= 0) return false;
  v.px = x + 0.5;
  v.py = y + 0.5;
  v.sceneToView = Multiply(scene.RotationMatrix(scene.SceneAngle(t)), scene.m_matView);
  v.sceneToClip = Multiply(v.sceneToView, scene.m_matProjection);
  v.pixels = scene.PixelsPerUnit();
  return true;
}

// The object's triangles as drawn with `objectMatrix`; true when one
// covers the point, with `depth` the nearest depth (0 near .. 1 far) of the
// covering triangles there.
bool Covers(const CD3DObject& object, const CMatrix4& objectMatrix, const PickView& v,
            std::vector<double>& scratch, double& depth) {
  if (object.m_mesh.m_triangles.empty()) return false;
  const double halfW = v.width / 2.0, halfH = v.height / 2.0;
  if (object.m_fBoundRadius >= 0) {
    // Quick refusal by the bounding sphere's screen square.
    CVector4 c(object.m_afBoundCentre[0], object.m_afBoundCentre[1], object.m_afBoundCentre[2], 1), q;
    TransformVector4(q, c, Multiply(objectMatrix, v.sceneToView));
    const double r = object.m_fBoundRadius;
    if (q.z + r < 1.0) return false;  // wholly before the near plane
    if (q.z - r > 1.0) {
      const double sx = halfW + q.x / q.z * v.pixels, sy = halfH - q.y / q.z * v.pixels;
      const double reach =
          v.pixels * r * (q.z + std::max(std::fabs(q.x), std::fabs(q.y))) / ((q.z - r) * q.z) + 1.0;
      if (std::fabs(v.px - sx) > reach || std::fabs(v.py - sy) > reach) return false;
    }
  }
  const CMatrix4 m = Multiply(objectMatrix, v.sceneToClip);
  const auto& verts = object.m_mesh.m_vertices;
  scratch.resize(verts.size() * 4);
  for (size_t i = 0; i < verts.size(); ++i) {
    const D3DVertex& p = verts[i];
    const double x = p.x * double(m.At(0, 0)) + p.y * double(m.At(1, 0)) + p.z * double(m.At(2, 0)) + m.At(3, 0);
    const double y = p.x * double(m.At(0, 1)) + p.y * double(m.At(1, 1)) + p.z * double(m.At(2, 1)) + m.At(3, 1);
    const double z = p.x * double(m.At(0, 2)) + p.y * double(m.At(1, 2)) + p.z * double(m.At(2, 2)) + m.At(3, 2);
    const double w = p.x * double(m.At(0, 3)) + p.y * double(m.At(1, 3)) + p.z * double(m.At(2, 3)) + m.At(3, 3);
    if (w <= 0 || z < 0) {
      scratch[4 * i + 2] = -1;  // behind the near plane: not drawn
      continue;
    }
    scratch[4 * i] = halfW + x / w * halfH;
    scratch[4 * i + 1] = halfH - y / w * halfH;
    scratch[4 * i + 2] = 1;
    scratch[4 * i + 3] = z / w;  // linear across the screen
  }
  bool covered = false;
  for (const D3DTriangle& t : object.m_mesh.m_triangles) {
    const size_t a = t.v1, b = t.v2, c = t.v3;
    if (a >= verts.size() || b >= verts.size() || c >= verts.size()) continue;
    if (scratch[4 * a + 2] < 0 || scratch[4 * b + 2] < 0 || scratch[4 * c + 2] < 0) continue;
    const double ax = scratch[4 * a], ay = scratch[4 * a + 1], bx = scratch[4 * b], by = scratch[4 * b + 1],
                 cx = scratch[4 * c], cy = scratch[4 * c + 1];
    const double d1 = (bx - ax) * (v.py - ay) - (by - ay) * (v.px - ax);
    const double d2 = (cx - bx) * (v.py - by) - (cy - by) * (v.px - bx);
    const double d3 = (ax - cx) * (v.py - cy) - (ay - cy) * (v.px - cx);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
    if (negative && positive) continue;
    // The depth at the point: each corner weighed by the area facing it.
    const double za = scratch[4 * a + 3], zb = scratch[4 * b + 3], zc = scratch[4 * c + 3];
    const double area = d1 + d2 + d3;
    const double at = area != 0 ? (d2 * za + d3 * zb + d1 * zc) / area : std::min({za, zb, zc});
    if (!covered || at < depth) depth = at;
    covered = true;
  }
  return covered;
}

// Of the objects covering a point, the one drawn in front: the nearest, and
// of those equally near the lowest index.
struct NearestHit {
  void Offer(int32_t index, double depth) {
    if (hit < 0 || depth < nearest - kSameDepth) {
      hit = index;
      nearest = depth;
    }
  }
  static constexpr double kSameDepth = 1e-7;
  int32_t hit = -1;
  double nearest = 0;
};

bool Contains(const GfxRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The nearest node (kind 0) or transition (kind 1) whose mesh covers the
// point; -1 for none.
int32_t NearestMesh(CD3DFsm& scene, int32_t kind, int32_t x, int32_t y, double t) {
  PickView v;
  if (!MakePickView(scene, x, y, t, v)) return -1;
  scene.m_pContext->LockForRender();
  std::vector<double> scratch;
  NearestHit pick;
  if (kind == 0) {
    const double spin = t * scene.m_fNodeSpin;
    for (int32_t i = 0; i < scene.GetNodeCount(); ++i) {
      const CD3DNode& n = *scene.m_ppNodes[static_cast<size_t>(i)];
      double depth = 0;
      if (Covers(n, scene.ObjectMatrix(n.m_afShape[0], n.m_afShape[1], n.m_afShape[2], spin), v, scratch, depth))
        pick.Offer(i, depth);
    }
  } else {
    for (int32_t i = 0; i < scene.GetTransitionCount(); ++i) {
      const CD3DTransition& tr = *scene.m_ppTransitions[static_cast<size_t>(i)];
      double depth = 0;
      if (Covers(tr, tr.m_matObject, v, scratch, depth)) pick.Offer(i, depth);
    }
  }
  scene.m_pContext->UnlockForRender();
  return pick.hit;
}

}  // namespace

const CD3DFsm::DrawnLabel* CD3DFsm::LabelOnTop(int32_t x, int32_t y, double t) const {
  if (t != m_dDrawnLabelsTime) return nullptr;  // labels of another picture
  for (size_t i = m_drawnLabels.size(); i-- > 0;) {
    const DrawnLabel& l = m_drawnLabels[i];
    if (!Contains(l.rect, x, y)) continue;
    // An owner gone since the frame (an edit) is not picked through it.
    const CD3DObject* owner = l.kind == 0 ? static_cast<const CD3DObject*>(GetNode(l.index))
                                          : static_cast<const CD3DObject*>(GetTransition(l.index));
    if (!owner || !owner->m_hExecBuffer) continue;
    return &l;
  }
  return nullptr;
}

int32_t CD3DFsm::PickNode(int32_t x, int32_t y) { return PickNodeAt(x, y, PictureTime()); }
int32_t CD3DFsm::PickTransition(int32_t x, int32_t y) { return PickTransitionAt(x, y, PictureTime()); }

int32_t CD3DFsm::PickNodeMeshAt(int32_t x, int32_t y, double t) { return NearestMesh(*this, 0, x, y, t); }
int32_t CD3DFsm::PickTransitionMeshAt(int32_t x, int32_t y, double t) { return NearestMesh(*this, 1, x, y, t); }

int32_t CD3DFsm::PickNodeAt(int32_t x, int32_t y, double t) { return PickOfKindAt(0, x, y, t); }
int32_t CD3DFsm::PickTransitionAt(int32_t x, int32_t y, double t) { return PickOfKindAt(1, x, y, t); }

int32_t CD3DFsm::PickOfKindAt(int32_t kind, int32_t x, int32_t y, double t) {
  if (!m_pContext || m_pContext->GetEditCount() > 0) return -1;
  // Labels are drawn over the whole scene: one at the point hides every
  // mesh there.
  if (const DrawnLabel* label = LabelOnTop(x, y, t)) return label->kind == kind ? label->index : -1;
  return NearestMesh(*this, kind, x, y, t);
}

// ---- mappings ----

bool CD3DFsm::ScreenToWorld(int32_t x, int32_t y, float depth, CVector4& point) {
  return ScreenToWorldAt(PictureTime(), x, y, depth, point);
}

bool CD3DFsm::WorldToScreen(const CVector4& point, int32_t& x, int32_t& y, float& depth) {
  return WorldToScreenAt(PictureTime(), point, x, y, depth);
}

bool CD3DFsm::ScreenToWorldAt(double t, int32_t x, int32_t y, float depth, CVector4& point) {
  if (!m_pContext || m_pContext->m_nWindowHeight <= 0) return false;
  const int32_t W = m_pContext->m_nWindowWidth, H = m_pContext->m_nWindowHeight;
  const CMatrix4 R = RotationMatrix(SceneAngle(t));
  CVector4 origin(0, 0, 0, 1);
  if (!Through(origin, R) || !Through(origin, m_matView) || !Through(origin, m_matProjection)) return false;
  CMatrix4 Pi, Vi, Ri;
  if (!m_matProjection.Invert(Pi) || !m_matView.Invert(Vi) || !R.Invert(Ri)) return false;
  CVector4 p(static_cast<float>(2.0 * (x - W / 2) / H), static_cast<float>(-2.0 * (y - H / 2) / H),
             origin.z + depth, 1);
  if (!Through(p, Pi) || !Through(p, Vi) || !Through(p, Ri)) return false;
  point = p;
  return true;
}

bool CD3DFsm::WorldToScreenAt(double t, const CVector4& point, int32_t& x, int32_t& y, float& depth) {
  if (!m_pContext || m_pContext->m_nWindowHeight <= 0) return false;
  const int32_t W = m_pContext->m_nWindowWidth, H = m_pContext->m_nWindowHeight;
  const CMatrix4 R = RotationMatrix(SceneAngle(t));
  CVector4 origin(0, 0, 0, 1);
  if (!Through(origin, R) || !Through(origin, m_matView) || !Through(origin, m_matProjection)) return false;
  CVector4 p(point.x, point.y, point.z, 1);
  if (!Through(p, R) || !Through(p, m_matView) || !Through(p, m_matProjection)) return false;
  x = static_cast<int32_t>(std::trunc(double(p.x) * H / 2)) + W / 2;
  y = static_cast<int32_t>(std::trunc(-double(p.y) * H / 2)) + H / 2;
  depth = p.z - origin.z;
  return true;
}
