// Command ids as QAction data: actions run their command through a router
// and take their enabled, check and text state from it.  An id that nothing
// handles is disabled.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

class CCommandRouter;
class QAction;
class QMenu;

class CQtCommandActions : public QObject {
  Q_OBJECT
 public:
  CQtCommandActions(CCommandRouter& router, QObject* parent = nullptr);

  // A new action (owned by `owner`) for command `id`.
  QAction* Create(unsigned id, const QString& text, QObject* owner, const QString& statusTip = {});
  // The first action made for `id`, or null.
  QAction* Find(unsigned id) const;
  const std::vector<QAction*>& Actions() const { return m_actions; }

  // The command id an action carries (0 for none).
  static unsigned CommandId(const QAction* action);

  // State from the router: one action, the actions of a menu, every action.
  void UpdateAction(QAction* action) const;
  void UpdateMenu(QMenu* menu) const;
  void UpdateAll() const;

  // Runs the command of `id` when it is enabled; false otherwise.
  bool Run(unsigned id) const;

 private:
  CCommandRouter& m_router;
  std::vector<QAction*> m_actions;
};
