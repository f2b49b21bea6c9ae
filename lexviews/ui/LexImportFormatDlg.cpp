/*
 * Builds the format dialog in code and keeps its controls and the field table in m_edit in step.
 * Widgets are found by numeric object name, using the ids that ImportSlotControls gives per slot,
 * so the constructor and DoDataExchange must agree on those ids. A user's edit goes through
 * OnControlChanged and ReadBack to DoDataExchange, which reads all the fields, then sets the
 * enabling and the example line from the table. m_bWriting breaks the loop that would arise when
 * the dialog's own writes emit the same change signals. The caller fills m_edit first, then
 * LoadTable shows it.
 */
#include "lexviews/ui/LexImportFormatDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "lexicon/LexImportRecipe.h"
#include "platform/qt/QtText.h"
#include "util/ui/WholeScrollArea.h"

namespace {

// The decimal id becomes the object name that findChild searches for, so two widgets of the same
// type must not share an id within the dialog. Returning W* keeps the concrete type for the
// connect calls.
template <class W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

constexpr int kSeparators = 1157, kLeftDelimiters = 1210, kRightDelimiters = 1212, kSubSeparator = 1211;
constexpr int kExample = 1128, kFirstLine = 1134, kAutoFillout = 1207;

// Indexed by slot, so the order must follow ImportSlotControls and kImportQuotedSlots must not
// exceed the six labels.
const char* const kSlotLabels[6] = {"Entry",   "(Word/Morpheme) Class", "Word Frequency",
                                    "Feature", "Preposition",           "Translation"};

QLabel* Text(const char* text, bool wrap = true) {
  auto* label = new QLabel(QString::fromLatin1(text));
  label->setWordWrap(wrap);
  return label;
}

// Guards the dialog's own writes into its controls.
class Writing {
 public:
  // The old value is kept and restored instead of writing false at the end, because guards nest:
  // DoDataExchange holds one while ShowExample makes another, and the inner one must not end the
  // outer.
  explicit Writing(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
  ~Writing() { m_flag = m_old; }

 private:
  bool& m_flag;
  bool m_old;
};

}  // namespace

CLexImportFormatDlg::CLexImportFormatDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("179"));
  setWindowTitle(QStringLiteral("Lexicon Import Format (ASCII/txt)"));
  setFont(QFont(QStringLiteral("Arial"), 8));

  // Line edits made here report each change to OnControlChanged. The example and first-line boxes
  // are made without this helper, so writing to them triggers nothing.
  auto edit = [this](int id, int width) {
    auto* e = Named(new QLineEdit, id);
    e->setFixedWidth(width);
    connect(e, &QLineEdit::textChanged, this, &CLexImportFormatDlg::OnControlChanged);
    return e;
  };
  auto check = [this](int id, const char* text) {
    auto* b = Named(new QCheckBox(QString::fromLatin1(text)), id);
    connect(b, &QCheckBox::toggled, this, &CLexImportFormatDlg::OnControlChanged);
    return b;
  };

  // The importable fields.
  auto* importable = new QGroupBox(QStringLiteral("Importable Fields"));
  auto* importableLayout = new QHBoxLayout(importable);
  auto* grid = new QGridLayout;
  importableLayout->addLayout(grid);
  grid->addWidget(Text("Prefix", false), 0, 1);
  grid->addWidget(Text("Quote", false), 0, 2);
  grid->addWidget(Text("Field Order/Column (1,2,3,...)", false), 0, 3);
  grid->addWidget(Text("Fixed Column (0,1,2,3,...)", false), 0, 4);
  for (int slot = 0; slot < kImportQuotedSlots; ++slot) {
    const LexImportSlotControls& c = ImportSlotControls(slot);
    // Row 0 holds the captions, so slot 0 goes to row 1.
    const int row = slot + 1;
    grid->addWidget(Text(kSlotLabels[slot], false), row, 0);
    grid->addWidget(edit(c.prefix, 110), row, 1);
    grid->addWidget(edit(c.quote, 40), row, 2);
    grid->addWidget(edit(c.order, 40), row, 3);
    grid->addWidget(check(c.fixed, "Fixed Column"), row, 4);
    // An id of 0 means that the slot has no such control; DoDataExchange makes the same test
    // before exchanging it.
    if (c.embedded) grid->addWidget(check(c.embedded, "Class embedded"), row, 5);
  }
  // The Class field's sub-delimiters.
  auto* embedded = new QGroupBox(QStringLiteral("If fields are embedded:"));
  auto* embeddedLayout = new QGridLayout(embedded);
  embeddedLayout->addWidget(Text("<({[", false), 0, 0);
  embeddedLayout->addWidget(Text("]})>", false), 0, 1);
  embeddedLayout->addWidget(Text("Sub Sep", false), 0, 2);
  embeddedLayout->addWidget(edit(kLeftDelimiters, 50), 1, 0);
  embeddedLayout->addWidget(edit(kRightDelimiters, 50), 1, 1);
  embeddedLayout->addWidget(edit(kSubSeparator, 50), 1, 2);
  auto* embeddedColumn = new QVBoxLayout;
  embeddedColumn->addWidget(embedded);
  embeddedColumn->addStretch(1);
  importableLayout->addLayout(embeddedColumn);

  // The fields to ignore, in two boxes.
  auto ignored = [&](const char* title, int first, int last) {
    auto* box = new QGroupBox(QString::fromLatin1(title));
    auto* layout = new QGridLayout(box);
    for (int slot = first; slot <= last; ++slot) {
      const LexImportSlotControls& c = ImportSlotControls(slot);
      // Each slot takes three grid columns (prefix, order, fixed) and seven slots fill a row. In
      // the box that starts at 12, slot 20 has offset 8, which gives column 8 % 7 * 3 = 3 and row
      // 1.
      const int column = (slot - first) % 7 * 3;
      const int row = (slot - first) / 7;
      layout->addWidget(edit(c.prefix, 70), row, column);
      layout->addWidget(edit(c.order, 30), row, column + 1);
      layout->addWidget(check(c.fixed, ""), row, column + 2);
    }
    return box;
  };

  auto* separators = new QHBoxLayout;
  separators->addWidget(Text("Field Separator(s):"));
  separators->addWidget(edit(kSeparators, 80));
  separators->addWidget(
      Text("(Use \\\\ for backslash, \\t  for TAB and \\s for SPACE. If possible, use ; or , as separator: it's "
           "easier to see inconsistencies in the input format)"),
      1);

  auto* example = Named(new QLineEdit, kExample);
  example->setReadOnly(true);
  auto* firstLine = Named(new QLineEdit, kFirstLine);
  firstLine->setReadOnly(true);
  auto* autoFillout = Named(new QPushButton(QStringLiteral("Try Auto Fillout")), kAutoFillout);
  // Push buttons in a QDialog are auto default; switching that off keeps Enter for OK.
  autoFillout->setAutoDefault(false);
  // Shown as the dialog has it, disabled: nothing enables it.
  autoFillout->setEnabled(false);
  connect(autoFillout, &QPushButton::clicked, this, &CLexImportFormatDlg::OnTryAutoFillout);

  auto* ok = Named(new QPushButton(QStringLiteral("OK")), 1);
  auto* cancel = Named(new QPushButton(QStringLiteral("Cancel")), 2);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CLexImportFormatDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CLexImportFormatDlg::reject);

  // Everything above OK and Cancel scrolls where the screen is too small
  // for it: the buttons stay in reach.
  auto* body = new QWidget;
  auto* top = new QVBoxLayout(body);
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(Text("Intention: This box is intended to make the program understand the layout of the text file "
                      "that contains the lexicon you want to import into Sintarix IDE."));
  auto* tipRow = new QHBoxLayout;
  tipRow->addWidget(Text("TIP1: Fill out the boxes below as the lines of the text file are laid out ('Try Auto "
                         "Fillout' is not available in this version). Then compare the example line with the actual "
                         "first line of the file, and correct the boxes until the importable Fields are identified "
                         "correctly."),
                    1);
  tipRow->addWidget(autoFillout);
  top->addLayout(tipRow);
  top->addLayout(separators);
  top->addWidget(Text("Remark1: you can specify more than one separator characters, but only one of these at a time "
                      "will be used to separate two consecutive fields."));
  top->addWidget(Text("Remark2: avoid separator characters that can occur in phonetic alphabets, if you intend to use "
                      "them."));
  top->addWidget(importable);
  top->addWidget(Text("If a field is embedded, e.g. in the Class Field, a left and right delimiter and a subseparator "
                      "need to be filled out for the Class Field."));
  top->addWidget(Text("About Field Order/ Column: If 'Fixed Column' is checked, this is simply the column number in "
                      "the file. If not, the Order has to do with hierarchy, 0 being the top order. For instance, "
                      "Feature has Class as parent, as one or more specified features are assoc"));
  // The two boxes continue the slot numbering after the six importable fields, with both bounds
  // included: 6 to 11 fills one row, 12 to 24 takes a row of seven and one of six.
  top->addWidget(ignored("Fields to ignore:", 6, 11));
  top->addWidget(ignored("further Fields to ignore:", 12, 24));
  top->addWidget(Text("TIP2: Look at the example line (see below) to control if the specified format matches the "
                      "lines in the input text file."));
  top->addWidget(Text("Example of such an entry line: (TAB and space are 1 character) "));
  top->addWidget(example);
  top->addWidget(Text("Actual first non empty line:"));
  top->addWidget(firstLine);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(WholeScrollArea(body), 1);
  layout->addLayout(buttons);
}

