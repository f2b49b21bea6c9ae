// Scene construction: node spheres, transition layout (parallel groups,
// slots, angles, bends) and the three arrow shapes.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "render3d/D3DAppContext.h"
#include "render3d/D3DFsm.h"
#include "util/Matrix.h"
#include "util/Messages.h"

namespace {

constexpr double kPi = std::numbers::pi;
// The arrow builders carry literals tied to this radius: BuildStraightArrow shortens by 0.375,
// which is 0.3 plus a starting gap of 0.075, and BuildCurvedArrow stops its tip 0.27 from the
// target's centre. A new radius needs new values there too, or tips float free of the sphere or
// sink into it.
constexpr float kNodeRadius = 0.3f;
constexpr float kTubeRadius = 0.08f;
constexpr float kLoopRadius = 0.25f;
// Slots run from 0 to this value less one and must stay below 0x8000, the bit LayoutTransitions
// adds for arrows that run against their group.
constexpr int kMaxGroup = 64;
// Shortest arrow drawn between nodes closer than a radius and the gap.
constexpr float kShortestArrow = 0.05f;

// A Euler rotation applied to the object's mesh; false when the matrix
// cannot be had.
bool TurnObject(CD3DObject& object, double a, double b, double c) {
  // The matrix is owned here and is released whether or not the transform succeeds. When it cannot
  // be had, the mesh keeps its old orientation.
  Matrix* m = AllocEulerRotationMatrix(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c));
  if (!m) return false;
  const bool ok = TransformObjectMesh(object, m);
  FreeMatrix(m);
  return ok;
}

// Sections round the full tubes; coarser forms take fewer.
constexpr int kSections = 20;
// The coarser tubes' sections (the last repeats the first).
constexpr int kCoarseSections[] = {5, 7, 9, 12};
// Steps round a torus piece joined to tubes of `sections`: the full shapes
// keep their 20, a coarser one takes its tubes' distinct sides.
int TorusSections(int sections) { return sections == kSections ? kSections : sections - 1; }

// Steps along a bend of `ringRadius` through `sweep` radians whose chords
// stay within a pixel of the arc at `pixelsPerUnit`; `full` when that
// scale is 0 (the full shapes).  As the section count the torus generator
// takes for a whole turn.
int StepsAlong(double ringRadius, double sweep, float pixelsPerUnit, int full) {
  // Writing the test as !(sweep > 0) also sends a NaN sweep to the full count, so the divisions by
  // sweep below never see one.
  if (pixelsPerUnit <= 0 || !(sweep > 0)) return full;
  const double radius = ringRadius * pixelsPerUnit;  // pixels
  // The chord of a step of angle a lies radius (1 - cos(a / 2)) inside.
  const double step = radius > 1.0 ? 2.0 * std::acos(1.0 - 1.0 / radius) : kPi;
  // A ring of radius 0.25 at 100 pixels per unit is 25 pixels wide in radius, so a step is 2
  // acos(0.96), about 0.568 radians. A sweep of 4 pi / 3 then needs 7.4 steps, rounded up to 8,
  // which is 12 for a whole turn. The 1e-9 below keeps a product that rounding lifts just over 12
  // from becoming 13.
  const int steps = std::max(2, static_cast<int>(std::ceil(sweep / step)));
  // The generator makes ceil(n x sweep / 2 pi) steps of n a turn.
  const int perTurn = static_cast<int>(std::ceil(steps * 2.0 * kPi / sweep - 1e-9));
  // The result counts steps for a whole turn, not for the sweep. It is at least 3 unless full is
  // smaller, and a coarse form never gets more steps than the full one.
  return std::min(full, std::max(3, perTurn));
}

// The frustum piece moved along z and appended.
bool AppendFrustum(CD3DObject& object, float height, float endRadius, float startRadius, float dz, int sections) {
  CD3DMesh piece;
  // The radii are passed end first, then start. Callers stack pieces by giving the height reached
  // so far as dz.
  if (!GenerateFrustumMesh(height, endRadius, startRadius, sections, 1, 1, 1, piece)) return false;
  if (dz != 0.0f) TranslateMesh(piece, 0, 0, dz);
  return AppendMeshToObject(object, piece);
}

// The value is a multiple of the tube radius, as BuildCurvedArrow reads it. Groups of up to 5 get
// the floor of 3.5; 6 members give 24 / (2 pi), about 3.82, so larger groups bulge further and
// leave room between their arrows.
float Bend(int32_t groupSize) {
  return std::max(static_cast<float>(4.0 * groupSize / (2.0 * kPi)), 3.5f);
}

