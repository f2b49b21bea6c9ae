// Command targets: objects that handle command ids (menu items, toolbar
// buttons, context-menu entries) and say whether a command is enabled.
//
// A target registers its handlers, usually in its constructor:
//   AddCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
//   AddCommandRange(3100, 3299, [this](unsigned id) { OpenPhrase(id - 3100); });
//   AddUpdate(ID_FILE_SAVE, [this](CCmdUI& ui) { ui.Enable(IsModified()); });
// The latest registration that covers an id wins, so a derived class can
// replace a handler of its base by registering the same id again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/RuntimeClass.h"

// The state of one command for the user interface: enabled, check mark and
// (optionally) a new text.  Starts disabled and unhandled; a target that
// handles the command marks it handled, and a handler without an update
// handler enables it.
class CCmdUI {
 public:
  explicit CCmdUI(unsigned id) : m_nID(id) {}

  void Enable(bool enable = true) { m_bEnabled = enable; }
  void SetCheck(int check = 1) { m_nCheck = check; }  // 0 clear, 1 checked, 2 indeterminate
  void SetRadio(bool on = true) { m_nCheck = on ? 1 : 0; m_bRadio = true; }
  void SetText(const std::string& text) { m_strText = text; m_bTextSet = true; }

  unsigned m_nID;
  bool m_bEnabled = false;
  int m_nCheck = 0;
  bool m_bRadio = false;
  bool m_bTextSet = false;
  std::string m_strText;
  bool m_bHandled = false;  // some target answered for the id
};

class CCmdTarget : public CObject {
  SX_DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;
  ~CCmdTarget() override = default;

  // With `pCmdUI` null: runs the handler of `id` and returns true, or
  // returns false when this target has none (or its handler declined).
  // With `pCmdUI`: fills in the command's state and returns true when this
  // target handles the id.  Override to route further (a target that owns
  // other targets); call the base first.
  virtual bool OnCmdMsg(unsigned id, CCmdUI* pCmdUI);

  // True when this target has a command handler for `id`.
  bool HandlesCommand(unsigned id) const;

 protected:
  void AddCommand(unsigned id, std::function<void()> handler);
  void AddCommandRange(unsigned first, unsigned last, std::function<void(unsigned id)> handler);
  // A handler that may decline (return false) so that routing goes on.
  void AddCommandEx(unsigned first, unsigned last, std::function<bool(unsigned id)> handler);
  void AddUpdate(unsigned id, std::function<void(CCmdUI&)> handler);
  void AddUpdateRange(unsigned first, unsigned last, std::function<void(CCmdUI&)> handler);

 private:
  struct CommandEntry {
    unsigned first, last;
    std::function<bool(unsigned)> handler;
  };
  struct UpdateEntry {
    unsigned first, last;
    std::function<void(CCmdUI&)> handler;
  };
  const CommandEntry* FindCommand(unsigned id) const;
  const UpdateEntry* FindUpdate(unsigned id) const;

  std::vector<CommandEntry> m_commands;
  std::vector<UpdateEntry> m_updates;
};