// Gives null when no line edit bears the id, which the exchange helpers treat as nothing to do.
// The constructor makes kFirstLine and kExample unconditionally, and their writers rely on that.
QLineEdit* CLexImportFormatDlg::Edit(int id) const { return findChild<QLineEdit*>(QString::number(id)); }

// PrepareTable has to come first, since the exchange shows the table just as it stands.
void CLexImportFormatDlg::LoadTable() {
  m_edit.PrepareTable();
  UpdateData(false);
}

void CLexImportFormatDlg::DoDataExchange(CDataExchange& dx) {
  // The guard is needed when reading too, because a read can end by writing guessed delimiters and
  // the example line into the controls.
  const Writing writing(m_bWriting);
  CLexImportFieldTable& table = m_edit.m_fieldTable;
  // Separators and prefixes pass through the escape form, so that a TAB shows as a visible \t and
  // can be typed that way. Quotes and sub-delimiters are exchanged as plain text instead.
  auto escaped = [this, &dx](int id, std::string& value) {
    QLineEdit* e = Edit(id);
    if (!e) return;
    if (dx.IsStoring()) {
      std::string text;
      ReadEscapedText(BytesFromText(e->text()), text);
      value = std::move(text);
    } else {
      e->setText(TextFromBytes(EscapedText(value)));
    }
  };
  // Surrounding blanks are ignored, so " 12 " reads as 12. A box that is emptied fails to parse
  // like any other non-number: with order 3 stored, clearing the box leaves 3 in the table and in
  // the example line.
  auto number = [this, &dx](int id, int32_t& value) {
    QLineEdit* e = Edit(id);
    if (!e) return;
    if (!dx.IsStoring()) {
      e->setText(QString::number(value));
      return;
    }
    // Half-typed numbers ("-") keep the value.
    bool ok = false;
    const int typed = e->text().trimmed().toInt(&ok);
    if (ok) value = typed;
  };

  escaped(kSeparators, table.m_strSeparators);
  for (int slot = 0; slot < kImportSlotsWithControls; ++slot) {
    CLexImportField& f = table.m_fields[static_cast<size_t>(slot)];
    const LexImportSlotControls& c = ImportSlotControls(slot);
    escaped(c.prefix, f.m_strPrefix);
    number(c.order, f.m_nOrder);
    dx.Check(c.fixed, f.m_bFixedColumn);
    if (c.quote) dx.Text(c.quote, f.m_strQuoteChars);
    if (c.embedded) dx.Check(c.embedded, f.m_bEmbedded);
  }
  // The sub-delimiters are kept once, in the Class slot, and not per field, so they are exchanged
  // outside the loop.
  CLexImportField& cls = table.m_fields[kImportClassSlot];
  dx.Text(kLeftDelimiters, cls.m_strLeftDelimiters);
  dx.Text(kRightDelimiters, cls.m_strRightDelimiters);
  dx.Text(kSubSeparator, cls.m_strSubSeparator);

  // Guessing waits until the separators, fields and sub-delimiters have been read, so it works on
  // the table as now typed. The order of the test matters: while loading, GuessSubDelimiters is
  // not called and the table is shown unaltered.
  if (dx.IsStoring() && m_edit.GuessSubDelimiters()) {
    // The guesses show in the Class field's boxes.
    CDataExchange show(this, false);
    show.Text(kLeftDelimiters, cls.m_strLeftDelimiters);
    show.Text(kRightDelimiters, cls.m_strRightDelimiters);
    show.Text(kSubSeparator, cls.m_strSubSeparator);
  }
  // Editing the layout does not alter the file's first line, so it is written only when the dialog
  // is loaded.
  if (!dx.IsStoring()) Edit(kFirstLine)->setText(TextFromBytes(DisplayText(m_edit.m_strFirstLine)));
  // Both directions end here, since loading and reading alike may change the embedded flags and
  // the layout behind the example.
  ShowEnabling();
  ShowExample();
}

