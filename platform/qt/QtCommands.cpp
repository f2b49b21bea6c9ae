/*
 * Ties QActions to numeric commands through the id each one carries as its data. The Update
 * methods copy the router's state for that id onto the action, and a trigger goes through Run. The
 * list of made actions does not own them; an entry leaves it when Qt destroys the action.
 */
#include "platform/qt/QtCommands.h"

#include <QAction>
#include <QMenu>

#include "platform/docview/CommandRouter.h"
#include "platform/qt/QtText.h"

CQtCommandActions::CQtCommandActions(CCommandRouter& router, QObject* parent) : QObject(parent), m_router(router) {}

QAction* CQtCommandActions::Create(unsigned id, const QString& text, QObject* owner, const QString& statusTip) {
  auto* action = new QAction(text, owner);
  action->setData(id);
  if (!statusTip.isEmpty()) action->setStatusTip(statusTip);
  connect(action, &QAction::triggered, this, [this, id] { Run(id); });
  connect(action, &QObject::destroyed, this, [this, action] {
    std::erase(m_actions, action);
  });
  m_actions.push_back(action);
  UpdateAction(action);
  return action;
}

QAction* CQtCommandActions::Find(unsigned id) const {
  for (QAction* a : m_actions)
    if (CommandId(a) == id) return a;
  return nullptr;
}

unsigned CQtCommandActions::CommandId(const QAction* action) {
  if (!action) return 0;
  bool ok = false;
  const unsigned id = action->data().toUInt(&ok);
  return ok ? id : 0;
}

void CQtCommandActions::UpdateAction(QAction* action) const {
  const unsigned id = CommandId(action);
  if (!id) return;
  const CCmdUI ui = m_router.QueryState(id);
  action->setEnabled(ui.m_bEnabled);
  // An action once made checkable stays so, and a later check state of 0 then clears its mark.
  if (ui.m_nCheck != 0 || action->isCheckable()) {
    action->setCheckable(true);
    action->setChecked(ui.m_nCheck != 0);
  }
  if (ui.m_bTextSet) action->setText(TextFromBytes(ui.m_strText));
}

void CQtCommandActions::UpdateMenu(QMenu* menu) const {
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && !a->menu()) UpdateAction(a);
}

void CQtCommandActions::UpdateAll() const {
  for (QAction* a : m_actions) UpdateAction(a);
}

bool CQtCommandActions::Run(unsigned id) const {
  // What the action shows may be out of date, as it changes only when an update is asked for, so
  // the state is queried afresh here.
  if (!m_router.QueryState(id).m_bEnabled) return false;
  return m_router.Execute(id);
}
