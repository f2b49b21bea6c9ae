// (interface published)
// The 3D scene of one network: a grammar's items as a helix, a procedure's
// stations and transitions, or a parse tree.  It holds the drawable nodes
// and transitions, the view parameters that make the scene turn, the
// context of the view that shows it and, for a procedure, the init and exit
// instruction trees and the variables.  Its archive record (D3DFsmArchive,
// D3DFsmArchive.cpp) sits inside the network and procedure archives.
//
// Ownership: the scene owns its nodes, transitions and variables.  The two
// instruction trees and every transition's tree are shared (XuTreePtr) with
// the procedure data and the grammar's station tables.  The context belongs
// to the view window (see D3DAppContext.h); the scene only refers to it.
// Objects own their mesh arrays; back-end resources (batch, matrix,
// material, texture) are handles into the context's tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FsmNetwork.h"
#include "engine/Variable.h"
#include "engine/XuNode.h"
#include "platform/core/Archive.h"
#include "platform/gfx/RenderDevice.h"
#include "render3d/D3DMesh.h"
#include "render3d/LabelPlacement.h"
#include "render3d/Matrix4.h"

class CD3DAppContext;
class CD3DFsm;
class CLabelTexture;

// A handle into a context's device tables; 0 = none.
using D3DHandle = uint32_t;

// Shape kinds (m_nShape).
enum D3DShapeKind : int32_t {
  D3DOBJ_NONE = -1,
  D3DOBJ_SPHERE = 1,          // 0-2 centre; 3 radius
  D3DOBJ_STRAIGHT_ARROW = 2,  // 0-2 from; 3-5 to; 6 shaft radius
  D3DOBJ_CURVED_ARROW = 3,    // 0-2 from; 3-5 to; 6 tube radius; 7 bend; 8 group angle
  D3DOBJ_SELF_LOOP = 4,       // 0-2 node centre; 3 tube radius; 4 loop radius; 5 cos; 6 zero; 7 sin; 8 angle
};
// Shape parameters stored for a kind: 4, 7, 9, 9, else 0.
int ShapeParameterCount(int32_t shape);

// Label kinds (m_nLabelKind); -1 = none.
enum LabelKind : int32_t {
  LABEL_NONE = -1,
  LABEL_NODE = 0,         // station of a procedure network
  LABEL_TRANSITION = 1,   // transition
  LABEL_PROC = 2,         // phrase item of a grammar view
  LABEL_TERM = 3,         // word-class item of a grammar view
  LABEL_STATION = 4,      // station shown with the node texture
  LABEL_BACKGROUND = 5,   // background image named by its label
  LABEL_PSEUDO_PROC = 6,  // pseudo-phrase item of a grammar view
};
// "Node", "Transition", "Proc", "Term", "Station", "", "PseuPr"; null for
// other values.
const char* LabelKindWord(int32_t kind);

// State flags (m_nState); part of the label-texture key.
enum : int32_t {
  D3DSTATE_SELECTED = 0x01,
  D3DSTATE_MARKED = 0x08,             // magenta stripe on a node
  D3DSTATE_HIGHLIGHTED = 0x10,        // olive stripe: begin station, pseudo-phrase entries
  D3DSTATE_END_STATION = 0x20,        // pink stripe
  D3DSTATE_PHRASE_TRANSITION = 0x40,  // label value below 0
  D3DSTATE_ZERO_TRANSITION = 0x80,    // label value 0
};
// The label-table flags of a node's name shown facing the viewer
// (m_bFacingNodeLabels): a class's as a word's, others in the phrase colour.
inline int32_t FacingNodeLabelFlags(int32_t labelKind) {
  return labelKind == LABEL_TERM ? 0 : D3DSTATE_PHRASE_TRANSITION;
}

// Change codes of CD3DObject::SetState; other codes change nothing.
enum D3DStateChange : int {
  D3DCHANGE_NONE = 0,
  D3DCHANGE_TOGGLE_SELECTED = 1,
  D3DCHANGE_HIGHLIGHT = 3,    // nodes (label kind 0) only
  D3DCHANGE_UNHIGHLIGHT = 4,  // nodes (label kind 0) only
  D3DCHANGE_MARK = 6,
};

// The texture an object or the background is drawn with.  Only the name is
// stored; the handles belong to the context.
struct CD3DTextureBinding {
  std::string m_strName;     // "" in objects
  D3DHandle m_hTexture = 0;  // texture in the context's table
  D3DHandle m_hMaterial = 0;
};

