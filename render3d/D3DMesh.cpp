/*
 * Builds triangle meshes for spheres, frustums and torus segments, and moves, turns, scales and
 * joins them. The generators and the two line builders fill a local mesh and move it into the
 * caller's only once it is complete, so a rejected call leaves the caller's mesh as it was. A line
 * builder makes a frustum along +z from the origin, permutes its axes, rotates it and then shifts
 * it to the start point; the shift comes last because the turning is about the origin. At the end
 * come a mesh built on first use and a shared table of coarser spheres.
 */
#include "render3d/D3DMesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render3d/D3DFsm.h"
#include "util/Matrix.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Cut from the start of a part when `shorten` is set. LineLengths takes it off the length and
// PlaceAlongLine shifts the body by the same amount, so the far end still lands on the end point.
constexpr float kShortening = 0.075f;

// Steps of `sections` per full turn over `sweep` radians.  Angles come in as
// floats, so a sweep of exactly k / sections of a turn may land a hair
// above k: that hair is not a step.  -1 when the result is out of range.
int64_t StepsOver(double sweep, int sections) {
  // With 16 sections, a quarter turn held as a float gives about 4.0000001; less 1e-4 its ceiling
  // is 4, not 5. A sweep of 1.6 gives 4.07 and becomes 5 steps, and a zero sweep gives 0.
  const double steps = std::ceil(sections * sweep / (2.0 * kPi) - 1e-4);
  // The negated comparison also turns NaN into -1. The upper bound is tested before the cast,
  // since converting a double that does not fit is undefined.
  if (!(steps >= 0.0) || steps > kMaxMeshVertices) return -1;
  return static_cast<int64_t>(steps);
}

// Indices are narrowed to 16 bits without a check here, so callers first hold their vertex count
// against kMaxMeshVertices.
D3DTriangle Tri(int64_t a, int64_t b, int64_t c, uint16_t flags) {
  return D3DTriangle{static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c), flags};
}

// Rotates the coordinates cyclically by `shift` places, working on (x, y, -z) as TransformTriple
// does. A shift of 1 takes (x, y, z) to (-z, x, -y); a multiple of 3 changes nothing.
void PermuteTriple(float& x, float& y, float& z, int shift) {
  const float t[3] = {x, y, -z};
  float w[3];
  // The second remainder brings negative shifts into 0..2: -1 gives -1, then 2.
  const int s = ((shift % 3) + 3) % 3;
  for (int k = 0; k < 3; ++k) w[(s + k) % 3] = t[k];
  x = w[0];
  y = w[1];
  z = -w[2];
}

// (x, y, -z) times the matrix, z negated back.  `column` and `result` are
// 3 x 1 work matrices.
bool TransformTriple(float& x, float& y, float& z, const Matrix* rotation, Matrix* column, Matrix* result) {
  column->rows[0][0] = x;
  column->rows[1][0] = y;
  column->rows[2][0] = -z;
  // On failure x, y and z keep their old values, as they are written only below.
  if (!MultiplyMatrixWithMatrix(rotation, column, result)) return false;
  x = result->rows[0][0];
  y = result->rows[1][0];
  z = -result->rows[2][0];
  return true;
}

// The shared tail of both builders: shorten, turn the +z axis onto the
// line from start to end, move to the start point.
bool PlaceAlongLine(CD3DMesh& mesh, float startX, float startY, float startZ, double dx, double dy, double dz,
                    double length, bool shorten) {
  if (shorten) TranslateMesh(mesh, 0.0f, 0.0f, kShortening);
  // This lays the +z axis on -x: (0, 0, 5) becomes (-5, 0, 0). The half turn added to the atan2
  // heading below goes with that direction.
  PermuteMeshAxes(mesh, 1);
  // `length` must be above zero, which LineLengths has made sure of. The clamp keeps a quotient
  // that rounding pushed past 1 from turning asin into NaN.
  Matrix* rotation = AllocEulerRotationMatrix(static_cast<float>(std::atan2(dy, dx) + kPi),
                                               static_cast<float>(kPi / 2.0),
                                               static_cast<float>(std::asin(std::clamp(dz / length, -1.0, 1.0))));
  if (!rotation) return false;
  const bool ok = TransformMesh(mesh, rotation);
  FreeMatrix(rotation);
  if (!ok) return false;
  TranslateMesh(mesh, startX, startY, startZ);
  return true;
}

