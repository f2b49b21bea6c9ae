/*
 * Drives the wizard as a loop over a step index: the `runStep` callback shows a step, and its
 * result moves the index, leaves it alone or ends the run with a notice.
 */
#include "installer/Wizard.h"

#include "util/Messages.h"

int RunInstallWizard(const std::function<int(int)>& runStep, const std::function<void()>& repaint,
                     const std::function<std::string()>& lastStepFarewell, const std::function<bool()>& stopShown) {
  int n = 0;
  while (n < kWizardSteps) {
    const int result = runStep(n);
    if (result == kStepNext) {
      ++n;
    } else if (result == kStepPrevious) {
      if (n > 0) --n;
    } else if (result == kStepCancel) {
      if (stopShown && stopShown()) return 0;
      // The farewell text is asked for on the last step alone; an empty one falls through to the
      // uninstall hint.
      const std::string farewell = lastStepFarewell && n == kWizardSteps - 1 ? lastStepFarewell() : std::string();
      if (n < kWizardSteps - 1)
        FlashMessage(1500, "Installation cancelled.");
      else if (!farewell.empty())
        FlashMessage(3000, "%s", farewell.c_str());
      else
        FlashMessage(3000, "Uninstall first before next try, and make sure you have administrator rights!");
      return 0;
    }
  }
  if (repaint) repaint();
  FlashMessage(3000, "Installation finished succesfully.");
  return 1;
}
