/*
 * Builds the wizard's three modal dialogs, whose exec results are the step codes the wizard loop
 * acts on. The second and third hold the same installer and install set by reference, so both
 * objects must outlive them. The folder step stores the resolved target in the set and notes a
 * folder it created; the finish step has the installer fill in the set and then runs the
 * installation from it. The folder step therefore has to come first.
 */
#include "installer/ui/InstallSteps.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>

#include "installer/InstallPaths.h"
#include "installer/Wizard.h"
#include "util/Messages.h"
#include "platform/qt/QtText.h"

// Decoded as Latin-1 when shown, so plain ASCII is what keeps this text readable whatever the
// encoding of the source.
const char* const kLicenceText =
    "Sintarix IDE Light - licence agreement\n\n"
    "Sintarix is a workbench for building, testing and inspecting computational models of natural "
    "languages.  You may install it on your computers and use it for research, teaching and your own "
    "work.  You may not sell it or pass it on as a product of your own.\n\n"
    "The program comes as it is, without any warranty: Orvenda is not liable for any damage or loss of "
    "data that comes from using it.  Keep copies of your grammars and lexicons.\n\n"
    "The fonts that come with it keep their own free licences.\n\n"
    "By pressing \"I Accept\" you agree to these terms.";

namespace {

// With `dlg` given, a click ends that dialog with `result`. With null, `result` is unused and the
// caller connects the click itself, as buttons do that must check something first. The parent owns
// the button.
QPushButton* Button(QWidget* parent, int id, const char* text, int result, QDialog* dlg) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::number(id));
  // Qt makes buttons in a dialog auto-default, so Enter would press the one that has the focus.
  // Switched off, Enter goes to the button given setDefault.
  b->setAutoDefault(false);
  if (dlg) QObject::connect(b, &QPushButton::clicked, dlg, [dlg, result] { dlg->done(result); });
  return b;
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  // The stretch takes the spare width and pushes the buttons to the right.
  row->addStretch(1);
  for (auto* b : buttons) row->addWidget(b);
  return row;
}

}  // namespace

// --- Step 1 ---