// The flags follow the label value: below 0 phrase, 0 zero transition.
void FlagsFromLabel(CD3DTransition& t) {
  if (t.m_nLabel < 0) {
    t.m_nState |= D3DSTATE_PHRASE_TRANSITION;
  } else if (t.m_nLabel == 0) {
    t.m_nState &= ~D3DSTATE_PHRASE_TRANSITION;
    t.m_nState |= D3DSTATE_ZERO_TRANSITION;
  } else {
    t.m_nState &= ~D3DSTATE_PHRASE_TRANSITION;
  }
}

}  // namespace

// ---- nodes ----

bool CD3DFsm::CreateSphereObject(float x, float y, float z, float, CD3DObject& object) {
  // Every node has the same sphere: generated once.
  static const CD3DMesh unit = [] {
    CD3DMesh m;
    GenerateSphereMesh(kNodeRadius, 12, 16, 1, 1, 1, m);
    return m;
  }();
  // An empty unit sphere means the single generation gave nothing; the object is then left as it
  // was.
  if (unit.IsEmpty()) return false;
  CD3DMesh sphere = unit;
  // The copy is moved, not the shared unit, which later nodes start from.
  const bool atOrigin = x == 0 && y == 0 && z == 0;
  if (!atOrigin) TranslateMesh(sphere, x, y, z);
  // The shared coarser spheres stand for the mesh when it is the sphere
  // alone at the origin (as every node is built).
  const bool alone = object.m_mesh.IsEmpty() && atOrigin;
  // The mesh is appended, so whatever the object already held stays. That is why alone has to be
  // worked out before this call: afterwards the mesh is no longer empty.
  const bool ok = AppendMeshToObject(object, sphere);
  // Old detail levels would show the mesh as it was before the append, so they go even when no new
  // ones follow.
  object.m_detail.clear();
  if (ok && alone) {
    object.m_detail = SphereDetailLevels();
    object.m_fDetailFeature = kNodeRadius;
  }
  FreeMesh(sphere);
  if (!ok) return false;
  object.m_nShape = D3DOBJ_SPHERE;
  BindLabelTexture(object);
  return true;
}

bool CD3DFsm::InsertNode(float x, float y, float z, int32_t labelKind, const std::string& label, int32_t position) {
  // A position equal to the node count is allowed and appends.
  if (position < 0 || position > GetNodeCount()) return false;
  CD3DEditLock lock(m_pContext);
  auto node = std::make_unique<CD3DNode>();
  // The reference outlives the move into m_ppNodes because the node itself stays where it is on
  // the heap; only its owner changes.
  CD3DNode& n = *node;
  m_ppNodes.insert(m_ppNodes.begin() + position, std::move(node));
  for (int32_t i = position + 1; i < GetNodeCount(); ++i) m_ppNodes[static_cast<size_t>(i)]->m_nIndex = i;
  n.m_strLabel = label;
  n.m_nLabelKind = labelKind;
  // Elements 0 to 2 are the node's centre. The mesh does not contain it, so the layout and arrow
  // code read the position from here.
  n.m_afShape[0] = x;
  n.m_afShape[1] = y;
  n.m_afShape[2] = z;
  n.m_afShape[3] = kNodeRadius;
  n.m_nIndex = position;
  n.m_transitions.clear();
  // The node is looked up again by its position, so it must already be in the list. If building
  // fails, false is returned and the node remains in the list.
  return CreateNodeObject(position);
}

bool CD3DFsm::CreateNodeObject(int32_t node) {
  CD3DNode* n = GetNode(node);
  if (!n) return false;
  CD3DEditLock lock(m_pContext);
  // Built at the origin: every frame moves it to its centre.
  if (!CreateSphereObject(0, 0, 0, n->m_afShape[3], *n)) return false;
  // The state is applied after the mesh exists.
  n->SetState(this, D3DCHANGE_NONE, true);
  return true;
}

// ---- transition layout ----

