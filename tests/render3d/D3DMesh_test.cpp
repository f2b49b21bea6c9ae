/*
 * Checks generated sphere, frustum and torus meshes, the shafts and cones built along a line, and
 * the calls that append, permute, transform, translate, scale and free an object's mesh. Shape
 * tests ask a generator for a mesh and hand it to ExpectWoundOutward with a function that gives
 * the outward direction at a point; ExpectAlongLine derives that function from the line and ends
 * in the same check. Triangles without area are counted rather than failed, so the caller states
 * how many it expects. The geometry is worked out in double from the float vertices.
 */
#include "render3d/D3DMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "render3d/D3DFsm.h"
#include "util/Matrix.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

struct V3 {
  double x, y, z;
};
V3 Pos(const D3DVertex& v) { return {v.x, v.y, v.z}; }
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// The order of the operands decides the sign: (1,0,0) x (0,1,0) gives (0,0,1), and swapped it
// gives (0,0,-1). The winding check rests on this.
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(V3 a) { return std::sqrt(Dot(a, a)); }

// Covers normals and texture coordinates as well as positions, since a division by an empty sweep
// could spoil one and leave the others finite. A mesh without vertices passes, so a count check
// has to stand beside it.
bool AllFinite(const CD3DMesh& mesh) {
  for (const D3DVertex& v : mesh.m_vertices)
    for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.tu, v.tv})
      if (!std::isfinite(f)) return false;
  return true;
}

// Every triangle's cross product (v1 - v0) x (v2 - v0) points away from the
// surface's inside, given by `outward` at the centroid.  Returns the number
// of degenerate triangles.
int ExpectWoundOutward(const CD3DMesh& mesh, const std::function<V3(V3)>& outward) {
  int degenerate = 0;
  for (size_t i = 0; i < mesh.m_triangles.size(); ++i) {
    const D3DTriangle& t = mesh.m_triangles[i];
    // at() throws on an index past the vertex list, so a triangle pointing outside the mesh fails
    // the test instead of reading stray memory.
    const V3 a = Pos(mesh.m_vertices.at(t.v1)), b = Pos(mesh.m_vertices.at(t.v2)), c = Pos(mesh.m_vertices.at(t.v3));
    const V3 n = Cross(Sub(b, a), Sub(c, a));
    // The length of n is twice the triangle's area. Without area there is no direction to compare,
    // so the triangle is counted and skipped.
    if (Len(n) < 1e-9) {
      ++degenerate;
      continue;
    }
    const V3 centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    // Only the sign counts, so `outward` need not return a unit vector.
    EXPECT_GT(Dot(n, outward(centroid)), 0.0) << "triangle " << i;
  }
  return degenerate;
}

// Fits a closed convex shape around the origin, stretched or not: there the position itself points
// outward.
V3 FromOrigin(V3 p) { return p; }
// Dropping z leaves the radial part. That is enough for a cone's side too, whose normal leans
// along z but keeps a positive radial part.
V3 FromZAxis(V3 p) { return {p.x, p.y, 0}; }