// Length of the line and the length of the built part; false when the line
// is empty or the shortened part would vanish.
bool LineLengths(double dx, double dy, double dz, bool shorten, double& length, float& built) {
  length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Coinciding end points give 0 and are refused here, as are NaN and infinite coordinates.
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  built = static_cast<float>(shorten ? length - kShortening : length);
  // A shortened line of length 0.05 would leave -0.025, so it is refused.
  return built > 0.0f;
}

}  // namespace

// Lays out the top pole, then rings + 1 rows of `sections` vertices from top to bottom, then the
// bottom pole. Columns wrap by modulo, with no repeated seam column.
bool GenerateSphereMesh(float radius, int rings, int sections, float scaleX, float scaleY, float scaleZ,
                        CD3DMesh& mesh) {
  // Conditions are written as !(x > 0) so that NaN is refused along with zero and negative values.
  if (!(radius > 0.0f) || rings <= 0 || sections <= 2 || !(scaleX > 0.0f) || !(scaleY > 0.0f) ||
      !(scaleZ > 0.0f))
    return false;
  const int64_t S = sections, R = rings;
  // Computed in 64 bits, where the product of two ints cannot overflow. 10 sections and 3 rings
  // give 10 * 4 + 2 = 42 vertices.
  const int64_t n = S * (R + 1) + 2;
  if (n > kMaxMeshVertices) return false;

  CD3DMesh out;
  out.m_vertices.resize(static_cast<size_t>(n));
  out.m_triangles.reserve(static_cast<size_t>(2 * S * (R + 1)));
  out.m_vertices.front() = D3DVertex{0, radius * scaleY, 0, 0, 1, 0, 0, 0};
  out.m_vertices.back() = D3DVertex{0, -radius * scaleY, 0, 0, -1, 0, 0, 1};
  const double ringStep = kPi / static_cast<double>(R + 2);
  const double sectionStep = 2.0 * kPi / static_cast<double>(S);
  for (int64_t k = 1; k <= R + 1; ++k) {
    const double theta = static_cast<double>(k) * ringStep;
    for (int64_t j = 0; j < S; ++j) {
      const double phi = static_cast<double>(j) * sectionStep;
      const double sx = std::sin(theta) * std::sin(phi), sy = std::cos(theta), sz = std::sin(theta) * std::cos(phi);
      D3DVertex& v = out.m_vertices[static_cast<size_t>(1 + (k - 1) * S + j)];
      v.x = static_cast<float>(scaleX * radius * sx);
      v.y = static_cast<float>(scaleY * radius * sy);
      v.z = static_cast<float>(scaleZ * radius * sz);
      v.nx = static_cast<float>(sx);
      v.ny = static_cast<float>(sy);
      v.nz = static_cast<float>(sz);
      v.tu = static_cast<float>(1.0 - phi / (2.0 * kPi));
      v.tv = static_cast<float>(theta / kPi);
    }
  }
  const bool fewSections = S <= 29;
  const auto capFlags = [&](bool top, int64_t j) -> uint16_t {
    if (!fewSections) return top ? 0x100 : 0x300;
    return static_cast<uint16_t>(j == 0 ? 0x300 : 0x300 | D3DTRIFLAG_EVEN);
  };
  for (int64_t j = 0; j < S; ++j) out.m_triangles.push_back(Tri(0, j + 1, (j + 1) % S + 1, capFlags(true, j)));
  for (int64_t k = 1; k <= R; ++k) {
    // Index of the first vertex in row k; row k + 1 starts S later. With 10 sections, row 1 is
    // 1..10 and row 2 is 11..20.
    const int64_t c = 1 + (k - 1) * S;
    for (int64_t j = 0; j < S; ++j) {
      const int64_t j1 = (j + 1) % S;
      out.m_triangles.push_back(Tri(c + j, c + S + j, c + S + j1, 0x301));
      out.m_triangles.push_back(Tri(c + j, c + S + j1, c + j1, 0x61F));
    }
  }
  // Walks the last row backwards from n - 2, which gives the bottom cap the opposite winding to
  // the top one, so both face outwards.
  for (int64_t j = 0; j < S; ++j)
    out.m_triangles.push_back(Tri(n - 1, n - j - 2, n - ((j + 1) % S) - 2, capFlags(false, j)));
  mesh = std::move(out);
  return true;
}