// The drawable part of a node or transition.
class CD3DObject {
 public:
  CD3DObject();

  // Applies a change code to m_nState and returns the flags as they were.
  // With `update`, the scene's context (when there is one) makes the
  // object's appearance again under its edit lock.
  int32_t SetState(CD3DFsm* scene, int change, bool update);

  // Makes the object's matrix (identity moved to (x, y, z)) and its drawing
  // batch from its mesh, material and texture; both replace the old ones.
  // False without a device or when the device refuses.
  bool BuildExecuteBuffer(CD3DFsm* scene, float x, float y, float z);

  // The bounding sphere of the mesh (picking refuses far points by it).
  void UpdateBounds();

  // Empty mesh, shape -1.
  void ResetShape();
  // Frees both mesh arrays, shape -1.
  void FreeShape();
  void DiscardShape() { FreeShape(); }

  // Object record: label kind, state flags, full label, label, the shape
  // record, texture name.
  void Serialize(CArchive& ar);
  // Shape kind and its stored parameters.  Loading empties the mesh.
  void SerializeShape(CArchive& ar);

  int32_t m_nShape = D3DOBJ_NONE;
  float m_afShape[9] = {};
  CD3DMesh m_mesh;  // owned vertex and triangle arrays
  // Coarser forms of m_mesh, coarsest first, drawn when the object is small
  // on the screen (picking and the archive use m_mesh); their pixel limits
  // refer to a feature of m_fDetailFeature units (sphere or tube radius).
  std::vector<CD3DDetailLevel> m_detail;
  float m_fDetailFeature = 0.0f;
  CD3DTextureBinding m_texture;
  int32_t m_nLabelKind = LABEL_NONE;
  int32_t m_nState = 0;
  std::string m_strFullLabel;  // e.g. "Class %s", "Phrase %s", "PseudoPhrase %s", "Transition"
  std::string m_strLabel;      // painted on the texture
  D3DHandle m_hExecBuffer = 0;  // drawing batch in the context
  D3DHandle m_hMatrix = 0;
  CMatrix4 m_matObject;  // identity with the translation the batch was built at
  float m_afBoundCentre[3] = {0, 0, 0};
  float m_fBoundRadius = -1.0f;  // -1: not known
  // Changes with the object's looks (a new mesh, state or label): another
  // window's context that shows the scene remakes its batch on it.
  uint64_t m_nVersion = 0;
  void Touch();
};

// A station: the network record, then the drawable object.  m_nIndex
// always equals the node's index in the scene.
class CD3DNode : public FsmNode, public CD3DObject {
 public:
  CD3DNode() = default;
  // Network record, then object record.
  void Serialize(CArchive& ar);
};

// A transition: the network record, the drawable object and its layout.
class CD3DTransition : public FsmTransition, public CD3DObject {
 public:
  CD3DTransition() = default;
  // Network record, then object record; loading makes the flags follow the
  // label value.
  void Serialize(CArchive& ar);
  // For label kind 1: a value below 0 sets 0x40; 0 clears 0x40 and sets
  // 0x80; above 0 clears 0x40 (0x80 as it was).
  void SetLabelFlags();

  uint8_t m_bSelfLoop = 0;
  uint8_t m_bInGroup = 0;
  uint8_t m_bRebuild = 0;
  // Position in the parallel group, plus 0x8000 when running from the
  // group's "to" node to its "from" node; -1 before layout.
  int32_t m_nSlot = -1;
  int32_t m_nGroupSize = -1;  // 1 when alone, -1 before layout
};

// The straight arrow's mesh from `from` to `to` into the object (no
// texture); false with "Arrow Length<=0 ..." for coinciding ends.
bool CreateStraightArrowObject(const float from[3], const float to[3], CD3DObject& object, float tube = 0.08f);
// The three arrow shapes with `sections` round their tubes (20 for the
// full shapes; fewer for their coarser forms), no texture and no message:
// the curved arrow reads its radius, bend and angle from the object's
// shape parameters 6 to 8.  A coarser form drawn at most `pixelsPerUnit`
// pixels a scene unit takes its steps along a bend from that scale (each
// step's chord within a pixel of the arc); 0 keeps the full shapes' steps.
// `tube` is the shaft's radius (the transitions' 0.08 by default).
bool BuildStraightArrow(const float from[3], const float to[3], CD3DObject& object, int sections,
                        float tube = 0.08f);
