// Drawing batches on the GL device: what was sent to the context,
// transforms and lights, materials, and the merged groups of batches.
#include "platform/gfx/ui/GLRenderDevice.h"

#include "platform/gfx/ResultCodes.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <algorithm>
#include <cmath>

#include "platform/gfx/ui/GLDeviceParts.h"

using namespace gldevice;

// Turns batches into fixed-function GL draws and sends only the state that differs from what
// m_sent remembers. ExecuteBatch draws one batch: its matrices, its level, then DrawAlone.
// ExecuteBatches instead gathers batches into m_groups by colours and texture name, and DrawGroups
// draws and empties them. ForgetSent switches off what the remembered state had enabled and clears
// m_sent, so the next draw sends everything again. It issues GL calls itself, so the context has
// to be current.
void CGLRenderDevice::ForgetSent() {
  if (m_sent.arrays) {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  if (m_sent.texture) glDisable(GL_TEXTURE_2D);
  SetTextureMatrix(-1, 0);
  m_sent = Sent();
}

// Row vectors multiply from the left, so the order is object, then world, then view. A handle that
// finds no matrix counts as identity, so a batch without a matrix of its own is placed by world
// and view alone.
void CGLRenderDevice::BatchTransforms(const Batch& batch, Mat& objectToView, Mat& projection) {
  const Mat* world = Find(m_matrices, m_transforms[kWorld]);
  const Mat* view = Find(m_matrices, m_transforms[kView]);
  const Mat* proj = Find(m_matrices, m_transforms[kProjection]);
  const Mat* object = Find(m_matrices, batch.matrix);
  objectToView = object ? *object : Identity();
  if (world) objectToView = Multiply(objectToView, *world);
  if (view) objectToView = Multiply(objectToView, *view);
  projection = proj ? *proj : Identity();
}

// The order matters: SendLights overwrites the modelview matrix, so the batch's own matrix is
// loaded last. GL_MODELVIEW is the matrix mode on entry and is restored after the projection is
// loaded.
void CGLRenderDevice::LoadTransforms(const Mat& objectToView, const Mat& projection) {
  const Mat* view = Find(m_matrices, m_transforms[kView]);

  // The flip ends the modelview matrix and begins the GL projection, so the two cancel in clip
  // space; only lighting sees the flipped eye space.
  const Mat s = FlipZ();
  const Mat glProjection = GLProjection(projection, m_nWidth, m_nHeight);
  if (!m_sent.valid || glProjection != m_sent.projection) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glProjection.data());
    glMatrixMode(GL_MODELVIEW);
    m_sent.projection = glProjection;
  }
  const Mat viewS = Multiply(view ? *view : Identity(), s);
  // GL keeps lights in eye space, so a changed view makes them stale even when the lights
  // themselves are unchanged.
  auto sameLights = [&] {
    if (m_sent.lightView != viewS || m_sent.ambient != m_nAmbient || m_sent.lights.size() != m_lights.size())
      return false;
    for (size_t i = 0; i < m_lights.size(); ++i) {
      const Light &a = m_lights[i], &b = m_sent.lights[i];
      if (a.used != b.used || a.added != b.added || !SameLight(a.light, b.light)) return false;
    }
    return true;
  };
  if (!m_sent.valid || !sameLights()) {
    SendLights(viewS);
    m_sent.lightView = viewS;
    m_sent.lights = m_lights;
    m_sent.ambient = m_nAmbient;
  }
  // Loaded on every call: the matrix differs from batch to batch, and SendLights may have left the
  // view there.
  glLoadMatrixf(Multiply(objectToView, s).data());
}

