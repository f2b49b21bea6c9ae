// The instruction evaluator: runs an instruction tree on a variable frame.
#pragma once

#include <cstdint>

class CVariableFrame;
class CXuNode;

// Deepest nesting the evaluator follows; deeper trees fail with a message.
constexpr int32_t kXuEvaluationMaxDepth = 2000;

// Evaluates `node` on `frame` and returns what it yields; 0 means the tree
// failed.  The parser passes the phrase index as `secondArgument`, which
// unknown codes and a reference to a missing term yield.  The frame's mode,
// called frame and term are set beforehand (CVariableFrame::PrepareRun,
// PrepareCallTransitionRun).  Problems are reported through the message
// helpers; nothing is formatted while evaluation succeeds.
int32_t ExecuteXuTree(CVariableFrame* frame, const CXuNode* node, int32_t secondArgument);