bool BuildCurvedArrow(const float from[3], const float to[3], CD3DObject& object, int sections,
                      float pixelsPerUnit = 0);
bool BuildSelfLoop(float x, float y, float z, float angle, CD3DObject& object, int sections,
                   float pixelsPerUnit = 0);

// An object material with the texture into `material` (the old one, when
// set, is released first).
bool CreateObjectMaterial(IRenderDevice* device, GfxHandle texture, GfxHandle& material);

// View parameters of a scene (angles in radians, times in milliseconds).
class CD3DScene {
 public:
  CD3DScene();

  float m_fRotationSpeed = 0.00008f;  // per ms; 0 = not rotating
  float m_fDefaultSpeed = 0.00008f;   // what the rotation mode restores
  float m_fWobblePeriod = 0.0f;       // 0 = not wobbling
  float m_fWobbleAmplitude = 0.0f;
  float m_fNodeSpin = -0.00004f;  // every node about its own vertical axis, per ms
  // Node labels also shown before their spheres, facing the viewer, at the
  // transition labels' readable size (phrases in the phrase colour, classes
  // in the class colour): for views whose spheres are small.
  bool m_bFacingNodeLabels = false;
  // The projection is fitted to the window (FitProjection); off for views
  // that place their camera themselves (they set the scale, kept by
  // FitProjection).
  bool m_bFitsWindow = true;
  // The largest scale the fitting gives (2, the camera's own, by default;
  // a view whose network is small in its window lets it grow).
  float m_fMostFittedScale = 2.0f;
  // Above 0: each node's label facing the viewer stands centred on its
  // node at this point size (the view made room for them), or is left out
  // where it would cover another; 0: labels are placed beside what they
  // name.
  int32_t m_nNodeLabelPoints = 0;
  // With m_nNodeLabelPoints: the nodes whose labels are shown, in the
  // order they are placed (empty: every node's, in the nodes' order), and
  // what else over the picture they keep off.
  std::vector<int32_t> m_nodeLabelOrder;
  std::vector<GfxRect> m_nodeLabelObstacles;
  float m_fFixedAngle = 0.0f;     // scene angle of the fixed mode; centre of the wobble
  float m_fZoom = 0.0f;           // depth offset

  CD3DAppContext* m_pContext = nullptr;  // the showing view's; not owned

  D3DHandle m_hProjection = 0;
  D3DHandle m_hView = 0;
  D3DHandle m_hWorld = 0;
  D3DHandle m_hRotation = 0;
  CMatrix4 m_matProjection;  // rows (s,0,0,0) (0,s,0,0) (0,0,1,1) (0,0,-1,0), s = 2 or fitted
  CMatrix4 m_matView;        // camera 7 units before the origin
  CMatrix4 m_matWorld;
  CMatrix4 m_matBase;  // base of every rotation and object matrix
  CD3DTextureBinding m_background;  // name "Invalid"
};

class CD3DFsm : public CD3DScene {
 public:
  // The marker that starts the current archive record.
  static constexpr int32_t kArchiveMarker = 256;

  CD3DFsm() = default;
  CD3DFsm(const CD3DFsm&) = delete;
  CD3DFsm& operator=(const CD3DFsm&) = delete;
  // Removes every node and transition; the context and the shared trees
  // are left to their owners.
  ~CD3DFsm();

  int32_t GetNodeCount() const { return static_cast<int32_t>(m_ppNodes.size()); }
  int32_t GetTransitionCount() const { return static_cast<int32_t>(m_ppTransitions.size()); }
  CD3DNode* GetNode(int32_t i) const;              // null when out of range
  CD3DTransition* GetTransition(int32_t i) const;  // null when out of range

  // Frees every mesh, then destroys every node and transition, under the
  // context's edit lock when there is a context.
  void RemoveAll();
  // Frees the mesh arrays of every object (with or without a device).
  bool FreeAllMeshes();
  // False when `node` is out of range.
  bool FreeNodeMesh(int32_t node);
  // Stores a node's centre (shape parameters 0-2); nothing is rebuilt.
  bool SetNodePosition(float x, float y, float z, int32_t node);
  // Takes node `node` out of the scene with its device handles; every
  // node's number becomes its index (transition ends are the caller's).  False when
  // out of range.
  bool RemoveNode(int32_t node);
  // Gives back an object's device handles in every context that holds
  // them: the attached one and each parked one (its shelf).  Run under the
  // edit lock, before the object goes.
  void ReleaseObjectHandles(CD3DObject& object);