void CGLRenderDevice::SendLights(const Mat& viewS) {
  // Lights in world directions under the view.
  glLoadMatrixf(viewS.data());
  int used = 0;
  for (const Light& l : m_lights) {
    // Used lights are packed into consecutive GL lights: slots 0, 2 and 5 become GL_LIGHT0 to
    // GL_LIGHT2. After eight, further lights are ignored.
    if (!l.used || !l.added || used >= 8) continue;
    const GLenum id = GL_LIGHT0 + used++;
    float colour[4];
    SetColour(colour, l.light.color);
    const float black[4] = {0, 0, 0, 1};
    // GL wants the direction towards the light, hence the minus signs; w = 0 makes it directional.
    // glLightfv transforms it by the modelview matrix current at the call, which is why the view
    // is loaded first.
    const float position[4] = {-l.light.direction[0], -l.light.direction[1], -l.light.direction[2], 0.0f};
    glLightfv(id, GL_POSITION, position);
    glLightfv(id, GL_DIFFUSE, colour);
    glLightfv(id, GL_SPECULAR, colour);
    // Ambient light comes only from the light model below, so it is not added once more for each
    // light.
    glLightfv(id, GL_AMBIENT, black);
    glEnable(id);
  }
  // Switches off lights that an earlier, longer list had enabled.
  for (int i = used; i < 8; ++i) glDisable(GL_LIGHT0 + i);
  // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0x804020 gives about 0.50, 0.25,
  // 0.13. The top byte is ignored.
  const float ambient[4] = {((m_nAmbient >> 16) & 0xFF) / 255.0f, ((m_nAmbient >> 8) & 0xFF) / 255.0f,
                            (m_nAmbient & 0xFF) / 255.0f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

void CGLRenderDevice::SendMaterial(const GfxMaterial& material) {
  GfxMaterial colours = material;
  // The texture is left out of the comparison, as ApplyTexture deals with it; batches that differ
  // only in texture skip the material calls.
  colours.texture = 0;
  if (m_sent.valid && colours == m_sent.material && m_state.specular == m_sent.specular) return;
  glEnable(GL_LIGHTING);
  float c[4];
  SetColour(c, material.ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
  SetColour(c, material.diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
  // Specular is turned off by sending black, so the switch is part of what m_sent compares.
  SetColour(c, m_state.specular ? material.specular : GfxColor{0, 0, 0, 1});
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
  SetColour(c, material.emissive);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c);
  // GL rejects a shininess outside 0 to 128 and would keep the previous one.
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material.power, 0.0f, 128.0f));
  m_sent.material = colours;
  m_sent.specular = m_state.specular;
}

// Counts across draws and calls: 3000 triangles and then 1500 make 4500, which passes 4096, so GL
// is flushed and the count restarts at 0.
void CGLRenderDevice::Flushed(size_t triangles) {
  m_nUnflushed += triangles;
  if (m_nUnflushed >= kFlushTriangles) {
    glFlush();
    m_nUnflushed = 0;
  }
}

bool CGLRenderDevice::ExecuteBatch(GfxHandle handle, GfxRect* extent) {
  Batch* batch = Find(m_batches, handle);
  if (!batch) {
    // 716 is 0x2CC, so the stored result is 0x887602CC.
    m_nResult = DeviceResult(716);
    return false;
  }
  if (!Current()) return false;
  Mat objectToView, projection;
  BatchTransforms(*batch, objectToView, projection);
  const Level* level = ChooseLevel(*batch, objectToView, projection);
  DrawAlone(*batch, *level->geometry, objectToView, projection, extent);
  m_widget.MarkDrawn();
  return CheckGL();
}

// Sends transforms, material and texture before the geometry. A batch whose material is not found
// is drawn with a default GfxMaterial.
void CGLRenderDevice::DrawAlone(const Batch& batch, Geometry& g, const Mat& objectToView, const Mat& projection,
                                GfxRect* extent) {
  LoadTransforms(objectToView, projection);
  GfxMaterial material;
  if (GfxMaterial* m = Find(m_materials, batch.material)) material = *m;
  SendMaterial(material);
  ApplyTexture(material.texture);
  const size_t sent = DrawGeometry(g, objectToView, projection);
  // Set only once lights, projection and material have all been sent; earlier, the comparisons
  // would trust values GL never received.
  m_sent.valid = true;
  // Counts the whole geometry, while m_nSentTriangles counts what was left after the front test.
  m_nTriangles += g.triangles;
  m_nSentTriangles += sent;
  Flushed(sent);
  GrowExtent(g, objectToView, projection, extent);
}

namespace {

// The normals' matrix of an affine object-to-view matrix (row vectors):
// the inverse transpose of its 3 x 3 part; false when it is not affine or
// has no inverse.
bool NormalMatrix(const Mat& m, float n[9]) {
  if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) return false;
  const double a[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
  double cofactor[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Cyclic indices give each cofactor its sign without a separate factor: for r = 0, c = 1 the
      // result is a[1][2] * a[2][0] - a[1][0] * a[2][2].
      const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      cofactor[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
    }
  const double det = a[0][0] * cofactor[0][0] + a[0][1] * cofactor[0][1] + a[0][2] * cofactor[0][2];
  // Written as a negated comparison so that a NaN determinant fails too.
  if (!(std::fabs(det) > 1e-30) || !std::isfinite(det)) return false;
  // Cofactors over the determinant are already the inverse transpose. A uniform scale by 2 has
  // cofactors of 4 and a determinant of 8, giving 0.5 on the diagonal.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) n[3 * r + c] = static_cast<float>(cofactor[r][c] / det);
  return true;
}

}  // namespace

// Merges only solid fill with merging switched on; otherwise the base class handles the list. An
// unknown handle ends the loop, but batches collected before it are still drawn and the call
// returns false.
bool CGLRenderDevice::ExecuteBatches(const std::vector<GfxHandle>& handles, GfxRect* extent) {
  if (!m_bMerge || m_state.fill != kFillSolid) return IRenderDevice::ExecuteBatches(handles, extent);
  if (handles.empty()) return true;
  if (!Current()) return false;
  // Batches of one material and texture are drawn together: their
  // vertices taken to view space here, their texture strips to the
  // atlas's rows, the triangles facing away left out.  One draw a group
  // instead of one a batch, whose fixed cost the software renderer pays
  // again for each.
  m_nGroups = 0;
  Mat projection = Identity();
  bool ok = true;
  size_t pending = 0;  // triangles in the groups since they were last drawn
  for (GfxHandle handle : handles) {
    Batch* batch = Find(m_batches, handle);
    if (!batch) {
      m_nResult = DeviceResult(716);
      ok = false;
      break;
    }
    Mat objectToView;
    BatchTransforms(*batch, objectToView, projection);
    const Level* level = ChooseLevel(*batch, objectToView, projection);
    Geometry& g = *level->geometry;
    float normals[9];
    // Merged vertices keep only x, y and z, so a matrix that changes w cannot be applied here.
    if (!NormalMatrix(objectToView, normals) || g.drawnVertices.empty()) {
      // Drawn by itself after what came before it.
      DrawGroups(projection);
      DrawAlone(*batch, g, objectToView, projection, extent);
      continue;
    }
    GfxMaterial material;
    if (GfxMaterial* m = Find(m_materials, batch->material)) material = *m;
    m_nTriangles += g.triangles;
    GrowExtent(g, objectToView, projection, extent);
    const GfxHandle texture = material.texture;
    const unsigned name = texture >= 1 && texture <= m_textures.size() ? m_textures[texture - 1] : 0;
    // Cleared so that the colours compare without the handle; the GL name is compared instead,
    // which lets different handles with one name share a group.
    material.texture = 0;
    // A strip of an atlas: v onto the strip's rows, as the texture matrix
    // would take it.
    float vScale = 1.0f, vOffset = 0.0f;
    if (name && m_textureStrips[texture - 1].atlas >= 0) {
      const Strip& strip = m_textureStrips[texture - 1];
      const float strips = static_cast<float>(m_atlases[static_cast<size_t>(strip.atlas)]->used.size());
      // Strip 3 of 8 has scale 0.125 and offset 0.375, so v = 0.5 becomes 0.4375.
      vScale = 1.0f / strips;
      vOffset = static_cast<float>(strip.strip) / strips;
    }
    size_t k = 0;
    while (k < m_nGroups && !(m_groups[k].name == name && m_groups[k].colours == material)) ++k;
    if (k == m_nGroups) {
      // Entries from m_nGroups on are leftovers of earlier slices; they are reused so that their
      // vectors keep their memory.
      if (m_groups.size() == k) m_groups.emplace_back();
      MergedGroup& fresh = m_groups[k];
      fresh.colours = material;
      fresh.texture = texture;
      fresh.name = name;
      fresh.vertices.clear();
      fresh.indices.clear();
      ++m_nGroups;
    }
    MergedGroup& group = m_groups[k];
    const bool front = m_bFrontTest && FrontTriangles(g, objectToView, projection, true);
    const std::vector<unsigned>& corners = front ? m_frontLong : g.cornerIndices;
    // Each vertex a kept triangle uses, once.
    if (m_slotStamp.size() < g.drawnVertices.size()) {
      m_slotStamp.resize(g.drawnVertices.size(), 0);
      m_slot.resize(g.drawnVertices.size(), 0);
    }
    // A slot is valid only if its stamp equals the current one, so nothing is cleared between
    // batches. When the counter wraps to 0, old stamps could match again; all are reset and
    // counting resumes at 1.
    if (++m_nStamp == 0) {
      std::fill(m_slotStamp.begin(), m_slotStamp.end(), 0);
      m_nStamp = 1;
    }
    const Mat& m = objectToView;
    for (unsigned index : corners) {
      if (m_slotStamp[index] != m_nStamp) {
        m_slotStamp[index] = m_nStamp;
        // Read before the vertex is appended, so it is the new vertex's index. With 100 vertices
        // in the group, corners 5, 7, 5 append two vertices and give indices 100, 101, 100.
        m_slot[index] = static_cast<unsigned>(group.vertices.size());
        const GfxVertex& v = g.drawnVertices[index];
        GfxVertex& o = group.vertices.emplace_back();
        o.x = v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12];
        o.y = v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13];
        o.z = v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14];
        o.nx = v.nx * normals[0] + v.ny * normals[3] + v.nz * normals[6];
        o.ny = v.nx * normals[1] + v.ny * normals[4] + v.nz * normals[7];
        o.nz = v.nx * normals[2] + v.ny * normals[5] + v.nz * normals[8];
        o.u = v.u;
        o.v = v.v * vScale + vOffset;
      }
      group.indices.push_back(m_slot[index]);
    }
    m_nSentTriangles += corners.size() / 3;
    // The groups are drawn every so many triangles: a group drawn whole
    // before the next would have its far batches shaded before the near
    // batches of a later group hide them.  In slices of the nearest-first
    // order, the depth test rejects most of what is hidden.
    pending += corners.size() / 3;
    // Checked after a whole batch, so a slice can exceed the limit: 5000 and then 4000 triangles
    // are drawn together as 9000.
    if (pending >= kMergeSlice) {
      DrawGroups(projection);
      pending = 0;
    }
  }
  DrawGroups(projection);
  m_widget.MarkDrawn();
  // CheckGL comes first so that it also runs when a handle was unknown.
  return CheckGL() && ok;
}

