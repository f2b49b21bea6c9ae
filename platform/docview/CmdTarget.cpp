/*
 * Keeps a target's command and update handlers as id ranges and answers OnCmdMsg from them. A
 * single id is stored as a range with equal, inclusive bounds, so the finders treat both alike.
 */
#include "platform/docview/CmdTarget.h"

SX_IMPLEMENT_DYNAMIC(CCmdTarget, CObject, 0xFFFF)

void CCmdTarget::AddCommand(unsigned id, std::function<void()> handler) {
  // A plain handler cannot decline, so the wrapper returns true and routing ends here.
  m_commands.push_back({id, id, [h = std::move(handler)](unsigned) { h(); return true; }});
}

void CCmdTarget::AddCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler) {
  m_commands.push_back({first, last, [h = std::move(handler)](unsigned id) { h(id); return true; }});
}

void CCmdTarget::AddCommandEx(unsigned first, unsigned last, std::function<bool(unsigned)> handler) {
  m_commands.push_back({first, last, std::move(handler)});
}

void CCmdTarget::AddUpdate(unsigned id, std::function<void(CCmdUI&)> handler) {
  m_updates.push_back({id, id, std::move(handler)});
}

void CCmdTarget::AddUpdateRange(unsigned first, unsigned last, std::function<void(CCmdUI&)> handler) {
  m_updates.push_back({first, last, std::move(handler)});
}

const CCmdTarget::CommandEntry* CCmdTarget::FindCommand(unsigned id) const {
  // Searching from the back makes the latest registration win. The pointer returned is into the
  // vector and lasts until the next registration.
  for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it)
    if (id >= it->first && id <= it->last) return &*it;
  return nullptr;
}

const CCmdTarget::UpdateEntry* CCmdTarget::FindUpdate(unsigned id) const {
  for (auto it = m_updates.rbegin(); it != m_updates.rend(); ++it)
    if (id >= it->first && id <= it->last) return &*it;
  return nullptr;
}

bool CCmdTarget::HandlesCommand(unsigned id) const { return FindCommand(id) != nullptr; }

bool CCmdTarget::OnCmdMsg(unsigned id, CCmdUI* pCmdUI) {
  if (!pCmdUI) {
    const CommandEntry* entry = FindCommand(id);
    if (!entry) return false;
    // Copy: the handler may register or drop handlers of this target.
    auto handler = entry->handler;
    return handler(id);
  }
  if (const UpdateEntry* update = FindUpdate(id)) {
    pCmdUI->m_bHandled = true;
    // Enabled before the handler runs, so one that just sets a check mark leaves the command
    // enabled, while Enable(false) still has the last word.
    pCmdUI->Enable(true);
    auto handler = update->handler;
    handler(*pCmdUI);
    return true;
  }
  // A command handler alone enables the command without being run, so one that would decline shows
  // enabled too.
  if (FindCommand(id)) {
    pCmdUI->m_bHandled = true;
    pCmdUI->Enable(true);
    return true;
  }
  return false;
}