TEST(D3DMesh, GeneratorCountsAndKeyVertices) {
  CD3DMesh sphere;
  ASSERT_TRUE(GenerateSphereMesh(0.3f, 12, 16, 1.0f, 2.0f, 1.0f, sphere));
  // 210 is two poles and 13 rings of 16 vertices; 416 is two caps of 16 triangles and 12 bands of
  // 32.
  EXPECT_EQ(sphere.GetVertexCount(), 210);
  EXPECT_EQ(sphere.GetTriangleCount(), 416);
  // The first and last vertices are the poles, at the radius times the y factor: 0.3 * 2 = 0.6.
  EXPECT_FLOAT_EQ(sphere.m_vertices[0].y, 0.6f);
  EXPECT_EQ(sphere.m_vertices[0].x, 0.0f);
  EXPECT_FLOAT_EQ(sphere.m_vertices[209].y, -0.6f);
  EXPECT_EQ(sphere.m_vertices[209].tv, 1.0f);
  // Caps and bands carry their edge and strip flags.
  EXPECT_EQ(sphere.m_triangles[0].wFlags, 0x300);
  EXPECT_EQ(sphere.m_triangles[1].wFlags, 0x31F);
  // Triangle 16 is the first after the top cap, and 400 = 416 - 16 is the first of the bottom cap.
  EXPECT_EQ(sphere.m_triangles[16].wFlags, 0x301);
  EXPECT_EQ(sphere.m_triangles[17].wFlags, 0x61F);
  EXPECT_EQ(sphere.m_triangles[400].wFlags, 0x300);
  EXPECT_EQ(sphere.m_triangles[415].wFlags, 0x31F);
  CD3DMesh many;
  ASSERT_TRUE(GenerateSphereMesh(1.0f, 3, 30, 1, 1, 1, many));
  // With 30 sections the first triangle lacks the 0x200 bit it has with 16, while the last one
  // keeps it.
  EXPECT_EQ(many.m_triangles.front().wFlags, 0x100);
  EXPECT_EQ(many.m_triangles.back().wFlags, 0x300);

  CD3DMesh frustum;
  ASSERT_TRUE(GenerateFrustumMesh(1.0f, 0.5f, 1.0f, 20, 1, 1, 1, frustum));
  // Each of the 20 sections has two vertices, the odd one at the far end, so section 19 starts at
  // vertex 38. Two triangles per section make 40, counting the two that join section 19 back to
  // section 0.
  EXPECT_EQ(frustum.GetVertexCount(), 40);
  EXPECT_EQ(frustum.GetTriangleCount(), 40);
  EXPECT_NEAR(frustum.m_vertices[38].x, frustum.m_vertices[0].x, 1e-6);  // section 19 lies on section 0
  EXPECT_NEAR(frustum.m_vertices[38].y, frustum.m_vertices[0].y, 1e-6);
  EXPECT_EQ(frustum.m_vertices[1].z, 1.0f);
  EXPECT_EQ(frustum.m_vertices[0].tu, 2.0f);
  EXPECT_EQ(frustum.m_vertices[39].tv, 1.0f);

  CD3DMesh quarter;
  // The 20 steps are for a full turn, so a quarter turn gets 20 / 4 = 5 of them.
  ASSERT_TRUE(GenerateTorusSegmentMesh(0, kPi / 2, 0, 2 * kPi, 0.08f, 0.25f, 20, 8, 1, 1, 1, 0, 1, 0, 1, quarter));
  EXPECT_EQ(quarter.GetVertexCount(), (5 + 1) * (8 + 1));  // n = 5 steps along, m = 8 around
  EXPECT_EQ(quarter.GetTriangleCount(), 2 * 5 * 8);
  // The outer rim lies at ring radius plus tube radius, 0.25 + 0.08 = 0.33.
  EXPECT_NEAR(quarter.m_vertices.back().y, 0.33f, 1e-6);  // ends at pi / 2 on the outer rim
  EXPECT_EQ(quarter.m_vertices.back().tu, 1.0f);
  EXPECT_EQ(quarter.m_vertices.back().tv, 0.0f);
}