// Makes an open tube, without end caps, from z = 0 to height * scaleZ. Each column has its start
// vertex at an even index and its end vertex at the next odd one. Note that endRadius comes before
// startRadius.
bool GenerateFrustumMesh(float height, float endRadius, float startRadius, int sections, float scaleX, float scaleY,
                         float scaleZ, CD3DMesh& mesh) {
  if (!(height > 0.0f) || !(endRadius > 0.0f) || !(startRadius > 0.0f) || sections <= 2 || !(scaleX > 0.0f) ||
      !(scaleY > 0.0f) || !(scaleZ > 0.0f) || 2 * int64_t{sections} > kMaxMeshVertices)
    return false;
  const int64_t n = sections;
  CD3DMesh out;
  out.m_vertices.resize(static_cast<size_t>(2 * n));
  out.m_triangles.reserve(static_cast<size_t>(2 * n));
  const double alpha = std::atan((static_cast<double>(startRadius) - endRadius) / height);
  const double top = static_cast<double>(height) * scaleZ;
  for (int64_t i = 0; i < n; ++i) {
    // Dividing by n - 1 puts the last column on top of the first, so tv can run from 0 to 1 across
    // the seam. Five sections therefore stand 90 degrees apart and show four sides.
    const double theta = static_cast<double>(i) * 2.0 * kPi / static_cast<double>(n - 1);
    const float v = static_cast<float>(static_cast<double>(i) / static_cast<double>(n - 1));
    const float nx = static_cast<float>(std::cos(alpha) * std::cos(theta));
    const float ny = static_cast<float>(std::cos(alpha) * std::sin(theta));
    const float nz = static_cast<float>(-std::sin(alpha));
    const double radii[2] = {startRadius, endRadius};
    const double zs[2] = {0.0, top};
    for (int e = 0; e < 2; ++e) {
      D3DVertex& vx = out.m_vertices[static_cast<size_t>(2 * i + e)];
      vx.x = static_cast<float>(scaleX * radii[e] * std::cos(theta));
      vx.y = static_cast<float>(scaleY * radii[e] * std::sin(theta));
      vx.z = static_cast<float>(zs[e]);
      vx.nx = nx;
      vx.ny = ny;
      vx.nz = nz;
      vx.tu = e == 0 ? 2.0f : 0.0f;
      vx.tv = v;
    }
  }
  for (int64_t i = 0; i < n; ++i) {
    // The first and last columns coincide, so the triangles that wrap between them at i == 0 and i
    // == n - 1 have practically no area.
    out.m_triangles.push_back(i == 0 ? Tri(1, 0, 2 * n - 2, 0x700) : Tri(2 * i + 1, 2 * i - 2, 2 * i, 0x700));
    out.m_triangles.push_back(i == n - 1 ? Tri(2 * i, 2 * i + 1, 1, 0x700) : Tri(2 * i, 2 * i + 3, 2 * i + 1, 0x700));
  }
  mesh = std::move(out);
  return true;
}