  // The view that shows the scene hands in its context, and takes it back
  // before the context goes: every object's back-end handles are then
  // released and the scene refers to no context.
  void AttachContext(CD3DAppContext* context);
  void DetachContext();
  // Several views may show the scene, each through a context of its own;
  // one at a time is attached.  ShowIn attaches `context` and parks the
  // one attached before with its device handles and view parameters (its
  // shelf, CD3DSceneShelf); a parked context shown again takes them back
  // and remakes only the objects that changed meanwhile, a new one makes
  // everything.  Refused (false) while an edit or a frame holds the
  // attached context.
  bool ShowIn(CD3DAppContext* context);
  // The context goes: detached when attached, its shelf dropped when
  // parked.
  void ForgetContext(CD3DAppContext* context);

  // --- construction and layout (D3DFsmBuild.cpp) ---

  // Inserts a node at `position` (0 to the node count) with its sphere,
  // label texture and batch; later nodes are renumbered.  Transition ends
  // are not renumbered (only scenes without transitions insert in the
  // middle).  False for a position out of range.
  bool InsertNode(float x, float y, float z, int32_t labelKind, const std::string& label, int32_t position);
  // Rebuilds one node's sphere at the origin, its texture, material and
  // batch (the frame moves it to its centre).  Callers free the old mesh.
  bool CreateNodeObject(int32_t node);
  // The sphere mesh (radius 0.3 always) at (x, y, z) into the object.
  bool CreateSphereObject(float x, float y, float z, float radius, CD3DObject& object);
  // Groups, slots and shapes of transitions 0 to count - 1; rebuilds those
  // whose layout changed, except `except` (-1 = none).
  bool LayoutTransitions(int32_t count, int32_t except);
  // For a lone transition whose straight line runs through another
  // station's sphere: the angle and bend of a curved arrow that passes the
  // other stations by.  False when the straight line is clear, or when no
  // curve tried is.
  bool DetourAround(const CD3DTransition& t, float& angle, float& bend) const;
  // Builds a transition's shape from its layout fields, its texture,
  // material and batch.  False when an end is missing or a mesh fails.
  bool CreateTransitionObject(int32_t transition);
  bool CreateCurvedArrowObject(const float from[3], const float to[3], CD3DObject& object);
  bool CreateSelfLoopObject(float x, float y, float z, float angle, CD3DObject& object);

  // --- drawing, rotation, picking (D3DFsmRender.cpp) ---

  // Matrices, rotation and lights on the context's device; run after the
  // context was made and after every device rebuild, before the objects
  // are rebuilt.  True whatever the steps report.
  bool InitView();
  bool SetupTransforms();
  // The projection's scale (2 in a window at least as wide as high), made
  // smaller where some object of the scene would reach past the window's
  // edges at some angle of the scene's turn (objects without a mesh left
  // out), and clear of `band` pixels at the top and the bottom (the
  // overlay lines).
  float FittedScale(int32_t width, int32_t height, int32_t band = 0) const;
  // m_matProjection and the device's projection fitted to the context's
  // window (after the objects are made for it).
  bool FitProjection();
  // The camera and the projection as they stand onto the device.
  bool ApplyCamera();
  // Pixels per scene unit at unit depth, up the window (the projection's
  // scale at the window's height); 0 without a context.
  double PixelsPerUnit() const;
  bool CreateRotationMatrix(D3DHandle& handle, double angle);
  bool SetRotationMatrix(D3DHandle handle, double angle);
  bool SetObjectMatrix(D3DHandle handle, float x, float y, float z, double angle);
  bool CreateLights();
  bool ApplyBackground();
  // The background texture of `name` ("+1...", "-2...", or a bitmap's
  // display name); false after "Error: Couldn't find Surface %s".
  bool SetBackground(const std::string& name);

  // The scene angle at message time `t` (ms): wobble, rotation or fixed.
  double SceneAngle(double t) const;
  // Turn about y by `angle`, then the zoom offset in depth.
  CMatrix4 RotationMatrix(double angle) const;
  // Turn about y by `angle` with the translation (x, y, z).
  CMatrix4 ObjectMatrix(float x, float y, float z, double angle) const;