bool CD3DFsm::LayoutTransitions(int32_t count, int32_t except) {
  count = std::clamp(count, 0, GetTransitionCount());
  struct Old {
    int32_t shape, slot;
    float angle, bend;
  };
  std::vector<Old> old(static_cast<size_t>(count));
  // The built shape's ends (shape parameters 0-5; a loop's node 0-2) are
  // where its nodes are.
  auto EndsInPlace = [&](const CD3DTransition& t) {
    const CD3DNode* from = GetNode(t.m_nFrom);
    const CD3DNode* to = GetNode(t.m_nTo);
    if (!from || !to) return false;
    if (!std::equal(from->m_afShape, from->m_afShape + 3, t.m_afShape)) return false;
    // For a loop, elements 3 and 4 hold its tube and ring radius instead of a second end, so
    // comparing them with a node centre would force a rebuild every time.
    return t.m_bSelfLoop || std::equal(to->m_afShape, to->m_afShape + 3, t.m_afShape + 3);
  };
  for (int32_t i = 0; i < count; ++i) {
    CD3DTransition& t = *m_ppTransitions[static_cast<size_t>(i)];
    // The previous layout has to be saved before the resets below and the angle writes further
    // down, since the rebuild decision compares against it.
    old[static_cast<size_t>(i)] = {t.m_nShape, t.m_nSlot, t.m_afShape[8], t.m_afShape[7]};
    t.m_bRebuild = 0;
    t.m_nSlot = -1;
    // A group size of -1 marks a transition not yet grouped; the pass below relies on it to place
    // each one once.
    t.m_nGroupSize = -1;
  }

  bool reported = false;
  std::vector<int32_t> group;
  for (int32_t b = 0; b < count; ++b) {
    CD3DTransition& first = *m_ppTransitions[static_cast<size_t>(b)];
    if (first.m_nGroupSize >= 0) continue;
    const int32_t f = first.m_nFrom, to = first.m_nTo;
    group.assign(1, b);
    if (const CD3DNode* from = GetNode(f)) {
      // Parallel means joining the same two nodes in either direction. Candidates come from the
      // start node's own list, and the search in the group keeps an index that is listed twice
      // from taking two places.
      for (int32_t k : from->m_transitions) {
        if (k < 0 || k >= count || k == b) continue;
        const CD3DTransition& t = *m_ppTransitions[static_cast<size_t>(k)];
        if (t.m_nGroupSize >= 0) continue;
        if (!((t.m_nFrom == f && t.m_nTo == to) || (t.m_nFrom == to && t.m_nTo == f))) continue;
        if (std::find(group.begin(), group.end(), k) != group.end()) continue;
        group.push_back(k);
      }
    }
    const int32_t n = static_cast<int32_t>(group.size());
    if (n == 1) {
      // A lone transition keeps slot -1 and is not in a group, which leads to a straight arrow or
      // a detour below, or to a loop at angle 0.
      first.m_nGroupSize = 1;
      first.m_bInGroup = 0;
      continue;
    }
    if (n > kMaxGroup && !reported) {
      PrMessageBox("Error", MB_OK | MB_ICONERROR, "To many parallel transitions between Nodes (max=64).");
      reported = true;
    }
    // Members past the 64th take the 64 places again in turn.
    const int32_t places = std::min(n, kMaxGroup);
    for (int32_t k = 0; k < n; ++k) {
      CD3DTransition& t = *m_ppTransitions[static_cast<size_t>(group[static_cast<size_t>(k)])];
      // With 65 members the last one has k = 64 and gets slot 0 again, sharing the place of the
      // first.
      t.m_nSlot = k % places;
      // Marks an arrow that runs against the group's first member. The mark lasts until the angle
      // is computed below, where it is taken off again. In a group of loops both ends equal f, so
      // none is marked.
      if (t.m_nFrom != f && t.m_nTo == f) t.m_nSlot += 0x8000;
      t.m_nGroupSize = places;
      t.m_bInGroup = 1;
    }
  }

  for (int32_t i = 0; i < count; ++i) {
    CD3DTransition& t = *m_ppTransitions[static_cast<size_t>(i)];
    if (t.m_nFrom == t.m_nTo && t.m_nFrom >= 0) t.m_bSelfLoop = 1;
    const Old& was = old[static_cast<size_t>(i)];
    const double n = t.m_nGroupSize > 0 ? t.m_nGroupSize : 1;
    if (t.m_bSelfLoop) {
      t.m_nShape = D3DOBJ_SELF_LOOP;
      // Loops of one node are spread evenly round it: slot 1 of 4 gives pi / 2.
      const double angle = t.m_bInGroup ? (t.m_nSlot & 0x7FFF) * 2.0 * kPi / n : 0.0;
      // A loop keeps its direction in elements 5 to 7, where an arrow has its end, tube radius and
      // bend. Element 8 is the angle in both cases.
      t.m_afShape[5] = static_cast<float>(std::cos(angle));
      t.m_afShape[6] = 0.0f;
      t.m_afShape[7] = static_cast<float>(std::sin(angle));
      t.m_afShape[8] = static_cast<float>(angle);
    } else if (t.m_bInGroup) {
      t.m_nShape = D3DOBJ_CURVED_ARROW;
      double angle;
      if (t.m_nSlot >= 0x8000) {
        t.m_nSlot -= 0x8000;
        // The curve is turned about the arrow's own line, which points the other way here, so the
        // angle is counted backwards from pi. In a group of three, slot 1 gives 2 pi / 3 for an
        // arrow along the group and pi / 3 for one against it.
        angle = kPi - t.m_nSlot * 2.0 * kPi / n;
      } else {
        angle = t.m_nSlot * 2.0 * kPi / n;
      }
      t.m_afShape[8] = static_cast<float>(angle);
      t.m_afShape[7] = Bend(t.m_nGroupSize);
    } else if (float angle = 0, bend = 0; DetourAround(t, angle, bend)) {
      t.m_nShape = D3DOBJ_CURVED_ARROW;
      // Both values come from DetourAround, which tries fixed angles and bends, so unchanged nodes
      // give bit-identical floats and the exact comparison below holds.
      t.m_afShape[8] = angle;
      t.m_afShape[7] = bend;
    } else {
      t.m_nShape = D3DOBJ_STRAIGHT_ARROW;
    }
    // What differs from the built shape is built again, and only that:
    // a shape of the same kind, place, angle and bend between ends that
    // did not move is the same shape.
    const bool same = t.m_nShape == was.shape && t.m_nSlot == was.slot && !t.m_mesh.IsEmpty() &&
                      (t.m_nShape == D3DOBJ_STRAIGHT_ARROW ||
                       (t.m_afShape[8] == was.angle && (t.m_bSelfLoop || t.m_afShape[7] == was.bend))) &&
                      EndsInPlace(t);
    // An empty mesh counts as changed, so a transition whose earlier build failed is tried again.
    // A straight arrow has no angle or bend to compare.
    t.m_bRebuild = same ? 0 : 1;
  }

  CD3DEditLock lock(m_pContext);
  // Building waits until the whole layout is known, because a group's size fixes the bend of its
  // members.
  for (int32_t i = 0; i < count; ++i) {
    CD3DTransition& t = *m_ppTransitions[static_cast<size_t>(i)];
    if (!t.m_bRebuild || i == except) continue;
    t.DiscardShape();
    CreateTransitionObject(i);
  }
  return true;
}