// Sweeps a tube arc along a ring arc in the x-y plane. Section counts are per full turn, so half a
// turn at 16 sections gets 8 steps and 9 rows. Note that vEnd comes before vStart.
bool GenerateTorusSegmentMesh(float startAngle, float endAngle, float tubeStartAngle, float tubeEndAngle,
                              float tubeRadius, float ringRadius, int sectionsAlong, int sectionsAround, float scaleX,
                              float scaleY, float scaleZ, float uStart, float uEnd, float vEnd, float vStart,
                              CD3DMesh& mesh) {
  if (!(startAngle <= endAngle) || !(tubeStartAngle <= tubeEndAngle) || !(tubeRadius > 0.0f) ||
      !(ringRadius > 0.0f) || sectionsAlong <= 2 || sectionsAround <= 2 || !(scaleX > 0.0f) || !(scaleY > 0.0f) ||
      !(scaleZ > 0.0f))
    return false;
  const double sweep = static_cast<double>(endAngle) - startAngle;
  const double tubeSweep = static_cast<double>(tubeEndAngle) - tubeStartAngle;
  const int64_t n = StepsOver(sweep, sectionsAlong);
  const int64_t m = StepsOver(tubeSweep, sectionsAround);
  // Both ends of a sweep get their own vertices, hence the + 1; a full turn thus repeats its seam
  // with separate texture coordinates.
  if (n < 0 || m < 0 || (n + 1) * (m + 1) > kMaxMeshVertices) return false;

  CD3DMesh out;
  out.m_vertices.resize(static_cast<size_t>((n + 1) * (m + 1)));
  out.m_triangles.reserve(static_cast<size_t>(2 * n * m));
  // An empty sweep keeps its one row (or column) at the start angle.
  const auto fraction = [](int64_t k, int64_t count) {
    return count == 0 ? 0.0 : static_cast<double>(k) / static_cast<double>(count);
  };
  for (int64_t i = 0; i <= n; ++i) {
    const double fi = fraction(i, n);
    const double theta = startAngle + fi * sweep;
    for (int64_t j = 0; j <= m; ++j) {
      const double fj = fraction(j, m);
      const double phi = tubeStartAngle + fj * tubeSweep;
      const double ring = ringRadius + tubeRadius * std::cos(phi);
      D3DVertex& v = out.m_vertices[static_cast<size_t>(i * (m + 1) + j)];
      v.x = static_cast<float>(scaleX * ring * std::cos(theta));
      v.y = static_cast<float>(scaleY * ring * std::sin(theta));
      v.z = static_cast<float>(-scaleZ * tubeRadius * std::sin(phi));
      v.nx = static_cast<float>(std::cos(phi) * std::cos(theta));
      v.ny = static_cast<float>(std::cos(phi) * std::sin(theta));
      v.nz = static_cast<float>(-std::sin(phi));
      v.tu = static_cast<float>(uStart + (static_cast<double>(uEnd) - uStart) * fi);
      v.tv = static_cast<float>(vStart - (static_cast<double>(vStart) - vEnd) * fj);
    }
  }
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < m; ++j) {
      // p and q are the same tube position in neighbouring rows. With m = 4 a row holds 5
      // vertices, so i = 1, j = 2 gives p = 7 and q = 12. The two triangles share the diagonal
      // from p + 1 to q. An empty sweep yields no triangles, yet the call succeeds.
      const int64_t p = i * (m + 1) + j, q = (i + 1) * (m + 1) + j;
      out.m_triangles.push_back(Tri(p, p + 1, q, 0x700));
      out.m_triangles.push_back(Tri(q + 1, q, p + 1, 0x700));
    }
  mesh = std::move(out);
  return true;
}

bool FreeMesh(CD3DMesh& mesh) {
  mesh = CD3DMesh();
  return true;
}