  // One frame at the message time (MessageTime.h); true unless a step
  // failed.  Frames during an edit draw nothing.
  bool Render();
  bool RenderAt(double t);
  // The scene part of a frame; `extent` receives the drawn rectangle
  // (empty when nothing was drawn).
  bool RenderScene(GfxRect& extent);
  bool RenderSceneAt(double t, GfxRect& extent);

  // After a lost device or a re-created GL context: every label texture
  // is painted again from its bitmap path and every object takes its
  // texture, material and batch anew.  RestoreLostOverlays also draws the
  // overlay texts again.  Both do nothing while nothing was lost.
  bool RestoreLostOverlays();
  bool RestoreLostSurfaces();
  // The same, unconditionally (the view's rebuild after a new context).
  bool RebuildDeviceObjects();

  // How far, in pixels of the window, the nodes' own spin from time t0 to
  // t1 moves a sphere's surface at most (for the angle of t1).
  double SpinShiftPixels(double t0, double t1) const;

  // The time the last frame was drawn at: what the window shows.  Picking
  // and both mappings without a time of their own use it (the message time
  // before the first frame).
  double PictureTime() const;
  // Whether the last frame's labels followed an older layout: the picture
  // wants one more frame with a layout of its own once the view is still.
  bool LabelsFollowing() const { return m_bLabelsKept; }
  bool m_bPictureDrawn = false;
  double m_dPictureTime = 0.0;

  // Picking at a client point, as drawn in the picture shown: a label is
  // part of what it names, so the label on top at the point (of the frame
  // drawn at t) gives its own node or transition, and hides every mesh
  // behind it; elsewhere the node (transition) nearest the viewer with a
  // triangle under the point.  -1 for none, and while an edit holds the
  // lock.
  int32_t PickNode(int32_t x, int32_t y);
  int32_t PickTransition(int32_t x, int32_t y);
  int32_t PickNodeAt(int32_t x, int32_t y, double t);
  int32_t PickTransitionAt(int32_t x, int32_t y, double t);
  // The same among the meshes alone, as if no label were drawn.
  int32_t PickNodeMeshAt(int32_t x, int32_t y, double t);
  int32_t PickTransitionMeshAt(int32_t x, int32_t y, double t);

  // The last frame's labels facing the viewer.
  const std::vector<GfxLabel>& FrameLabels() const { return m_labels; }

  // A label as the last frame drew it: its client rectangle and whose it is.
  struct DrawnLabel {
    GfxRect rect;
    int32_t kind;   // 0 node, 1 transition
    int32_t index;  // node or transition index
  };
  std::vector<DrawnLabel> m_drawnLabels;  // filled by every frame, in drawing order

  // Window point and depth to scene point and back, as in the picture
  // shown; false when a matrix cannot be inverted (or there is no context).
  bool ScreenToWorld(int32_t x, int32_t y, float depth, CVector4& point);
  bool WorldToScreen(const CVector4& point, int32_t& x, int32_t& y, float& depth);
  bool ScreenToWorldAt(double t, int32_t x, int32_t y, float depth, CVector4& point);
  bool WorldToScreenAt(double t, const CVector4& point, int32_t& x, int32_t& y, float& depth);

  // --- label textures (LabelTexture.cpp) ---

  // Makes and appends the entry of the key; false when its bitmap cannot
  // be loaded (nothing appended).
  bool CreateLabelTexture(std::vector<std::unique_ptr<CLabelTexture>>& table, const std::string& label,
                          int32_t flags, int32_t kind);
  // Finds or makes the object's label texture and binds it; false when it
  // cannot be made (the object then has no texture).
  bool BindLabelTexture(CD3DObject& object);
  // The object's appearance after a change: label texture, material and a
  // batch at (0, 0, 0).  Under the edit lock.
  bool UpdateObjectAppearance(CD3DObject& object);
  // The same without a change of looks (the object made again on another
  // device).
  bool RemakeObject(CD3DObject& object);

  // D3DFsmArchive.  Loading replaces the whole content; a damaged record
  // shows "Incompatible in submodule CD3DFsm" under "Format error", leaves
  // the scene empty and passes the archive error on.
  void Serialize(CArchive& ar);

  std::vector<std::unique_ptr<CD3DNode>> m_ppNodes;  // index = node number
  std::vector<std::unique_ptr<CD3DTransition>> m_ppTransitions;
  XuTreePtr m_pInitTree;  // null when none
  XuTreePtr m_pExitTree;  // null when none
  CVariableSet m_variables;