CInstallStepTextViewDlg::CInstallStepTextViewDlg(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("InstallStepTextViewDlg"));
  setWindowTitle(QStringLiteral("Installation "));
  auto* text = new QLabel(QString::fromLatin1(kLicenceText));
  text->setObjectName(QStringLiteral("1687"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setMargin(8);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(text);
  // Lets the label follow the width of the view, so the text wraps instead of scrolling sideways.
  scroll->setWidgetResizable(true);
  auto* accept = Button(this, 3, "I Accept", kStepNext, this);
  // Escape and the title bar's close button end a QDialog with 0 as well, which equals
  // kStepCancel, so they count as this button in all three steps.
  auto* cancel = Button(this, 2, "Cancel", kStepCancel, this);
  auto* previous = Button(this, 4, "< Previous", kStepPrevious, this);
  previous->setEnabled(false);
  accept->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addLayout(ButtonRow({previous, accept, cancel}));
  resize(520, 360);
}

// --- Step 2 ---

CInstallWhereAndWhatDlg::CInstallWhereAndWhatDlg(QWidget* owner, CInstaller& installer, InstallSet& set,
                                                 const std::vector<std::string>& roots)
    : QDialog(owner), m_installer(installer), m_set(set) {
  setObjectName(QStringLiteral("InstallWhereAndWhatDlg"));
  setWindowTitle(QStringLiteral("Installation: Where and what"));
  m_roots = new QComboBox(this);
  m_roots->setObjectName(QStringLiteral("1688"));
  for (const auto& r : roots) m_roots->addItem(TextFromBytes(r));
  m_roots->setCurrentIndex(0);
  m_folder = new QLineEdit(QStringLiteral("Orvenda/Sintarix"), this);
  m_folder->setObjectName(QStringLiteral("1301"));
  auto* browse = Button(this, 1062, "Browse", 0, nullptr);
  connect(browse, &QPushButton::clicked, this, [this] {
    // The chooser opens at the folder that the combo and the edit name together at the time of the
    // click.
    const QString start = TextFromBytes(MakePath(BytesFromText(m_roots->currentText()),
                                                 BytesFromText(m_folder->text()), ""));
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Directory to install to:"), start);
    // An empty answer means the chooser was dismissed; both fields then stay as they are.
    if (!chosen.isEmpty()) TakeFolder(BytesFromText(chosen));
  });

  auto* options = new QGroupBox(QStringLiteral("Setup Options"), this);
  auto* optionsLayout = new QVBoxLayout(options);
  const struct {
    int id;
    const char* text;
  } radios[] = {{1393, "Typical"}, {1420, "Minimal"}, {1689, "Full"}, {1690, "Custom"}};
  for (const auto& r : radios) {
    auto* radio = new QRadioButton(QString::fromLatin1(r.text), options);
    radio->setObjectName(QString::number(r.id));
    radio->setChecked(r.id == 1393);
    // Typical is the one choice that can be made; the other three are shown greyed.
    radio->setEnabled(r.id == 1393);
    optionsLayout->addWidget(radio);
  }

  auto* where = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("Install to:"), this);
  where->addWidget(label);
  where->addWidget(m_roots, 1);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(m_folder, 1);
  folderRow->addWidget(browse);

  auto* next = Button(this, 3, "Next >", 0, nullptr);
  next->setDefault(true);
  // Ends the dialog through OnNext, not directly, because the folder has to pass its checks first.
  connect(next, &QPushButton::clicked, this, &CInstallWhereAndWhatDlg::OnNext);
  auto* cancel = Button(this, 2, "Cancel", kStepCancel, this);
  auto* previous = Button(this, 4, "< Previous", kStepPrevious, this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(where);
  layout->addLayout(folderRow);
  layout->addWidget(options);
  layout->addStretch(1);
  layout->addLayout(ButtonRow({previous, next, cancel}));
  resize(480, 300);
}

// Splits an absolute folder into a combo entry and the rest for the edit. With "/" and "/data"
// listed, "/data/x" matches both, and "/data" wins by its length of 5 against 1.
void CInstallWhereAndWhatDlg::TakeFolder(const std::string& folder) {
  // The listed root that holds the folder, the longest one; "/" when none.
  int best = -1;
  size_t bestLength = 0;
  for (int i = 0; i < m_roots->count(); ++i) {
    std::string root = BytesFromText(m_roots->itemText(i));
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // The slash is part of the comparison so that a root matches whole names: for "/data" the
    // first 6 characters must be "/data/", which "/data2/x" fails.
    const bool below = root == "/" || folder == root || folder.compare(0, root.size() + 1, root + "/") == 0;
    // On equal length the later entry wins.
    if (below && root.size() >= bestLength) {
      best = i;
      bestLength = root.size();
    }
  }
  // Once "/" is listed it matches every absolute folder, so later calls do not add it again.
  if (best < 0) {
    m_roots->addItem(QStringLiteral("/"));
    best = m_roots->count() - 1;
  }
  // Must come before the edit is set, because the next line reads the current entry to know which
  // root to cut off.
  m_roots->setCurrentIndex(best);
  m_folder->setText(TextFromBytes(GetDirectoryWithoutDrive(folder + "/", BytesFromText(m_roots->currentText()))));
}

// Checks the input, then records the target and ends the step. A refused folder leaves the dialog
// open for another try, while a failed space check ends it as a cancel.
void CInstallWhereAndWhatDlg::OnNext() {
  const std::string root = BytesFromText(m_roots->currentText());
  std::string folder = BytesFromText(m_folder->text());
  // Makes the folder relative to the root: "/a/b/" becomes "a/b". A lone "/" is kept here but
  // emptied by the loop below, and so refused.
  if (folder.size() > 1 && folder.front() == '/') folder.erase(0, 1);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // The folder as the system finds it: "a/../b" is "b".
  const std::string target = ResolvedPath(MakePath(root, folder, ""));
  // The program gets a folder of its own: never the root or the home
  // folder itself.
  if (root.empty() || folder.empty() || folder == "/" || folder.find_first_of("\r\n\t") != std::string::npos ||
      IsRootOrHome(target, m_installer.Config().folders.home)) {
    FlashMessage(1500, "Please give the folder to install to.");
    return;
  }
  // Comes before the set or the disk is touched, so a refusal leaves no new folder behind.
  if (!m_installer.CheckFreeSpace(target)) {
    done(kStepCancel);
    return;
  }
  m_set.target = target;
  // Only a folder made by this call is listed as created. Pressing Next again after coming back
  // finds it existing, so it is not listed twice.
  if (::mkdir(target.c_str(), 0755) == 0) {
    m_set.createdFolders.push_back(target);
    FlashMessage(1000, "New directory created");
  } else if (errno == EEXIST) {
    FlashMessage(1000, "Directory existed already");
  }
  done(kStepNext);
}

// --- Step 3 ---

CInstallStepFinishDlg::CInstallStepFinishDlg(QWidget* owner, CInstaller& installer, InstallSet& set)
    : QDialog(owner), m_installer(installer), m_set(set) {
  setObjectName(QStringLiteral("InstallStepFinishDlg"));
  setWindowTitle(QStringLiteral("Finish Installation"));
  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("1690"));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  auto* label = new QLabel(QStringLiteral("Problems encountered:"), this);
  m_problems = new QPlainTextEdit(QStringLiteral("No problem so far"), this);
  m_problems->setObjectName(QStringLiteral("1695"));
  m_problems->setReadOnly(true);
  m_finish = Button(this, 5, "Finish", 0, nullptr);
  // `m_failed` is read at the click, not when connecting, since Run sets it later. A failure ends
  // as a cancel, which leads the wizard to its last-step farewell.
  connect(m_finish, &QPushButton::clicked, this, [this] { done(m_failed ? kStepCancel : kStepNext); });
  m_cancel = Button(this, 2, "Cancel", kStepCancel, this);
  m_previous = Button(this, 4, "< Previous", kStepPrevious, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_progress);
  layout->addWidget(label);
  layout->addWidget(m_problems, 1);
  layout->addLayout(ButtonRow({m_previous, m_finish, m_cancel}));
  resize(520, 320);
}

void CInstallStepFinishDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can be shown more than once, for instance when restored after minimising; the flag
  // keeps one dialog from installing twice.
  if (m_started) return;
  m_started = true;
  for (auto* b : {m_finish, m_cancel, m_previous}) b->setEnabled(false);
  // Run waits for the event loop, so this show event can finish before the long work starts.
  QTimer::singleShot(0, this, &CInstallStepFinishDlg::Run);
}

// Works in the user interface thread and returns when the installation has ended. The buttons stay
// disabled all that time.
void CInstallStepFinishDlg::Run() {
  m_failed = false;
  m_installer.SetProgressHooks(
      [this](int percent) {
        m_progress->setValue(percent);
        // Lets the bar repaint during the work but holds back clicks and keys, so Escape cannot
        // end the dialog in the middle of it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      },
      [this](const std::string& list) { m_problems->setPlainText(TextFromBytes(list)); });
  m_installer.FillInstallSet(m_set);
  if (!m_installer.RunInstallation(m_set)) m_failed = true;
  // The hooks capture this dialog, and the installer lives longer than it does, so they must not
  // stay set.
  m_installer.SetProgressHooks({}, {});
  // With an empty log the text from the constructor stays.
  if (!m_installer.ProblemsLog().empty()) m_problems->setPlainText(TextFromBytes(m_installer.ProblemsLog()));
  if (parentWidget()) parentWidget()->update();
  // Enabled after a failure too, so the problems can be read before leaving. Going back and
  // forward again builds a new dialog, which runs the installation again.
  for (auto* b : {m_finish, m_cancel, m_previous}) b->setEnabled(true);
  m_finish->setDefault(true);
  m_done = true;
}