// Finds a curve for a single arrow whose straight line would run through another node. Returns
// false, with angle and bend untouched, when the line is free or when no tried curve is; callers
// then draw the straight arrow.
bool CD3DFsm::DetourAround(const CD3DTransition& t, float& angle, float& bend) const {
  const CD3DNode* from = GetNode(t.m_nFrom);
  const CD3DNode* to = GetNode(t.m_nTo);
  if (!from || !to || t.m_nFrom == t.m_nTo) return false;
  const float* a = from->m_afShape;
  const float* b = to->m_afShape;
  // A tube clears a sphere when its axis stays a tube radius and a little
  // more away from the sphere's surface.
  constexpr double kClear = kNodeRadius + 1.5 * kTubeRadius;
  auto Distance2 = [](const float* p, const float* q) {
    const double x = double(p[0]) - q[0], y = double(p[1]) - q[1], z = double(p[2]) - q[2];
    return x * x + y * y + z * z;
  };
  std::vector<const float*> others;
  bool blocked = false;
  const double ab[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
  const double length2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  // Nodes at the same place have no line between them, and the projection below divides by this
  // value.
  if (!(length2 > 0)) return false;
  for (int32_t i = 0; i < GetNodeCount(); ++i) {
    if (i == t.m_nFrom || i == t.m_nTo) continue;
    const CD3DNode* n = GetNode(i);
    if (!n) continue;
    const float* c = n->m_afShape;
    // Nodes away from the line are collected as well, since a curve that avoids one sphere may
    // swing into another.
    others.push_back(c);
    const double along =
        ((double(c[0]) - a[0]) * ab[0] + (double(c[1]) - a[1]) * ab[1] + (double(c[2]) - a[2]) * ab[2]) / length2;
    // Clamping keeps the nearest point between the two ends. For ends (0,0,0) and (4,0,0) and a
    // node at (2,0.4,0), s is 0.5 and the squared distance 0.16 is below 0.42 squared, 0.1764, so
    // the line is blocked; at (2,0.5,0) it would be free.
    const double s = std::clamp(along, 0.0, 1.0);
    const float nearest[3] = {static_cast<float>(a[0] + s * ab[0]), static_cast<float>(a[1] + s * ab[1]),
                              static_cast<float>(a[2] + s * ab[2])};
    if (Distance2(c, nearest) < kClear * kClear) blocked = true;
  }
  if (!blocked) return false;
  // The least bend first, then the angles round the line; the first curve
  // whose every point stays off the other spheres.
  for (float tryBend : {3.5f, 5.0f, 7.0f, 10.0f, 14.0f}) {
    for (int k = 0; k < 8; ++k) {
      CD3DObject curve;
      // BuildCurvedArrow reads tube radius, bend and angle from the object, so all three are set
      // before the call. The scratch object uses the fewest sections, which keeps up to 40 trials
      // cheap.
      curve.m_afShape[6] = kTubeRadius;
      curve.m_afShape[7] = tryBend;
      curve.m_afShape[8] = static_cast<float>(k * kPi / 4);
      if (!BuildCurvedArrow(a, b, curve, kCoarseSections[0])) continue;
      // The limit, 0.34, is smaller than the 0.42 used above because these points lie on the
      // tube's surface, not on its axis.
      const double clear = kNodeRadius + 0.5 * kTubeRadius;
      bool ok = true;
      for (const D3DVertex& v : curve.m_mesh.m_vertices) {
        const float p[3] = {v.x, v.y, v.z};
        for (const float* c : others)
          if (Distance2(p, c) < clear * clear) {
            ok = false;
            break;
          }
        if (!ok) break;
      }
      if (ok) {
        bend = tryBend;
        angle = curve.m_afShape[8];
        return true;
      }
    }
  }
  return false;
}

// Builds the full shape of one transition at once and registers its coarser forms for later. Slot,
// group and angle must already be set by LayoutTransitions; a detour is worked out again here.
bool CD3DFsm::CreateTransitionObject(int32_t transition) {
  CD3DTransition* t = GetTransition(transition);
  if (!t) return false;
  const CD3DNode* from = GetNode(t->m_nFrom);
  const CD3DNode* to = GetNode(t->m_nTo);
  if (!from || !to) return false;
  CD3DEditLock lock(m_pContext);
  FreeMesh(t->m_mesh);
  if (t->m_nFrom == t->m_nTo) t->m_bSelfLoop = 1;
  const float a[3] = {from->m_afShape[0], from->m_afShape[1], from->m_afShape[2]};
  const float b[3] = {to->m_afShape[0], to->m_afShape[1], to->m_afShape[2]};
  bool built;
  if (t->m_bSelfLoop) {
    t->m_nShape = D3DOBJ_SELF_LOOP;
    // The centre is recorded so that the next layout can tell whether the node has moved since
    // this shape was built.
    std::copy(a, a + 3, t->m_afShape);
    t->m_afShape[3] = kTubeRadius;
    t->m_afShape[4] = kLoopRadius;
    built = CreateSelfLoopObject(a[0], a[1], a[2], t->m_afShape[8], *t);
  } else if (t->m_bInGroup) {
    t->m_nShape = D3DOBJ_CURVED_ARROW;
    std::copy(a, a + 3, t->m_afShape);
    std::copy(b, b + 3, t->m_afShape + 3);
    // Elements 6 to 8 are inputs to the build. The angle in element 8 is not written on this path:
    // it is the one the layout left.
    t->m_afShape[6] = kTubeRadius;
    t->m_afShape[7] = Bend(t->m_nGroupSize);
    built = CreateCurvedArrowObject(a, b, *t);
  } else if (float angle = 0, bend = 0; DetourAround(*t, angle, bend)) {
    t->m_nShape = D3DOBJ_CURVED_ARROW;
    std::copy(a, a + 3, t->m_afShape);
    std::copy(b, b + 3, t->m_afShape + 3);
    t->m_afShape[6] = kTubeRadius;
    t->m_afShape[7] = bend;
    t->m_afShape[8] = angle;
    built = CreateCurvedArrowObject(a, b, *t);
  } else {
    t->m_nShape = D3DOBJ_STRAIGHT_ARROW;
    std::copy(a, a + 3, t->m_afShape);
    std::copy(b, b + 3, t->m_afShape + 3);
    t->m_afShape[6] = kTubeRadius;
    built = CreateStraightArrowObject(a, b, *t);
  }
  // The label flags are updated even if the build failed.
  FlagsFromLabel(*t);
  if (!built) {
    // What could not be built keeps no shape.
    t->FreeShape();
    return false;
  }
  // The same shape with fewer sections, for small sizes on the screen:
  // each made when it is first drawn.
  t->m_detail.clear();
  t->m_fDetailFeature = kTubeRadius;
  struct Shape {
    int32_t kind;
    float shape[9];
    float from[3], to[3];
  } shape{t->m_nShape, {}, {a[0], a[1], a[2]}, {b[0], b[1], b[2]}};
  // The snapshot is taken by value because the coarse meshes are made later, when the transition's
  // own parameters or its nodes may have changed.
  std::copy(t->m_afShape, t->m_afShape + 9, shape.shape);
  for (int sections : kCoarseSections) {
    const float limit = DetailLimit(sections - 1, kTubeDetailError);
    // The limit is a size in pixels for the tube radius, so dividing by that radius gives the
    // scale at which this level is used. A limit of 4 would mean 50 pixels per unit, and the bends
    // get steps to suit.
    const float pixelsPerUnit = limit / kTubeRadius;
    auto build = [shape, sections, pixelsPerUnit](CD3DMesh& mesh) {
      CD3DObject coarse;
      // The curved builder takes its tube radius, bend and angle from here, so the coarse form
      // follows the same path as the full one.
      std::copy(shape.shape, shape.shape + 9, coarse.m_afShape);
      bool ok;
      if (shape.kind == D3DOBJ_SELF_LOOP)
        ok = BuildSelfLoop(shape.from[0], shape.from[1], shape.from[2], shape.shape[8], coarse, sections,
                           pixelsPerUnit);
      else if (shape.kind == D3DOBJ_CURVED_ARROW)
        ok = BuildCurvedArrow(shape.from, shape.to, coarse, sections, pixelsPerUnit);
      else
        ok = BuildStraightArrow(shape.from, shape.to, coarse, sections);
      // The target mesh is replaced only by a complete build.
      if (ok) mesh = std::move(coarse.m_mesh);
      return ok;
    };
    t->m_detail.push_back({nullptr, limit,
                           std::make_shared<CD3DLazyMesh>(std::move(build))});
  }
  // Transitions are built in scene coordinates: their batch sits at the
  // origin.
  t->SetState(this, D3DCHANGE_NONE, true);
  return true;
}

// ---- arrow shapes ----

bool CreateStraightArrowObject(const float from[3], const float to[3], CD3DObject& object, float tube) {
  const double dx = double(to[0]) - from[0], dy = double(to[1]) - from[1], dz = double(to[2]) - from[2];
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The message for coinciding ends is shown here; BuildStraightArrow checks again but stays
  // silent, as the coarse forms call it directly.
  if (!(length > 0.0)) {
    PrMessageBox("Error in CreateStraightArrowObject", MB_OK, "Arrow Length<=0 Length=%f", length);
    return false;
  }
  return BuildStraightArrow(from, to, object, kSections, tube);
}

bool BuildStraightArrow(const float from[3], const float to[3], CD3DObject& object, int sections, float tube) {
  const double dx = double(to[0]) - from[0], dy = double(to[1]) - from[1], dz = double(to[2]) - from[2];
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(length > 0.0)) return false;
  FreeObjectMesh(object);
  // The pieces form an arrow of length 1 along z, with radii in tube units: a shaft to 0.8, a
  // flare to 1.6 by 0.85, and a point narrowing to 0.2 at 1. A failure here can leave part of it
  // in the object, and CreateTransitionObject then frees the shape.
  if (!AppendFrustum(object, 0.8f, 1.0f, 1.0f, 0.0f, sections) ||
      !AppendFrustum(object, 0.05f, 1.6f, 1.0f, 0.8f, sections) ||
      !AppendFrustum(object, 0.15f, 0.2f, 1.6f, 0.85f, sections))
    return false;
  object.m_nShape = D3DOBJ_STRAIGHT_ARROW;
  // Nodes closer than a radius and the gap get a short arrow that still
  // points the right way.
  const float shaft = std::max(static_cast<float>(length) - 0.375f, kShortestArrow);
  // For ends 3 apart the shaft is 2.625 long. Moved by 0.075, it covers 0.075 to 2.7 from the
  // start centre, so it begins inside one sphere and ends at the surface of the other.
  ScaleObjectMesh(object, tube, tube, shaft);
  TranslateObjectMesh(object, 0, 0, 0.075f);
  PermuteObjectMeshAxes(object, 1);
  // Rounding can push dz / length just past 1 for a vertical arrow, and asin would then give NaN;
  // hence the clamp.
  if (!TurnObject(object, std::atan2(dy, dx) + kPi, kPi / 2, std::asin(std::clamp(dz / length, -1.0, 1.0))))
    return false;
  TranslateObjectMesh(object, from[0], from[1], from[2]);
  return true;
}

