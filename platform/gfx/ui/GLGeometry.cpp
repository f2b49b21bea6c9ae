// Geometry of the GL device: shared vertex and index buffers of batches,
// their making and release, and drawing one geometry.
#include "platform/gfx/ui/GLRenderDevice.h"

#include "platform/gfx/ResultCodes.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/ui/GLDeviceParts.h"

using namespace gldevice;

namespace {

// A hash of the bytes, eight at a time.
uint64_t Fnv(uint64_t h, const void* data, size_t bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  size_t i = 0;
  // Whole words go through memcpy because the data need not be aligned; 20 bytes are two words and
  // then four single bytes.
  for (; i + 8 <= bytes; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ull;
    // Multiplication carries changes only towards higher bits; the shift brings them back down to
    // the low ones.
    h ^= h >> 29;
  }
  for (; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

}  // namespace

// Returns the stored geometry when vertices, triangles and wrapU are all the same, and otherwise
// builds one and adds it to m_geometries. Null means an index out of range or a GL failure; in
// both cases the table is unchanged.
std::shared_ptr<CGLRenderDevice::Geometry> CGLRenderDevice::ShareGeometry(const std::vector<GfxVertex>& vertices,
                                                                          const std::vector<GfxTriangle>& triangles,
                                                                          bool wrapU) {
  const size_t n = vertices.size();
  for (const GfxTriangle& t : triangles)
    if (t.v1 >= n || t.v2 >= n || t.v3 >= n) {
      // Checked before anything is built, since the loops below index the vertices without
      // testing.
      m_nResult = kResultInvalidArg;
      return nullptr;
    }
  uint64_t key = Fnv(0xCBF29CE484222325ull, vertices.data(), n * sizeof(GfxVertex));
  key = Fnv(key, triangles.data(), triangles.size() * sizeof(GfxTriangle));
  key = Fnv(key, &wrapU, sizeof wrapU);
  const auto [first, last] = m_geometries.equal_range(key);
  for (auto it = first; it != last; ++it) {
    const Geometry& g = *it->second;
    // Different data can have the same key, so the sources are compared byte by byte. Values that
    // are equal but differ in bytes, such as 0.0 and -0.0, only cost a second geometry.
    if (g.wrapU == wrapU && g.source.size() == n && g.sourceTriangles.size() == triangles.size() &&
        (n == 0 || std::memcmp(g.source.data(), vertices.data(), n * sizeof(GfxVertex)) == 0) &&
        (triangles.empty() ||
         std::memcmp(g.sourceTriangles.data(), triangles.data(), triangles.size() * sizeof(GfxTriangle)) == 0))
      return it->second;
  }
  auto g = std::make_shared<Geometry>();
  g->key = key;
  g->wrapU = wrapU;
  g->source = vertices;
  g->sourceTriangles = triangles;
  g->triangles = triangles.size();
  // Shared vertices; a triangle across a wrapped seam takes copies of its
  // small-u vertices moved on by 1 (the short way round).
  std::vector<GfxVertex> drawn = vertices;
  std::vector<GLuint> indices;
  indices.reserve(triangles.size() * 3);
  // For each source vertex the index of its moved copy, ~0u while there is none, so that all seam
  // triangles share one copy.
  std::vector<GLuint> wrapped(n, ~0u);
  for (const GfxTriangle& t : triangles) {
    const uint16_t corner[3] = {t.v1, t.v2, t.v3};
    // With u values 0.9, 0.95 and 0.1 the spread is 0.85, so 0.1 is drawn as 1.1 and the spread
    // falls to 0.2. Triangles away from the seam keep the original vertex.
    const bool seam = wrapU && CrossesSeam(vertices[t.v1], vertices[t.v2], vertices[t.v3]);
    for (uint16_t c : corner) {
      if (seam && vertices[c].u < 0.5f) {
        if (wrapped[c] == ~0u) {
          wrapped[c] = static_cast<GLuint>(drawn.size());
          GfxVertex copy = vertices[c];
          copy.u += 1.0f;
          drawn.push_back(copy);
        }
        indices.push_back(wrapped[c]);
      } else {
        indices.push_back(c);
      }
    }
  }
  g->indices = indices.size();
  // 65536 vertices have 65535 as their highest index, which still fits 16 bits. This chooses the
  // list of front triangles; the index buffer is 32 bits wide either way.
  g->shortIndices = drawn.size() <= 0x10000;
  // One plane for each triangle, in index order: unit normal and its distance d from the origin.
  // Corners (0,0,2), (1,0,2), (0,1,2) give normal (0,0,1) and d = 2. A triangle without area keeps
  // a zero plane, so the numbering still matches.
  g->planes.reserve(triangles.size());
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const GfxVertex &a = drawn[indices[t]], &b = drawn[indices[t + 1]], &c = drawn[indices[t + 2]];
    const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    double normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                        e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length > 0) {
      for (double& x : normal) x /= length;
    }
    const double d = normal[0] * a.x + normal[1] * a.y + normal[2] * a.z;
    g->planes.push_back({static_cast<float>(normal[0]), static_cast<float>(normal[1]), static_cast<float>(normal[2]),
                         static_cast<float>(d)});
  }
  // Vertices that no triangle uses are left out, as they would enlarge the bounds without being
  // drawn. The seam copies can be ignored here because only their u differs.
  std::vector<unsigned char> used(n, 0);
  for (const GfxTriangle& t : triangles) used[t.v1] = used[t.v2] = used[t.v3] = 1;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (size_t i = 0; i < n; ++i)
    if (used[i]) {
      const GfxVertex& v = vertices[i];
      g->corners.push_back({v.x, v.y, v.z});
      const float c[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
    }
  if (!g->corners.empty()) {
    // The centre is the middle of the box and the radius reaches the farthest corner: (0,0,0),
    // (4,0,0), (0,2,0) give centre (2,1,0) and radius sqrt(5).
    for (int k = 0; k < 3; ++k) g->centre[k] = (lo[k] + hi[k]) / 2;
    float r2 = 0;
    for (const auto& c : g->corners) {
      const float dx = c[0] - g->centre[0], dy = c[1] - g->centre[1], dz = c[2] - g->centre[2];
      r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    }
    g->radius = std::sqrt(r2);
  }
  // The context is needed only from here on, so the earlier returns have no GL objects to delete.
  if (!Current()) return nullptr;
  ForgetSent();
  QOpenGLFunctions* gl = m_widget.context()->functions();
  gl->glGenBuffers(1, &g->vertexBuffer);
  gl->glGenBuffers(1, &g->indexBuffer);
  gl->glBindBuffer(GL_ARRAY_BUFFER, g->vertexBuffer);
  gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(drawn.size() * sizeof(GfxVertex)), drawn.data(),
                   GL_STATIC_DRAW);
  gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->indexBuffer);
  gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                   indices.data(), GL_STATIC_DRAW);
  // Both bindings go back to 0 because other draws pass pointers to client memory.
  gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // The geometry is not in the table yet and dies with this return, so its buffers are deleted
  // here.
  if (!CheckGL()) {
    gl->glDeleteBuffers(1, &g->vertexBuffer);
    gl->glDeleteBuffers(1, &g->indexBuffer);
    return nullptr;
  }
  // GL has its own copy by now. These stay for ExecuteBatches, which transforms the vertices
  // itself; the index count was taken before the move.
  g->cornerIndices = std::move(indices);
  g->drawnVertices = std::move(drawn);
  m_geometries.emplace(key, g);
  return g;
}