bool PermuteMeshAxes(CD3DMesh& mesh, int shift) {
  for (D3DVertex& v : mesh.m_vertices) {
    PermuteTriple(v.x, v.y, v.z, shift);
    PermuteTriple(v.nx, v.ny, v.nz, shift);
  }
  return true;
}

bool TranslateMesh(CD3DMesh& mesh, float dx, float dy, float dz) {
  for (D3DVertex& v : mesh.m_vertices) {
    v.x += dx;
    v.y += dy;
    v.z += dz;
  }
  return true;
}

// Applies a 3 x 3 matrix to positions and normals alike. Normals are not rescaled afterwards, so
// the matrix should be a pure rotation; ScaleObjectMesh handles stretching.
bool TransformMesh(CD3DMesh& mesh, const Matrix* rotation) {
  if (!rotation || rotation->iMax != 3 || rotation->jMax != 3) return false;
  Matrix* column = AllocMatrix(3, 1);
  Matrix* result = AllocMatrix(3, 1);
  bool ok = column && result;
  // Stops at the first failed product, which leaves the earlier vertices already turned.
  // PlaceAlongLine can accept that because its callers then drop their local mesh.
  for (size_t i = 0; ok && i < mesh.m_vertices.size(); ++i) {
    D3DVertex& v = mesh.m_vertices[i];
    ok = TransformTriple(v.x, v.y, v.z, rotation, column, result) &&
         TransformTriple(v.nx, v.ny, v.nz, rotation, column, result);
  }
  FreeMatrix(column);
  FreeMatrix(result);
  return ok;
}

bool AppendMesh(CD3DMesh& target, const CD3DMesh& source) {
  const int64_t base = target.GetVertexCount();
  if (base + source.GetVertexCount() > kMaxMeshVertices) return false;
  // All source indices are checked before the target is touched, so a refusal leaves it unchanged.
  for (const D3DTriangle& t : source.m_triangles)
    if (t.v1 >= source.GetVertexCount() || t.v2 >= source.GetVertexCount() || t.v3 >= source.GetVertexCount())
      return false;
  // Source vertices go behind the existing ones and its indices move up by `base`: onto 10
  // vertices, triangle 0, 1, 2 becomes 10, 11, 12.
  target.m_vertices.insert(target.m_vertices.end(), source.m_vertices.begin(), source.m_vertices.end());
  target.m_triangles.reserve(target.m_triangles.size() + source.m_triangles.size());
  for (const D3DTriangle& t : source.m_triangles)
    target.m_triangles.push_back(Tri(t.v1 + base, t.v2 + base, t.v3 + base, t.wFlags));
  return true;
}

bool AppendMeshToObject(CD3DObject& object, const CD3DMesh& mesh) { return AppendMesh(object.m_mesh, mesh); }
// Drops the entries of m_detail together with the mesh.
bool FreeObjectMesh(CD3DObject& object) {
  object.m_detail.clear();
  return FreeMesh(object.m_mesh);
}
bool PermuteObjectMeshAxes(CD3DObject& object, int shift) { return PermuteMeshAxes(object.m_mesh, shift); }
bool TranslateObjectMesh(CD3DObject& object, float dx, float dy, float dz) {
  return TranslateMesh(object.m_mesh, dx, dy, dz);
}
bool TransformObjectMesh(CD3DObject& object, const Matrix* rotation) {
  return TransformMesh(object.m_mesh, rotation);
}

// Normals are divided by the factors, not multiplied, to stay perpendicular to the stretched
// surface. With factors 2, 1, 1 the normal (0.707, 0.707, 0) becomes (0.354, 0.707, 0), then
// (0.447, 0.894, 0) at unit length. A zero factor leaves its normal component alone, and a zero
// normal is not normalized.
bool ScaleObjectMesh(CD3DObject& object, float scaleX, float scaleY, float scaleZ) {
  const float factors[3] = {scaleX, scaleY, scaleZ};
  for (D3DVertex& v : object.m_mesh.m_vertices) {
    v.x *= scaleX;
    v.y *= scaleY;
    v.z *= scaleZ;
    float* normal[3] = {&v.nx, &v.ny, &v.nz};
    for (int k = 0; k < 3; ++k)
      if (factors[k] != 0.0f) *normal[k] /= factors[k];
    const float length = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
    if (length != 0.0f) {
      v.nx /= length;
      v.ny /= length;
      v.nz /= length;
    }
  }
  return true;
}