bool CD3DFsm::CreateSelfLoopObject(float x, float y, float z, float angle, CD3DObject& object) {
  // Element 8 supplies the angle through the caller. The label texture is bound here and not in
  // the builder, so the coarse forms get geometry alone.
  if (!BuildSelfLoop(x, y, z, angle, object, kSections)) return false;
  BindLabelTexture(object);
  return true;
}

bool BuildSelfLoop(float x, float y, float z, float angle, CD3DObject& object, int sections, float pixelsPerUnit) {
  // Cosine and sine of 60 degrees. The ring's centre lies 0.5 from the node and its radius is
  // 0.25, so lines from the node touch it at (0.375, 0.2165) and (0.375, -0.2165). The two shafts
  // run there and meet the ring without a kink.
  const double c = 0.5, s = std::sqrt(3.0) / 2.0;
  const float k = static_cast<float>((1.0 / c - c) * kLoopRadius);
  const int around = TorusSections(sections);
  const int along = StepsAlong(kLoopRadius, 4 * kPi / 3, pixelsPerUnit, 20);
  FreeObjectMesh(object);
  CD3DMesh piece;
  if (BuildShaftMesh(0, 0, 0, k, static_cast<float>(kLoopRadius * s), 0, kTubeRadius, true, piece, sections))
    AppendMeshToObject(object, piece);
  CD3DMesh torus;
  // The arc covers 240 degrees and leaves open the 120 degrees facing the node, where the shafts
  // join. Without the arc the build fails, while a shaft that cannot be made is simply left out.
  if (!GenerateTorusSegmentMesh(static_cast<float>(-2 * kPi / 3), static_cast<float>(2 * kPi / 3), 0,
                                static_cast<float>(2 * kPi), kTubeRadius, kLoopRadius, along, around, 1, 1, 1, 0, 1,
                                0, 1, torus))
    return false;
  TranslateMesh(torus, static_cast<float>(kLoopRadius / c), 0, 0);
  AppendMeshToObject(object, torus);
  CD3DMesh back;
  if (BuildShaftMesh(0, 0, 0, k, static_cast<float>(-kLoopRadius * s), 0, kTubeRadius, false, back, sections))
    AppendMeshToObject(object, back);
  object.m_nShape = D3DOBJ_SELF_LOOP;
  // The loop is turned while the node's centre is still the origin, so it swings round the node;
  // the move to the node comes last.
  if (!TurnObject(object, kPi / 2, angle, kPi / 2)) return false;
  TranslateObjectMesh(object, x, y, z);
  return true;
}