TEST(D3DMesh, BadParametersLeaveTheMeshAlone) {
  CD3DMesh kept;
  // A small valid mesh goes in first: a generator that cleared its output before checking its
  // arguments would change the vertex count.
  ASSERT_TRUE(GenerateSphereMesh(1.0f, 1, 3, 1, 1, 1, kept));
  const size_t vertices = kept.m_vertices.size();
  const float nan = std::nanf("");
  const std::function<bool(CD3DMesh&)> refused[] = {
      [](CD3DMesh& m) { return GenerateSphereMesh(0.3f, 12, 2, 1, 1, 1, m); },
      [](CD3DMesh& m) { return GenerateSphereMesh(0.3f, 0, 16, 1, 1, 1, m); },
      [](CD3DMesh& m) { return GenerateSphereMesh(0.3f, 12, 16, 1, 0, 1, m); },
      [&](CD3DMesh& m) { return GenerateSphereMesh(nan, 12, 16, 1, 1, 1, m); },
      [](CD3DMesh& m) { return GenerateSphereMesh(1.0f, 1000, 1000, 1, 1, 1, m); },  // past 16-bit indices
      [](CD3DMesh& m) { return GenerateFrustumMesh(1, 1, 1, 2, 1, 1, 1, m); },
      [](CD3DMesh& m) { return GenerateFrustumMesh(0, 1, 1, 20, 1, 1, 1, m); },
      [](CD3DMesh& m) { return GenerateFrustumMesh(1, -1, 1, 20, 1, 1, 1, m); },
      [](CD3DMesh& m) { return GenerateTorusSegmentMesh(1, 0, 0, 1, 0.1f, 1, 20, 8, 1, 1, 1, 0, 1, 0, 1, m); },
      [](CD3DMesh& m) { return GenerateTorusSegmentMesh(0, 1, 1, 0, 0.1f, 1, 20, 8, 1, 1, 1, 0, 1, 0, 1, m); },
      [](CD3DMesh& m) { return GenerateTorusSegmentMesh(0, 1, 0, 1, 0, 1, 20, 8, 1, 1, 1, 0, 1, 0, 1, m); },
      [](CD3DMesh& m) { return GenerateTorusSegmentMesh(0, 1, 0, 1, 0.1f, 1, 2, 8, 1, 1, 1, 0, 1, 0, 1, m); },
      [](CD3DMesh& m) { return GenerateTorusSegmentMesh(0, 1e30f, 0, 1, 0.1f, 1, 20, 8, 1, 1, 1, 0, 1, 0, 1, m); },
      [](CD3DMesh& m) { return BuildShaftMesh(1, 2, 3, 1, 2, 3, 0.08f, false, m); },
      [](CD3DMesh& m) { return BuildConeMesh(1, 2, 3, 1, 2, 3, 0.1f, 0.05f, true, m); },
      [](CD3DMesh& m) { return BuildShaftMesh(0, 0, 0, 0.05f, 0, 0, 0.08f, true, m); },  // shorter than the shortening
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(refused[i](kept));
    EXPECT_EQ(kept.m_vertices.size(), vertices);
  }
}

TEST(D3DMesh, EmptySweepsGiveFiniteVerticesAndNoTriangles) {
  CD3DMesh ring;
  // Equal start and end angles give no steps along the ring: (0 + 1) * (8 + 1) = 9 vertices and 2
  // * 0 * 8 triangles.
  ASSERT_TRUE(GenerateTorusSegmentMesh(0.5f, 0.5f, 0, 2 * kPi, 0.1f, 1, 20, 8, 1, 1, 1, 0, 1, 0, 1, ring));
  EXPECT_EQ(ring.GetVertexCount(), 9);
  EXPECT_EQ(ring.GetTriangleCount(), 0);
  EXPECT_TRUE(AllFinite(ring));
  // Finite is not enough; the one ring of vertices must still stand at the angle asked for.
  for (const D3DVertex& v : ring.m_vertices) EXPECT_NEAR(std::atan2(v.y, v.x), 0.5, 1e-6);

  CD3DMesh line;
  // Here the sweep around the tube is empty. Half a turn takes 10 of the 20 steps, so (10 + 1) *
  // (0 + 1) = 11 vertices.
  ASSERT_TRUE(GenerateTorusSegmentMesh(0, kPi, 1, 1, 0.1f, 1, 20, 8, 1, 1, 1, 0, 1, 0, 1, line));
  EXPECT_EQ(line.GetVertexCount(), 11);
  EXPECT_EQ(line.GetTriangleCount(), 0);
  EXPECT_TRUE(AllFinite(line));
}