bool BuildShaftMesh(float startX, float startY, float startZ, float endX, float endY, float endZ, float radius,
                    bool shorten, CD3DMesh& mesh, int sections) {
  const double dx = static_cast<double>(endX) - startX, dy = static_cast<double>(endY) - startY,
               dz = static_cast<double>(endZ) - startZ;
  double length = 0.0;
  float built = 0.0f;
  if (!LineLengths(dx, dy, dz, shorten, length, built)) return false;
  CD3DMesh out;
  // Stretches a unit cylinder: the radius is its x and y scale, the built length its z scale. A
  // radius that is not positive fails the generator's scale checks.
  if (!GenerateFrustumMesh(1.0f, 1.0f, 1.0f, sections, radius, radius, built, out)) return false;
  if (!PlaceAlongLine(out, startX, startY, startZ, dx, dy, dz, length, shorten)) return false;
  mesh = std::move(out);
  return true;
}

bool BuildConeMesh(float startX, float startY, float startZ, float endX, float endY, float endZ, float startRadius,
                   float endRadius, bool shorten, CD3DMesh& mesh, int sections) {
  const double dx = static_cast<double>(endX) - startX, dy = static_cast<double>(endY) - startY,
               dz = static_cast<double>(endZ) - startZ;
  double length = 0.0;
  float built = 0.0f;
  if (!LineLengths(dx, dy, dz, shorten, length, built)) return false;
  CD3DMesh out;
  // Real sizes are passed with unit scales, as the two radii may differ. Both must be above zero,
  // so a pointed tip needs a small positive radius.
  if (!GenerateFrustumMesh(built, endRadius, startRadius, sections, 1.0f, 1.0f, 1.0f, out)) return false;
  if (!PlaceAlongLine(out, startX, startY, startZ, dx, dy, dz, length, shorten)) return false;
  mesh = std::move(out);
  return true;
}

// Runs the builder at most once. It is cleared even when it fails or yields an empty mesh, so
// later calls do not retry and return m_mesh as it stands.
std::shared_ptr<const CD3DMesh> CD3DLazyMesh::Get() {
  if (m_build) {
    auto mesh = std::make_shared<CD3DMesh>();
    if (m_build(*mesh) && !mesh->IsEmpty()) m_mesh = std::move(mesh);
    m_build = nullptr;
  }
  return m_mesh;
}

float DetailLimit(int sides, float error) {
  if (sides < 3) return 0.0f;
  return static_cast<float>(error / (1.0 - std::cos(kPi / sides)));
}

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. Levels run from coarse to fine with growing limits, and one whose mesh cannot be
// generated is left out.
const std::vector<CD3DDetailLevel>& SphereDetailLevels() {
  // Sections S with S / 2 - 2 rings: the ring step equals the section
  // step, so that the outline is as round one way as the other.  The
  // full sphere (12 rings, 16 sections) is the object's own mesh.
  static const std::vector<CD3DDetailLevel> levels = [] {
    std::vector<CD3DDetailLevel> out;
    for (int sections : {10, 12, 14, 16}) {
      auto mesh = std::make_shared<CD3DMesh>();
      if (!GenerateSphereMesh(0.3f, std::max(1, sections / 2 - 2), sections, 1, 1, 1, *mesh)) continue;
      out.push_back({std::move(mesh), DetailLimit(sections, kSphereDetailError), nullptr});
    }
    return out;
  }();
  return levels;
}
