// Mesh geometry of the scene objects: the mesh record, three generators
// (ellipsoid, frustum wall, torus segment), operations on meshes and on an
// object's mesh, and the shaft and cone builders.
//
// The frame is left-handed (x right, y up, z into the screen): every
// rotation negates z before and after the 3 x 3 matrix of util/Matrix.h.
// Front faces are wound so that the plain cross product (v1 - v0) x (v2 - v0)
// points outward.  All functions return false for bad parameters and then
// leave the output mesh as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct Matrix;
class CD3DObject;

// A lit vertex: position, normal, texture coordinates.
struct D3DVertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  float tu = 0, tv = 0;
};

// Triangle flags: edges drawn in wire-frame mode, and the strip/fan code.
enum : uint16_t {
  D3DTRIFLAG_START = 0x00,
  D3DTRIFLAG_STARTFLAT1 = 0x01,
  D3DTRIFLAG_EVEN = 0x1F,
  D3DTRIFLAG_EDGEENABLE1 = 0x100,
  D3DTRIFLAG_EDGEENABLE2 = 0x200,
  D3DTRIFLAG_EDGEENABLE3 = 0x400,
  D3DTRIFLAG_EDGEENABLETRIANGLE = 0x700,
};

struct D3DTriangle {
  uint16_t v1 = 0, v2 = 0, v3 = 0;
  uint16_t wFlags = 0;
};

// Largest vertex count of one mesh or object (16-bit indices).
constexpr int32_t kMaxMeshVertices = 65535;

// Owns its arrays.
struct CD3DMesh {
  int32_t GetVertexCount() const { return static_cast<int32_t>(m_vertices.size()); }
  int32_t GetTriangleCount() const { return static_cast<int32_t>(m_triangles.size()); }
  bool IsEmpty() const { return m_vertices.empty() && m_triangles.empty(); }

  std::vector<D3DVertex> m_vertices;
  std::vector<D3DTriangle> m_triangles;
};

// --- generators (each replaces the mesh's arrays) ---

// An ellipsoid of `rings` bands between two pole caps: S (R + 1) + 2
// vertices, 2 S (R + 1) triangles.  radius > 0, rings > 0, sections > 2,
// scales > 0.
bool GenerateSphereMesh(float radius, int rings, int sections, float scaleX, float scaleY, float scaleZ,
                        CD3DMesh& mesh);
// The side wall of a frustum along +z from the start radius at z = 0 to the
// end radius at z = height x scaleZ; the last section repeats the first
// (texture seam).  2n vertices and 2n triangles.  Floats > 0, sections > 2.
bool GenerateFrustumMesh(float height, float endRadius, float startRadius, int sections, float scaleX, float scaleY,
                         float scaleZ, CD3DMesh& mesh);
// A segment of a torus around the z axis, ring angles from start to end,
// tube angles from tubeStart to tubeEnd.  start <= end, tubeStart <=
// tubeEnd, radii > 0, section counts > 2, scales > 0.  An empty sweep gives
// one row of vertices at the start angle and no triangles.
bool GenerateTorusSegmentMesh(float startAngle, float endAngle, float tubeStartAngle, float tubeEndAngle,
                              float tubeRadius, float ringRadius, int sectionsAlong, int sectionsAround, float scaleX,
                              float scaleY, float scaleZ, float uStart, float uEnd, float vEnd, float vStart,
                              CD3DMesh& mesh);
bool FreeMesh(CD3DMesh& mesh);

// --- operations on a mesh ---

// (x, y, -z) moved to positions shift, shift + 1, shift + 2 (mod 3), then z
// negated back; normals likewise.  Shift 1 maps (x, y, z) to (-z, x, -y).
bool PermuteMeshAxes(CD3DMesh& mesh, int shift);
bool TranslateMesh(CD3DMesh& mesh, float dx, float dy, float dz);
// Positions and normals: (x, y, -z) times the 3 x 3 matrix, z negated back.
bool TransformMesh(CD3DMesh& mesh, const Matrix* rotation);
// Appends a copy of `source` (indices offset by the target's vertex count);
// false when the sum would pass kMaxMeshVertices.
bool AppendMesh(CD3DMesh& target, const CD3DMesh& source);

// --- operations on an object's mesh ---

bool AppendMeshToObject(CD3DObject& object, const CD3DMesh& mesh);
bool FreeObjectMesh(CD3DObject& object);
bool PermuteObjectMeshAxes(CD3DObject& object, int shift);
bool TranslateObjectMesh(CD3DObject& object, float dx, float dy, float dz);
bool TransformObjectMesh(CD3DObject& object, const Matrix* rotation);
// Positions scaled; each normal component divided by its non-zero factor,
// then the normal renormalised.
bool ScaleObjectMesh(CD3DObject& object, float scaleX, float scaleY, float scaleZ);

// --- builders ---

// A 20-sided open tube of `radius` from the start point towards the end
// point; shortened, it starts 0.075 along the line.  False for equal points.
// Coarser forms of the shape take fewer `sections`.
bool BuildShaftMesh(float startX, float startY, float startZ, float endX, float endY, float endZ, float radius,
                    bool shorten, CD3DMesh& mesh, int sections = 20);
// A 20-sided cone wall from the start radius at the start point to the end
// radius towards the end point; shortening as for the shaft.
bool BuildConeMesh(float startX, float startY, float startZ, float endX, float endY, float endZ, float startRadius,
                   float endRadius, bool shorten, CD3DMesh& mesh, int sections = 20);

// --- levels of detail ---

// A mesh made when it is first asked for, once.
class CD3DLazyMesh {
 public:
  explicit CD3DLazyMesh(std::function<bool(CD3DMesh&)> build) : m_build(std::move(build)) {}
  // The mesh; null when it cannot be made.
  std::shared_ptr<const CD3DMesh> Get();

 private:
  std::function<bool(CD3DMesh&)> m_build;
  std::shared_ptr<const CD3DMesh> m_mesh;
};
// A coarser form of an object's mesh, drawn while the object's feature
// (sphere or tube radius) spans at most `maxPixels` on the screen.
struct CD3DDetailLevel {
  std::shared_ptr<const CD3DMesh> mesh;
  float maxPixels = 0;
  // Without a mesh: made when the level is first drawn.
  std::shared_ptr<CD3DLazyMesh> lazy;
};
// The largest radius in pixels at which a circle drawn as a polygon of
// `sides` stays within `error` pixels of the round outline.
float DetailLimit(int sides, float error);
// Outline error in pixels the levels of detail allow: spheres, tubes.
constexpr float kSphereDetailError = 1.5f;
constexpr float kTubeDetailError = 1.0f;
// The node sphere's levels of detail (radius 0.3, at the origin), coarsest
// first, generated once and shared by every node.
const std::vector<CD3DDetailLevel>& SphereDetailLevels();