TEST(D3DMesh, EveryTriangleIsWoundOutward) {
  // 3 is the fewest sections accepted, as 2 is refused above; 29 and 30 stand on either side of a
  // change in the triangle flags.
  for (int sections : {3, 16, 29, 30, 40}) {
    SCOPED_TRACE(sections);
    CD3DMesh sphere;
    ASSERT_TRUE(GenerateSphereMesh(0.3f, 5, sections, 1.0f, 1.5f, 0.5f, sphere));
    EXPECT_EQ(ExpectWoundOutward(sphere, FromOrigin), 0);
    EXPECT_TRUE(AllFinite(sphere));
  }
  CD3DMesh cylinder, cone;
  ASSERT_TRUE(GenerateFrustumMesh(2.0f, 1.0f, 1.0f, 20, 1, 1, 1, cylinder));
  EXPECT_EQ(ExpectWoundOutward(cylinder, FromZAxis), 2);  // the two of the seam
  ASSERT_TRUE(GenerateFrustumMesh(1.0f, 0.2f, 1.0f, 12, 1, 1, 1, cone));
  EXPECT_EQ(ExpectWoundOutward(cone, FromZAxis), 2);

  const float rr = 1.0f;
  CD3DMesh torus;
  ASSERT_TRUE(GenerateTorusSegmentMesh(0.2f, 2.5f, 0, 2 * kPi, 0.25f, rr, 20, 12, 1, 1, 1, 0, 1, 0, 1, torus));
  // Outward on a torus is away from the nearest point of the ring's centre circle, found by the
  // angle of p. This works because the tube radius 0.25 is below the ring radius 1, so the tube
  // stays clear of the z axis.
  const auto fromRing = [rr](V3 p) {
    const double a = std::atan2(p.y, p.x);
    return Sub(p, V3{rr * std::cos(a), rr * std::sin(a), 0});
  };
  EXPECT_EQ(ExpectWoundOutward(torus, fromRing), 0);
}

// The builders' mesh runs from the start point (or 0.075 along the line)
// to the end point with the given radii; its normals point away from the
// axis and its faces outward.
void ExpectAlongLine(const CD3DMesh& mesh, V3 start, V3 end, double startRadius, double endRadius, bool shorten,
                     bool cylinder) {
  const V3 d = Sub(end, start);
  const double length = Len(d);
  const V3 u{d.x / length, d.y / length, d.z / length};
  const double from = shorten ? 0.075 : 0.0;
  double lo = 1e9, hi = -1e9;
  for (const D3DVertex& v : mesh.m_vertices) {
    // Splits the vertex into its distance t along the line and the part at right angles to it,
    // whose length is the radius there.
    const V3 rel = Sub(Pos(v), start);
    const double t = Dot(rel, u);
    const V3 radial = Sub(rel, V3{u.x * t, u.y * t, u.z * t});
    lo = std::min(lo, t);
    hi = std::max(hi, t);
    // f runs from 0 at the start of the mesh to 1 at its end. For a shortened cone of length 1
    // from radius 0.2 to 0.05, t = 0.075 gives f = 0 and 0.2, and t = 1 gives f = 1 and 0.05.
    const double f = (t - from) / (length - from);
    EXPECT_NEAR(Len(radial), startRadius + (endRadius - startRadius) * f, 1e-4);
    const V3 normal{v.nx, v.ny, v.nz};
    EXPECT_GT(Dot(normal, radial), 0.0);
    // A cone's normals may lean along the axis, so only a cylinder's are held at right angles to
    // it.
    if (cylinder) {
      EXPECT_NEAR(Dot(normal, u), 0.0, 1e-4);
    }
  }
  // The radius check would also accept vertices crowded at one end, so both ends must be reached.
  EXPECT_NEAR(lo, from, 1e-4);
  EXPECT_NEAR(hi, length, 1e-4);
  const auto outward = [&](V3 p) {
    const V3 rel = Sub(p, start);
    const double t = Dot(rel, u);
    return Sub(rel, V3{u.x * t, u.y * t, u.z * t});
  };
  // The two without area are the seam, as in a plain frustum.
  EXPECT_EQ(ExpectWoundOutward(mesh, outward), 2);
}

