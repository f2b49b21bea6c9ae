/*
 * Tests the lock counting of the context without any graphics device, by setting the device-ready
 * flag directly. Sequences of operations are written as tables; RunSteps plays each table on a
 * fresh context through Apply and compares the result, both counts, the lock kind and whether
 * rendering is allowed after every step. Edit locks and render locks are counted apart, and
 * rendering is allowed while the device is ready and no edit is held. The remaining tests cover
 * the static calls that accept a null context and the scope guard.
 */
#include "render3d/D3DAppContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One step of a lock sequence and the state after it.
struct Step {
  const char* op;  // L, U, R, RU, F (force), D+ / D- (device ready or not)
  bool result;
  bool renderingOk;
  // Depths after the step, not changes made by it.
  int edit;
  int render;
  CD3DAppContext::LockKind kind;
};

// Turns an operation code into the call it stands for. ForceUnlock and SetDeviceReady have no
// result to compare, so their steps report true and the tables list true for them.
bool Apply(CD3DAppContext& c, const std::string& op) {
  if (op == "L") return c.Lock();
  if (op == "U") return c.Unlock();
  if (op == "R") return c.LockForRender();
  if (op == "RU") return c.UnlockForRender();
  if (op == "F") {
    c.ForceUnlock();
    return true;
  }
  // Whatever was not matched above ends here, and anything other than "D+" means not ready. A new
  // code therefore needs its own branch before this line.
  c.SetDeviceReady(op == "D+");
  return true;
}

void RunSteps(const char* name, const std::vector<Step>& steps) {
  SCOPED_TRACE(name);
  CD3DAppContext c;
  c.SetDeviceReady(true);
  // Every table starts from a ready and unlocked context; if that does not hold, the steps would
  // say nothing.
  ASSERT_TRUE(c.bRenderingIsOK());
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(testing::Message() << "step " << i << " " << s.op);
    EXPECT_EQ(Apply(c, s.op), s.result);
    EXPECT_EQ(c.bRenderingIsOK(), s.renderingOk);
    EXPECT_EQ(c.GetEditCount(), s.edit);
    EXPECT_EQ(c.GetRenderCount(), s.render);
    EXPECT_EQ(c.GetLockKind(), s.kind);
  }
}

constexpr auto kFree = CD3DAppContext::kFree;
constexpr auto kEdit = CD3DAppContext::kEditing;
constexpr auto kRender = CD3DAppContext::kRendering;

TEST(D3DAppContext, LockTable) {
  RunSteps("two edits in a row", {{"L", true, false, 1, 0, kEdit},
                             {"U", true, true, 0, 0, kFree},
                             {"L", true, false, 1, 0, kEdit},
                             {"U", true, true, 0, 0, kFree}});
  // Edits nest: after three locks, the first two unlocks leave rendering refused and the third
  // allows it.
  RunSteps("nested edits", {{"L", true, false, 1, 0, kEdit},
                       {"L", true, false, 2, 0, kEdit},
                       {"L", true, false, 3, 0, kEdit},
                       {"U", true, false, 2, 0, kEdit},
                       {"U", true, false, 1, 0, kEdit},
                       {"U", true, true, 0, 0, kFree}});
  // A frame or a pick arriving during an edit neither ends nor shortens it.
  RunSteps("render lock inside an edit", {{"L", true, false, 1, 0, kEdit},
                                     {"R", true, false, 1, 1, kEdit},
                                     {"RU", true, false, 1, 0, kEdit},
                                     {"L", true, false, 2, 0, kEdit},
                                     {"U", true, false, 1, 0, kEdit},
                                     {"U", true, true, 0, 0, kFree}});
  // Two render holds do not keep an edit out. While it lasts the kind is editing, yet the render
  // count goes on being kept, so after one RU and the U the kind returns to rendering with one
  // hold left.
  RunSteps("edit inside a frame", {{"R", true, true, 0, 1, kRender},
                              {"R", true, true, 0, 2, kRender},
                              {"L", true, false, 1, 2, kEdit},
                              {"RU", true, false, 1, 1, kEdit},
                              {"U", true, true, 0, 1, kRender},
                              {"RU", true, true, 0, 0, kFree}});
  // A surplus unlock returns false and leaves the count at 0. If it went to -1, the next Lock
  // would only bring it back to 0 and the edit would go unprotected.
  RunSteps("unlocks at depth 0 are ignored", {{"U", false, true, 0, 0, kFree},
                                         {"RU", false, true, 0, 0, kFree},
                                         {"L", true, false, 1, 0, kEdit},
                                         {"U", true, true, 0, 0, kFree},
                                         {"U", false, true, 0, 0, kFree}});
  // One call drops two edits and a render hold. The unlock that a former holder still sends
  // afterwards is refused like any other at depth 0.
  RunSteps("force unlock ends every hold", {{"L", true, false, 1, 0, kEdit},
                                       {"L", true, false, 2, 0, kEdit},
                                       {"R", true, false, 2, 1, kEdit},
                                       {"F", true, true, 0, 0, kFree},
                                       {"U", false, true, 0, 0, kFree}});
  // Readiness and locks are independent conditions: a device that becomes ready during an edit
  // does not allow rendering until the unlock, and a forced unlock does not allow it without a
  // device.
  RunSteps("no device, no frames", {{"D-", true, false, 0, 0, kFree},
                               {"L", true, false, 1, 0, kEdit},
                               {"D+", true, false, 1, 0, kEdit},
                               {"U", true, true, 0, 0, kFree},
                               {"D-", true, false, 0, 0, kFree},
                               {"F", true, false, 0, 0, kFree}});
}

TEST(D3DAppContext, NullContextRefusesTheEditLock) {
  EXPECT_FALSE(CD3DAppContext::Lock(nullptr));
  EXPECT_FALSE(CD3DAppContext::Unlock(nullptr));
  CD3DAppContext c;
  EXPECT_FALSE(c.bRenderingIsOK());  // no device yet
  // Locks are counted even though no device is ready, so an edit may begin before the device
  // exists.
  EXPECT_TRUE(CD3DAppContext::Lock(&c));
  EXPECT_EQ(c.GetEditCount(), 1);
  EXPECT_TRUE(CD3DAppContext::Unlock(&c));
  EXPECT_EQ(c.GetEditCount(), 0);
}

TEST(D3DAppContext, EditLockGuardHoldsForItsScope) {
  CD3DAppContext c;
  c.SetDeviceReady(true);
  {
    CD3DEditLock outer(&c);
    {
      CD3DEditLock inner(&c);
      EXPECT_EQ(c.GetEditCount(), 2);
    }
    // The inner guard has given back its own hold and the outer one remains, so the count is 1 and
    // rendering is still refused.
    EXPECT_FALSE(c.bRenderingIsOK());
  }
  EXPECT_TRUE(c.bRenderingIsOK());
  // With no context the guard has nothing to lock, and leaving the scope must be harmless as well.
  CD3DEditLock none(nullptr);  // tolerated
}

}  // namespace