// Takes over a batch's levels and removes from the table each geometry that no other batch holds.
// The keys are noted first, since the levels are gone when the table is searched.
void CGLRenderDevice::DropUnused(std::vector<Level>&& levels) {
  std::vector<uint64_t> keys;
  for (const Level& level : levels)
    if (level.geometry) keys.push_back(level.geometry->key);
  // Must come before the use counts are read: while the levels hold their geometries, no count
  // could fall to the table's own 1.
  levels.clear();
  const bool current = m_widget.context() && m_widget.isValid();
  for (uint64_t key : keys) {
    // Entries with equal keys are checked one by one. If two levels shared a geometry, its key
    // comes twice and the second pass finds it already gone.
    auto [it, last] = m_geometries.equal_range(key);
    while (it != last) {
      // Held by the table only.
      if (it->second.use_count() > 1) {
        ++it;
        continue;
      }
      // Without a valid context the entry is still erased, only the GL deletes are left out.
      if (current) {
        m_widget.makeCurrent();
        ForgetSent();
        QOpenGLFunctions* gl = m_widget.context()->functions();
        gl->glDeleteBuffers(1, &it->second->vertexBuffer);
        gl->glDeleteBuffers(1, &it->second->indexBuffer);
      }
      it = m_geometries.erase(it);
    }
  }
}