TEST(D3DMesh, ShaftsAndConesRunFromStartToEnd) {
  // (0,0,1) and (0,0,-3) run along z in both directions, where x and y give no heading to turn
  // towards.
  const V3 ends[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {-1, 0.5, -2}, {0.375, 0.2165, 0}, {0, 0, -3}};
  // Off the origin, so a mesh that was turned but not moved to the start point would not match.
  const V3 start{0.5, -0.25, 1};
  for (const V3& e : ends) {
    for (bool shorten : {false, true}) {
      SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z << " shorten " << shorten);
      const V3 end{start.x + e.x, start.y + e.y, start.z + e.z};
      CD3DMesh shaft, cone;
      ASSERT_TRUE(BuildShaftMesh(0.5f, -0.25f, 1, static_cast<float>(end.x), static_cast<float>(end.y),
                                 static_cast<float>(end.z), 0.08f, shorten, shaft));
      EXPECT_EQ(shaft.GetVertexCount(), 40);
      ExpectAlongLine(shaft, start, end, 0.08, 0.08, shorten, true);
      ASSERT_TRUE(BuildConeMesh(0.5f, -0.25f, 1, static_cast<float>(end.x), static_cast<float>(end.y),
                                static_cast<float>(end.z), 0.2f, 0.05f, shorten, cone));
      ExpectAlongLine(cone, start, end, 0.2, 0.05, shorten, false);
    }
  }
  // The two examples: a shaft of 0.433 - 0.075 = 0.358, and a cone along +z.
  CD3DMesh shaft;
  ASSERT_TRUE(BuildShaftMesh(0, 0, 0, 0.375f, 0.2165f, 0, 0.08f, true, shaft));
  double lo = 1e9, hi = -1e9;
  for (const D3DVertex& v : shaft.m_vertices) {
    // The projection on the line's unit direction; z drops out because this line has none.
    const double t = (v.x * 0.375 + v.y * 0.2165) / std::hypot(0.375, 0.2165);
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  EXPECT_NEAR(hi - lo, 0.358, 1e-3);
  CD3DMesh cone;
  ASSERT_TRUE(BuildConeMesh(0, 0, 0, 0, 0, 1, 0.2f, 0.05f, false, cone));
  for (const D3DVertex& v : cone.m_vertices) {
    const double r = std::hypot(v.x, v.y);
    // Vertices may lie only on the two end rings: at z = 1 with radius 0.05, or else at z = 0.
    if (std::abs(v.z - 1.0f) < 1e-5) EXPECT_NEAR(r, 0.05, 1e-5);
    else EXPECT_NEAR(v.z, 0.0, 1e-5);
  }
}

TEST(D3DMesh, AppendOffsetsTheCopyAndKeepsTheSource) {
  CD3DObject object;
  ASSERT_TRUE(GenerateSphereMesh(0.3f, 12, 16, 1, 1, 1, object.m_mesh));
  CD3DMesh shaft;
  ASSERT_TRUE(BuildShaftMesh(0, 0, 0, 1, 0, 0, 0.08f, false, shaft));
  // Kept for the comparison below: offsetting the indices in the source itself would show there.
  const CD3DMesh original = shaft;
  ASSERT_TRUE(AppendMeshToObject(object, shaft));
  ASSERT_TRUE(AppendMeshToObject(object, shaft));
  EXPECT_EQ(object.m_mesh.GetVertexCount(), 290);
  EXPECT_EQ(object.m_mesh.GetTriangleCount(), 416 + 80);
  for (int copy = 0; copy < 2; ++copy)
    for (int i = 0; i < 40; ++i) {
      // The sphere's 416 triangles come first, then 40 for each copy. The second copy's vertices
      // start at 210 + 40 = 250, so source index 0 becomes 250 and v2 must fall in 250 to 289.
      const D3DTriangle& t = object.m_mesh.m_triangles[static_cast<size_t>(416 + copy * 40 + i)];
      const D3DTriangle& s = shaft.m_triangles[static_cast<size_t>(i)];
      EXPECT_EQ(t.v1, s.v1 + 210 + 40 * copy);
      EXPECT_EQ(t.v3, s.v3 + 210 + 40 * copy);
      EXPECT_EQ(t.wFlags, s.wFlags);
      EXPECT_GE(t.v2, 210 + 40 * copy);
      EXPECT_LT(t.v2, 250 + 40 * copy);
    }
  for (size_t i = 0; i < shaft.m_triangles.size(); ++i) EXPECT_EQ(shaft.m_triangles[i].v1, original.m_triangles[i].v1);

  // 16-bit indices: an object never passes 65535 vertices.
  CD3DObject big;
  // 65500 + 40 = 65540 is past the limit, and a refused append must leave both lists as they were.
  big.m_mesh.m_vertices.resize(65500);
  EXPECT_FALSE(AppendMeshToObject(big, shaft));
  EXPECT_EQ(big.m_mesh.GetVertexCount(), 65500);
  EXPECT_EQ(big.m_mesh.GetTriangleCount(), 0);

  EXPECT_TRUE(FreeObjectMesh(object));
  EXPECT_TRUE(object.m_mesh.IsEmpty());
}

