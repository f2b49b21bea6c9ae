// Dialog data exchange: moves values between a dialog's controls and the
// dialog's members in either direction.  Controls are found by their object
// name, which is their control id in decimal ("1004").
//
//   void CMyDlg::DoDataExchange(CDataExchange& dx) {
//     dx.Check(1056, m_bAutoSentence);
//     dx.Int(1004, m_nChanges, 1, 1000);
//   }
//
// Storing stops at the first control whose value is refused: the standard
// message is shown, the focus goes back to that control and the dialog stays
// open (CQtDialog::accept).  The message goes through util's message
// helpers, so the data exchange lives in util/ui, above the platform.
#pragma once

#include <QDialog>
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

class QAbstractButton;

class CDataExchange {
 public:
  CDataExchange(QWidget* dialog, bool saveAndValidate) : m_pDialog(dialog), m_bSaveAndValidate(saveAndValidate) {}

  bool IsStoring() const { return m_bSaveAndValidate; }
  // A control refused its value; later exchanges do nothing.
  bool Failed() const { return m_bFailed; }

  // The control named `id`, or null.
  QWidget* Control(int id) const;

  // A check box as 0 or 1.
  void Check(int id, int32_t& value);
  // An edit field holding an integer from `min` to `max`.
  void Int(int id, int32_t& value, int32_t min, int32_t max);
  // An edit field's text (bytes), at most `maxLength` bytes when given.
  void Text(int id, std::string& value, int maxLength = -1);
  // A radio group: the index of the chosen button among `ids` (dialog
  // order); -1 when none is chosen.
  void Radio(const std::vector<int>& ids, int32_t& index);
  // A radio group over a value table: showing selects the button at the
  // position of `value` in `values` (searched from the end; the first when
  // absent); storing takes the value at the chosen position (the first when
  // the position lies outside the table).
  void ValueRadio(const std::vector<int>& ids, const std::vector<int32_t>& values, int32_t& value);
  // Two radio buttons for a flag: the first stands for 1, the second for 0.
  void FlagRadio(int firstId, int secondId, int32_t& flag);

  // Texts of the standard messages.
  static std::string IntRangeMessage(int32_t min, int32_t max);
  static std::string MaxCharsMessage(int maxLength);

 private:
  QAbstractButton* Button(int id) const;
  void Fail(QWidget* control, const std::string& message);

  QWidget* m_pDialog;
  bool m_bSaveAndValidate;
  bool m_bFailed = false;
};

// Gives a window that is about to open the size its layout asks for (the
// height its wrapped texts need at that width), no larger than `available`
// less the window frame, and keeps it inside `available`.
void FitWindowToScreen(QWidget& window, const QRect& available);
// The available area of the screen the window opens on.
QRect AvailableScreenArea(const QWidget& window);

// A dialog whose members move through DoDataExchange: filled when it runs,
// stored on OK (which is refused while a value is refused).
class CQtDialog : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;

  // Shows the members and runs the dialog; QDialog::Accepted on OK.
  int DoModal();
  // Exchanges in one direction; false when a value was refused.
  bool UpdateData(bool saveAndValidate);
  void accept() override;
  // The first showing fits the dialog to its screen (FitWindowToScreen).
  void setVisible(bool visible) override;

 protected:
  virtual void DoDataExchange(CDataExchange& dx) = 0;

 private:
  bool m_bFitted = false;
};