// An embedded field has its order and fixed-column controls disabled, while its prefix and quotes
// stay editable. The state comes from the table and not from the check boxes, so the table must be
// up to date before the call.
void CLexImportFormatDlg::ShowEnabling() {
  for (int slot = 0; slot < kImportSlotsWithControls; ++slot) {
    const bool embedded = m_edit.m_fieldTable.m_fields[static_cast<size_t>(slot)].m_bEmbedded != 0;
    const LexImportSlotControls& c = ImportSlotControls(slot);
    if (QWidget* w = findChild<QWidget*>(QString::number(c.order))) w->setEnabled(!embedded);
    if (QWidget* w = findChild<QWidget*>(QString::number(c.fixed))) w->setEnabled(!embedded);
  }
}

// The line is composed from the table, not from the controls; called before a read, it would show
// the previous layout.
void CLexImportFormatDlg::ShowExample() {
  const Writing writing(m_bWriting);
  Edit(kExample)->setText(TextFromBytes(m_edit.ExampleLine()));
}

void CLexImportFormatDlg::ReadBack() { UpdateData(true); }

// One handler serves line edits and check boxes alike and ignores which one fired. The changed
// flag is set on the first user edit and stays set even if the old text is typed back.
void CLexImportFormatDlg::OnControlChanged() {
  if (m_bWriting) return;
  m_edit.m_bChanged = true;
  ReadBack();
}

// Without a path there is no list to guess from, and the table is left alone. The changed flag is
// set by hand because LoadTable writes under the guard, so OnControlChanged returns before it
// would set it.
void CLexImportFormatDlg::OnTryAutoFillout() {
  if (m_strPath.empty()) return;
  GuessImportLayout(m_strPath, m_edit.m_fieldTable);
  m_edit.m_bChanged = true;
  LoadTable();
}