TEST(D3DMesh, PermuteTransformTranslateAndScale) {
  CD3DObject object;
  object.m_mesh.m_vertices.push_back(D3DVertex{1, 2, 3, 0.6f, 0.8f, 0, 0, 0});
  const auto at = [&]() { return object.m_mesh.m_vertices[0]; };
  EXPECT_TRUE(PermuteObjectMeshAxes(object, 0));
  EXPECT_EQ(at().x, 1);
  EXPECT_EQ(at().z, 3);
  // Shift 1 turns (x, y, z) into (-z, x, -y), so (1, 2, 3) becomes (-3, 1, -2). The normal goes
  // the same way: (0.6, 0.8, 0) becomes (0, 0.6, -0.8).
  EXPECT_TRUE(PermuteObjectMeshAxes(object, 1));
  EXPECT_EQ(at().x, -3);
  EXPECT_EQ(at().y, 1);
  EXPECT_EQ(at().z, -2);
  EXPECT_FLOAT_EQ(at().nx, 0.0f);
  EXPECT_FLOAT_EQ(at().ny, 0.6f);
  EXPECT_FLOAT_EQ(at().nz, -0.8f);
  EXPECT_TRUE(PermuteObjectMeshAxes(object, -1));  // back again (shift 2)
  EXPECT_EQ(at().x, 1);
  EXPECT_EQ(at().y, 2);
  EXPECT_EQ(at().z, 3);

  // A quarter turn about x, between the two z negations: +y goes to -z.
  Matrix* rx = AllocEulerRotationMatrix(0, kPi / 2, 0);
  ASSERT_NE(rx, nullptr);
  object.m_mesh.m_vertices[0] = D3DVertex{0, 1, 0, 0, 1, 0, 0, 0};
  EXPECT_TRUE(TransformObjectMesh(object, rx));
  // The caller owns the matrix. It can go before the checks because the turn is already written
  // into the vertices.
  FreeMatrix(rx);
  EXPECT_NEAR(at().y, 0, 1e-6);
  EXPECT_NEAR(at().z, -1, 1e-6);
  EXPECT_NEAR(at().nz, -1, 1e-6);
  EXPECT_FALSE(TransformObjectMesh(object, nullptr));

  EXPECT_TRUE(TranslateObjectMesh(object, 1, 2, 3));
  EXPECT_NEAR(at().x, 1, 1e-6);
  EXPECT_NEAR(at().y, 2, 1e-6);
  // The turn left z at -1 and the refused null matrix did not change it, so -1 + 3 = 2.
  EXPECT_NEAR(at().z, 2, 1e-6);

  // A zero factor leaves its normal component undivided, then the normal
  // is made unit length.
  object.m_mesh.m_vertices[0] = D3DVertex{1, 2, 3, 0.6f, 0.8f, 0, 0, 0};
  EXPECT_TRUE(ScaleObjectMesh(object, 2, 0, 1));
  EXPECT_EQ(at().x, 2);
  EXPECT_EQ(at().y, 0);
  EXPECT_EQ(at().z, 3);
  // nx is divided by its factor, 0.6 / 2 = 0.3, and ny stays 0.8. The length is about 0.854, which
  // gives a normal of about (0.351, 0.936, 0).
  const double len = std::hypot(0.3, 0.8);
  EXPECT_NEAR(at().nx, 0.3 / len, 1e-6);
  EXPECT_NEAR(at().ny, 0.8 / len, 1e-6);
  object.m_mesh.m_vertices[0] = D3DVertex{1, 1, 1, 0, 0, 0, 0, 0};
  EXPECT_TRUE(ScaleObjectMesh(object, 2, 2, 2));  // a zero normal stays zero
  EXPECT_EQ(at().nx, 0.0f);
}

}  // namespace
