/*
 * Names a component document after its file, gives it a frame and shows its views;
 * OpenComponentFile reads the file first and attaches only what loaded.
 */
#include "grammar/ComponentFile.h"

#include "grammar/HieraDocument.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"

// Without a '.' the whole path comes back; folders stay in it, so "lang/noun.v2.sgm" gives
// "lang/noun".
std::string ShortNameOfPath(const std::string& path) { return path.substr(0, path.find('.')); }

void AttachComponentFile(CHieraDocument& doc, CDocTemplate* tmpl, const std::string& path,
                         const std::string& shortName, bool modified, ShortNameStep step) {
  if (path.empty()) doc.ClearPathName();
  else doc.SetPathName(path, true);
  if (step == ShortNameStep::first) doc.SetShortName(shortName);
  if (tmpl) {
    if (CFrameWnd* frame = tmpl->CreateNewFrame(&doc, nullptr)) tmpl->InitialUpdateFrame(frame, &doc, true);
  }
  for (CView* view : doc.GetViews()) {
    view->ShowWindow(true);
    view->RedrawWindow();
  }
  doc.UpdateAllViews(nullptr);
  // Set after the frame and view updates, so `modified` has the last word over them.
  doc.SetModifiedFlag(modified);
  if (step == ShortNameStep::last) doc.SetShortName(shortName);
}

bool OpenComponentFile(CHieraDocument& doc, CDocTemplate* tmpl, const std::string& path) {
  if (!doc.OnOpenDocument(path)) return false;
  AttachComponentFile(doc, tmpl, path, ShortNameOfPath(path));
  return true;
}