 private:
  void ClearContent();
  void Park();
  void Unpark();
  bool UnparkObjects();  // true when something was made anew
  void ReleaseShelf(CD3DAppContext& context);
  std::vector<CD3DAppContext*> m_parkedContexts;  // not owned
  std::vector<std::pair<double, D3DHandle>> m_drawOrder;  // a frame's batches by depth
  std::vector<D3DHandle> m_drawBatches;                    // the same, handles only
  // Places the frame's labels facing the viewer (m_labels, m_drawnLabels).
  void PlaceLabels(const CMatrix4& sceneToView);
  std::vector<GfxLabel> m_labels;         // a frame's labels facing the viewer
  CLabelLayout m_labelLayout;             // working state of PlaceLabels
  std::vector<ScreenDisc> m_nodeDiscs;    // the same: the stations' spheres
  std::vector<ScreenPoint> m_labelNear;   // the same: points of what a label names
  // The same: a label to place, and where it went.
  struct LabelRequest {
    int32_t kind = 0, index = 0;  // as DrawnLabel
    ScreenPoint at;               // where it belongs
    double depth = 0;             // of that point, in the view
    double reachBeyond = 0;       // how far beyond its own height it may stand from what it names
    size_t nearBegin = 0, nearEnd = 0;  // its points in m_labelNear
    bool placed = false;
    GfxHandle texture = 0;  // its image at the size placed
    int32_t width = 0, height = 0;
    GfxRect rect;
  };
  std::vector<LabelRequest> m_labelRequests;
  // What a layout of the labels is made of: the same again gives the same
  // places, kept from the frame before.
  struct LabelLayoutItem {
    int32_t kind = 0, index = 0;
    ScreenPoint at;
    double depth = 0, reachBeyond = 0;
    size_t nearBegin = 0, nearEnd = 0;
    std::string text;
    int32_t flags = 0;
    bool operator==(const LabelLayoutItem&) const = default;
  };
  struct LabelLayoutInput {
    const void* context = nullptr;
    uint64_t labelImages = 0;  // the context's set of label images
    int32_t width = 0, height = 0;
    std::vector<GfxRect> overlays, nodeLabelObstacles;
    std::vector<ScreenDisc> discs;
    std::vector<ScreenPoint> near;
    std::vector<LabelLayoutItem> items;
    int32_t nodeLabelPoints = 0;
    std::vector<int32_t> nodeLabelOrder;
    bool operator==(const LabelLayoutInput&) const = default;
  };
  LabelLayoutInput m_labelInput, m_labelInputWas;  // this frame's, the last layout's
  std::vector<LabelRequest> m_labelLayoutWas;       // the last layout's places
  bool m_bLabelLayoutWas = false;
  // While the view only turns, the last layout's labels may follow what
  // they name for a frame or two, where each still keeps off the window's
  // edges, the texts, the stations and the other labels as it did; a
  // layout of its own follows within three frames, and when it stops.
  static constexpr int kKeptLabelFrames = 2;
  static constexpr double kKeptLabelDrift = 8.0;  // pixels a kept label may follow
  LabelLayoutInput m_labelInputFrame;                // the last frame's
  std::vector<uint8_t> m_labelClearWas, m_labelApartWas;  // per place of the last layout
  int m_nKeptLabelFrames = 0;
  bool m_bLabelsKept = false;  // the last frame's labels followed an older layout
  bool KeepLabelsFollowing(std::vector<LabelRequest>& requests, const LabelLayoutInput& input) const;
  // Of each place of `requests` in the frame of `in`: clear of the
  // window's edges, the texts and the stations; apart from every other
  // place.
  // A label that follows may come `slack` pixels nearer to a station's
  // rim than the layout lets it (never into another label).
  static void LabelPlacesClear(const LabelLayoutInput& in, const std::vector<LabelRequest>& requests,
                               std::vector<uint8_t>& clear, std::vector<uint8_t>& apart, int32_t slack = 0);
  // The drawn label on top at a client point in the frame drawn at t; null
  // for none.
  const DrawnLabel* LabelOnTop(int32_t x, int32_t y, double t) const;
  // PickNodeAt (kind 0) or PickTransitionAt (kind 1).
  int32_t PickOfKindAt(int32_t kind, int32_t x, int32_t y, double t);
  void ForgetDrawnLabels() { m_drawnLabels.clear(); }
  double m_dDrawnLabelsTime = -1.0;  // the time of the frame that drew them
};