void CGLRenderDevice::DrawGroups(const Mat& projection) {
  if (m_nGroups == 0) return;
  // The vertices are in view space already.
  LoadTransforms(Identity(), projection);
  if (!m_sent.arrays) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    m_sent.arrays = true;
  }
  QOpenGLExtraFunctions* gl = m_widget.context()->extraFunctions();
  // With a buffer bound, GL would read the pointers below as offsets into it.
  gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  const GLsizei stride = sizeof(GfxVertex);
  for (size_t k = 0; k < m_nGroups; ++k) {
    MergedGroup& group = m_groups[k];
    // A group stays empty when all its triangles faced away; vertices[0] would not exist then.
    if (group.indices.empty()) continue;
    SendMaterial(group.colours);
    // The v values already lie on the strip's rows, hence false: the strip must not be applied a
    // second time.
    ApplyTexture(group.texture, false);
    m_sent.valid = true;
    glVertexPointer(3, GL_FLOAT, stride, &group.vertices[0].x);
    glNormalPointer(GL_FLOAT, stride, &group.vertices[0].nx);
    glTexCoordPointer(2, GL_FLOAT, stride, &group.vertices[0].u);
    const GLuint last = static_cast<GLuint>(group.vertices.size() - 1);
    // In parts, each handed to the renderer as it is sent.
    constexpr size_t kPart = 3 * kFlushTriangles;
    // A part is 12288 indices, a multiple of 3, so no triangle is split. 30000 indices go out as
    // 12288, 12288 and 5424.
    for (size_t at = 0; at < group.indices.size(); at += kPart) {
      const size_t count = std::min(kPart, group.indices.size() - at);
      gl->glDrawRangeElements(GL_TRIANGLES, 0, last, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                              group.indices.data() + at);
      Flushed(count / 3);
    }
  }
  m_nGroups = 0;
}