bool CD3DFsm::CreateCurvedArrowObject(const float from[3], const float to[3], CD3DObject& object) {
  if (!BuildCurvedArrow(from, to, object, kSections)) return false;
  BindLabelTexture(object);
  return true;
}

// The path lies in the xy plane with its ends at (0, -u) and (0, u): a straight run, a circular
// arc bulging towards x, and a second run that carries the arrow head. It is then turned by phi,
// aligned with the ends and moved into place.
bool BuildCurvedArrow(const float from[3], const float to[3], CD3DObject& object, int sections,
                      float pixelsPerUnit) {
  const double r = object.m_afShape[6] > 0 ? object.m_afShape[6] : kTubeRadius;
  const double bend = object.m_afShape[7];
  const double phi = object.m_afShape[8];
  const double dx = double(to[0]) - from[0], dy = double(to[1]) - from[1], dz = double(to[2]) - from[2];
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double u = length / 2;
  const double w = r * bend;
  // w is how far the arc's peak stands off the straight line, and B is the offset at which the
  // straight runs meet the arc.
  const double B = 0.65 * w;
  const double C = 2 * w - B;
  const double D = u * u;
  const double s = w - B;
  const double E = -2 * (w * C + D) * s;
  // Coinciding ends give a discriminant of 0 that rounding may push below.
  const double disc = std::max(0.0, E * E - 4 * (D + w * w) * s * s * C * C);
  // R is the larger root of C²R² + ER + (D + w²)s² = 0, the condition that both runs touch the arc
  // as tangents. With r 0.08, bend 3.5 and ends 4 apart, w is 0.28, B 0.182, R about 5.58 and
  // theta about 0.188.
  const double R = (std::sqrt(disc) - E) / (2 * C * C);
  const double cosTheta = std::clamp((B + R - w) / R, -1.0, 1.0);
  const double theta = std::acos(cosTheta);
  const double sinTheta = std::sin(theta);
  // Stops before the division by sinTheta. A bend of 0 makes C zero and R NaN, which the negated
  // comparison also refuses.
  if (!(R > 0) || !(sinTheta > 1e-9)) return false;
  // The runs meet the arc at y = -g and y = g, which equals R sinTheta; in the example above it is
  // about 1.041.
  const double g = u - cosTheta * B / sinTheta;

  FreeObjectMesh(object);
  CD3DMesh piece;
  if (BuildConeMesh(0, static_cast<float>(-u), 0, static_cast<float>(B), static_cast<float>(-g), 0,
                    static_cast<float>(r), static_cast<float>(r), false, piece, sections))
    AppendMeshToObject(object, piece);
  // The full count is per turn and chosen to give about 20 steps on the arc itself: theta 0.188
  // gives 334 a turn, of which the arc takes 20. The cap of 2000 applies once theta falls below
  // about 0.031.
  const int along =
      StepsAlong(R, 2 * theta, pixelsPerUnit, static_cast<int>(std::clamp(20.0 * kPi / theta, 3.0, 2000.0)));
  const int around = TorusSections(sections);
  CD3DMesh arc;
  if (!GenerateTorusSegmentMesh(static_cast<float>(-theta), static_cast<float>(theta), 0, static_cast<float>(2 * kPi),
                                static_cast<float>(r), static_cast<float>(R), along, around, 1, 1, 1, 0, 1, 0, 1, arc))
    return false;
  // The move puts the arc's peak at x = w and its ends at (B, -g) and (B, g), where the straight
  // runs stop.
  TranslateMesh(arc, static_cast<float>(w - R), 0, 0);
  AppendMeshToObject(object, arc);
  const double tipX = 0.27 * sinTheta, tipY = u - 0.27 * cosTheta;
  // The widest part of the head is a quarter of the way from the arc's end to the tip. In the
  // example the arc ends at (0.182, 1.041), the tip is at (0.050, 1.735) and the head is widest at
  // about (0.149, 1.215).
  const double midX = (3 * B + tipX) / 4, midY = (3 * g + tipY) / 4;
  if (BuildConeMesh(static_cast<float>(B), static_cast<float>(g), 0, static_cast<float>(midX),
                    static_cast<float>(midY), 0, static_cast<float>(r), static_cast<float>(1.6 * r), false, piece,
                    sections))
    AppendMeshToObject(object, piece);
  if (BuildConeMesh(static_cast<float>(midX), static_cast<float>(midY), 0, static_cast<float>(tipX),
                    static_cast<float>(tipY), 0, static_cast<float>(1.6 * r), static_cast<float>(0.2 * r), false,
                    piece, sections))
    AppendMeshToObject(object, piece);
  object.m_nShape = D3DOBJ_CURVED_ARROW;
  // The turn by phi must come before the alignment below, while the line between the ends still
  // lies on a coordinate axis.
  if (!TurnObject(object, kPi / 2, phi, kPi / 2)) return false;
  PermuteObjectMeshAxes(object, 2);
  // Unlike the straight arrow, a curve can be built between coinciding ends, so the division needs
  // this guard.
  const double pitch = length > 0 ? std::asin(std::clamp(dz / length, -1.0, 1.0)) : 0.0;
  if (!TurnObject(object, std::atan2(dy, dx) + kPi, kPi / 2, pitch)) return false;
  // The curve was built around the middle of its line, so it moves to the midpoint of the two ends
  // and not to the start, as the straight arrow does.
  TranslateObjectMesh(object, static_cast<float>((double(from[0]) + to[0]) / 2),
                      static_cast<float>((double(from[1]) + to[1]) / 2),
                      static_cast<float>((double(from[2]) + to[2]) / 2));
  return true;
}
