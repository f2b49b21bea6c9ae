// The order of the setup wizard's three steps and its farewell notices.
#pragma once

#include <functional>
#include <string>

// Step results.
enum : int { kStepNext = 1, kStepPrevious = -2, kStepCancel = 0 };
constexpr int kWizardSteps = 3;

// Runs step 0, 1, 2 through `runStep`: 1 goes on, -2 goes back (never
// before the first), 0 cancels, anything else repeats the step.  Ends with
// the farewell notice: "Installation cancelled." after a cancel in the
// first two steps, the uninstall hint after a cancel (or a failed Finish)
// in the last (or `lastStepFarewell`'s text when it gives one: a failure
// that installed nothing needs no uninstall), "Installation finished
// succesfully." after `repaint` when all three went on.  A step that ended
// with 0 after `stopShown` says true told the user in its own box why it
// stopped, and nothing is added.  1 when finished, 0 when cancelled.
int RunInstallWizard(const std::function<int(int step)>& runStep, const std::function<void()>& repaint = {},
                     const std::function<std::string()>& lastStepFarewell = {},
                     const std::function<bool()>& stopShown = {});