// Keeps the levels in the order given and puts the full geometry last. Returns a handle starting
// at 1, or 0 if any geometry fails.
GfxHandle CGLRenderDevice::CreateBatch(const GfxBatch& batch) {
  auto b = std::make_unique<Batch>();
  b->material = batch.material;
  b->matrix = batch.matrix;
  b->featureSize = batch.featureSize;
  b->wrapU = batch.wrapU;
  for (const GfxBatchLevel& level : batch.levels) {
    if (level.triangles.empty()) {
      // Made when first drawn.
      if (level.make) b->levels.push_back({nullptr, level.maxPixels, level.make});
      continue;
    }
    auto g = ShareGeometry(level.vertices, level.triangles, batch.wrapU);
    if (!g) {
      // Levels already made are in the shared table, so destroying the batch alone would leave
      // them there.
      DropUnused(std::move(b->levels));
      return 0;
    }
    b->levels.push_back({std::move(g), level.maxPixels, nullptr});
  }
  auto full = ShareGeometry(batch.vertices, batch.triangles, batch.wrapU);
  if (!full) {
    DropUnused(std::move(b->levels));
    return 0;
  }
  // 1e30 serves as no pixel limit, so the full geometry is the level of last resort.
  b->levels.push_back({std::move(full), 1e30f, nullptr});
  return Store(m_batches, std::move(b));
}

void CGLRenderDevice::ReleaseBatch(GfxHandle batch) {
  Batch* b = Find(m_batches, batch);
  if (!b) return;
  DropUnused(std::move(b->levels));
  // The slot stays as a null entry, so other handles keep their meaning; Store gives it to a later
  // batch.
  m_batches[batch - 1].reset();
}

// Returns the number of triangles sent, which DrawAlone adds to its totals. Wire fill draws a
// de-indexed copy from client memory; the other fills use the geometry's buffers.
size_t CGLRenderDevice::DrawGeometry(Geometry& g, const Mat& objectToView, const Mat& projection) {
  QOpenGLFunctions* gl = m_widget.context()->functions();
  if (!m_sent.arrays) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    m_sent.arrays = true;
  }
  const GLsizei stride = sizeof(GfxVertex);
  if (m_state.fill == kFillWire) {
    // Edge flags belong to a triangle's corners: drawn de-indexed.
    if (g.wire.empty()) {
      // Built at the first wire draw and kept with the geometry, using the same seam rule as the
      // indexed vertices.
      for (const GfxTriangle& t : g.sourceTriangles) {
        GfxVertex v[3] = {g.source[t.v1], g.source[t.v2], g.source[t.v3]};
        if (g.wrapU && CrossesSeam(v[0], v[1], v[2]))
          for (GfxVertex& x : v)
            if (x.u < 0.5f) x.u += 1.0f;
        // Edge k of a triangle starts at its vertex k.
        for (int k = 0; k < 3; ++k) {
          g.wire.push_back(v[k]);
          g.edges.push_back((t.flags & (kGfxEdge1 << k)) ? GL_TRUE : GL_FALSE);
        }
      }
    }
    if (g.wire.empty()) return 0;  // a batch without triangles draws nothing
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexPointer(3, GL_FLOAT, stride, &g.wire[0].x);
    glNormalPointer(GL_FLOAT, stride, &g.wire[0].nx);
    glTexCoordPointer(2, GL_FLOAT, stride, &g.wire[0].u);
    glEnableClientState(GL_EDGE_FLAG_ARRAY);
    glEdgeFlagPointer(1, g.edges.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g.wire.size()));
    // m_sent.arrays covers only the three other arrays, so this one is switched off at once and
    // cannot affect later draws.
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    return g.triangles;
  }
  // The triangles facing away are culled by the renderer only after their
  // vertices were lit and projected: left out here, they cost nothing.
  const bool front = m_bFrontTest && m_state.fill == kFillSolid && FrontTriangles(g, objectToView, projection);
  // The front list exists in 16 or 32 bits depending on shortIndices; without a front test the
  // whole index buffer is drawn.
  const size_t count = !front ? g.indices : g.shortIndices ? m_frontShort.size() : m_frontLong.size();
  if (count == 0) return 0;
  gl->glBindBuffer(GL_ARRAY_BUFFER, g.vertexBuffer);
  glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(GfxVertex, x)));
  glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(GfxVertex, nx)));
  glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(GfxVertex, u)));
  // The gl*Pointer calls have already recorded the vertex buffer, so it can be unbound before the
  // draw.
  gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  // The front lists are in client memory and need no element buffer bound; in the other branch the
  // null pointer means offset 0 in indexBuffer.
  if (front) {
    if (g.shortIndices)
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, m_frontShort.data());
    else
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, m_frontLong.data());
  } else {
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, nullptr);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  return count / 3;
}
