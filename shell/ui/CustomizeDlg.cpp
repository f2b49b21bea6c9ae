/*
 * Builds the appearance dialog from static tables that tie control ids to members of CAppModes, so
 * one loop serves several similar groups. The constructor creates the controls, names each by its
 * id, and connects radios and check boxes so that they write into m_modes when toggled.
 * DoDataExchange walks the same tables to move values between m_modes and the controls, and
 * Refresh runs it towards the controls after a handler has changed m_modes. RunCustomizeDialog
 * copies the caller's settings in before the dialog runs and copies them back only when it is
 * accepted.
 */
#include "shell/ui/CustomizeDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <filesystem>

#include "platform/core/MediaPath.h"
#include "platform/docview/FileDialog.h"
#include "shell/app/WorkbenchApp.h"
#include "shell/ui/ColorSwatch.h"
#include "shell/ui/LabelFont.h"
#include "platform/qt/QtText.h"
#include "util/ui/WholeScrollArea.h"

namespace {

// The decimal id becomes the object name, which is the key the findChild calls below look up, so
// an id must be unique within the dialog. The pointer comes back with its own type, which lets a
// call wrap a `new` expression.
template <class W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

QString Latin(const char* text) { return QString::fromLatin1(text); }

// The value radio groups: ids in dialog order and their values.
const std::vector<int> kFilteringIds = {1251, 1154, 1155, 1156, 1158, 1157};
// Runs parallel to kFilteringIds, and the ids are not in numeric order: 1158 is fifth and stands
// for 5, while 1157 is sixth and stands for 6. Sorting one list alone would swap those two
// settings.
const std::vector<int32_t> kFilteringValues = {1, 2, 3, 4, 5, 6};
const std::vector<int> kShadingIds = {1245, 1246, 1247};
// Must agree with the `k + 1` that the background radios store in the constructor, since
// DoDataExchange maps the same three buttons through this list.
const std::vector<int32_t> kBackgroundValues = {1, 2, 3};
const std::vector<int32_t> kShadingValues = {1, 2, 3};

// One row per kind of view: the control ids together with pointers to the CAppModes members they
// edit. Supporting another kind takes a new row, because the constructor, the lookups and the
// exchange all loop over the table.
struct ViewGroup {
  const char* title;
  int open3D, openText, rotate;
  int background[3];
  int swatch, edit, browse;
  bool CAppModes::*openMember;
  int32_t CAppModes::*rotateMember;
  int32_t CAppModes::*backgroundMember;
  ColorRef CAppModes::*colorMember;
  std::string CAppModes::*textMember;
};
const ViewGroup kViewGroups[] = {
    {"Grammar views", 1056, 1057, 1058, {1236, 1237, 1238}, 1249, 1079, 1077, &CAppModes::m_bGrammarViewOpen3D,
     &CAppModes::m_bGrammarViewRotate, &CAppModes::m_nGrammarViewBackground, &CAppModes::m_crGrammarViewBackground,
     &CAppModes::m_strGrammarViewBackground},
    {"Phrase views", 1059, 1060, 1061, {1239, 1240, 1241}, 1248, 1004, 1083, &CAppModes::m_bPhraseViewOpen3D,
     &CAppModes::m_bPhraseViewRotate, &CAppModes::m_nPhraseViewBackground, &CAppModes::m_crPhraseViewBackground,
     &CAppModes::m_strPhraseViewBackground},
    {"Parse tree views", 1062, 1063, 1064, {1242, 1243, 1244}, 1250, 1005, 1014, &CAppModes::m_bParseTreeViewOpen3D,
     &CAppModes::m_bParseTreeViewRotate, &CAppModes::m_nParseTreeViewBackground,
     &CAppModes::m_crParseTreeViewBackground, &CAppModes::m_strParseTreeViewBackground},
};

// One row per kind of sphere or arrow. `use` is the index into m_bUseTexture, while the image name
// and the colour are reached through member pointers.
struct ObjectGroup {
  const char* title;
  bool arrows;  // in the "Arrows" box, else "Spheres"
  int texture, pureColor, edit, browse, swatch;
  CAppModes::TextureUse use;
  std::string CAppModes::*textMember;
  ColorRef CAppModes::*colorMember;
};
// The pseudo-phrase field and its "Browse" both edit the texture the 3D
// scene uses; m_strPseudoPhraseImage stays as stored.
const ObjectGroup kObjectGroups[] = {
    {"Classes in Grammar Views", false, 1065, 1066, 1080, 1015, 1254, CAppModes::useClass, &CAppModes::m_strClassImage,
     &CAppModes::m_crClass},
    {"Phrases in Grammar Views", false, 1067, 1068, 1019, 1016, 1255, CAppModes::usePhrase,
     &CAppModes::m_strPhraseImage, &CAppModes::m_crPhrase},
    {"PseudoPhrases", false, 1069, 1070, 1020, 1017, 1256, CAppModes::usePseudoPhrase,
     &CAppModes::m_strPseudoPhraseTexture, &CAppModes::m_crPseudoPhrase},
    {"Nodes in Phrase Views", false, 1073, 1074, 1022, 1018, 1258, CAppModes::useNode,
     &CAppModes::m_strPhraseNodeImage, &CAppModes::m_crPhraseNode},
    {"Class Transitions", true, 1078, 1082, 1024, 1026, 1261, CAppModes::useClassTransition,
     &CAppModes::m_strClassTransitionImage, &CAppModes::m_crClassTransition},
    {"Phrase Transitions", true, 1084, 1085, 1025, 1029, 1262, CAppModes::usePhraseTransition,
     &CAppModes::m_strPhraseTransitionImage, &CAppModes::m_crPhraseTransition},
    {"Zero Transitions", true, 1071, 1072, 1021, 1027, 1257, CAppModes::useZeroTransition,
     &CAppModes::m_strZeroTransitionImage, &CAppModes::m_crZeroTransition},
    {"Parse Tree Lines", true, 1075, 1076, 1023, 1028, 1259, CAppModes::useParseTreeLine,
     &CAppModes::m_strParseTreeLineImage, &CAppModes::m_crParseTreeLine},
};

constexpr int kLabelTextSwatch = 1260;
constexpr int kFaceField = 1006, kSizeField = 1007, kChangeFont = 1263;
constexpr int kFog = 1252, kDithering = 1265, kAntiAliasing = 1264, kSpecular = 1266;
constexpr int kDefaultRendering = 1253, kDefaultAll = 1081;

}  // namespace

// Takes the parent of the working folder and looks there for "Media" in whatever case it is
// spelled: for "/home/work" the search is in "/home". If the lookup gives nothing the plain name
// is used, so the caller gets a path even when the folder does not exist.
std::string CCustomizeDlg::MediaFolder(const std::string& workDir) {
  const std::filesystem::path parent = std::filesystem::path(workDir).parent_path();
  const std::string entry = FindEntryNoCase(parent.string(), "Media");
  return (parent / (entry.empty() ? std::string("Media") : entry)).string();
}

// Creates every control and fills m_browse and m_swatches on the way. It does not load values into
// the controls; m_modes is still to be replaced by the caller at this point.
CCustomizeDlg::CCustomizeDlg(QWidget* parent) : CQtDialog(parent) {
  setObjectName(QStringLiteral("166"));
  setWindowTitle(QStringLiteral("Customize"));
  setFont(QFont(QStringLiteral("Arial"), 8));
  // As constructed: the defaults without rotation or textures; the caller
  // fills in the real values.
  m_modes.m_bPhraseViewRotate = m_modes.m_bGrammarViewRotate = m_modes.m_bParseTreeViewRotate = 0;
  for (std::string* s : {&m_modes.m_strPseudoPhraseImage, &m_modes.m_strPhraseViewBackground,
                         &m_modes.m_strGrammarViewBackground, &m_modes.m_strParseTreeViewBackground,
                         &m_modes.m_strParseTreeLineImage, &m_modes.m_strPhraseNodeImage, &m_modes.m_strPhraseImage,
                         &m_modes.m_strPseudoPhraseTexture, &m_modes.m_strClassImage,
                         &m_modes.m_strClassTransitionImage, &m_modes.m_strPhraseTransitionImage,
                         &m_modes.m_strZeroTransitionImage})
    s->clear();

  // `toggled` fires for the button going off as well as for the one going on. Without the `if
  // (on)` test the button being left would store its value too, and the result would depend on the
  // order of the two signals.
  auto radio = [this](int id, const char* text, auto store) {
    auto* b = Named(new QRadioButton(Latin(text)), id);
    connect(b, &QRadioButton::toggled, this, [this, store](bool on) {
      if (on) store(m_modes);
    });
    return b;
  };
  // These settings are 32-bit integers used as flags, so the box state is written as exactly 1 or
  // 0.
  auto check = [this](int id, const char* text, int32_t CAppModes::*member) {
    auto* b = Named(new QCheckBox(Latin(text)), id);
    connect(b, &QCheckBox::toggled, this, [this, member](bool on) { m_modes.*member = on ? 1 : 0; });
    return b;
  };
  // Qt makes push buttons in a dialog auto-default, so Enter could press whichever has the focus
  // or comes next. Turning that off leaves Enter to OK, which is made the default further down.
  auto button = [this](int id, const char* text, auto handler) {
    auto* b = Named(new QPushButton(Latin(text)), id);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  // Creates a colour swatch and records its id, so that DoDataExchange can colour it. An id passed
  // here needs an entry that ColorMember finds, because the exchange dereferences the result
  // without a test.
  auto swatch = [this](int id) {
    auto* s = Named(new CColorSwatch, id);
    connect(s, &CColorSwatch::clicked, this, [this, id] { OnSwatch(id); });
    m_swatches.push_back(id);
    return s;
  };
  // Builds an edit field with its "Browse" button and records the pair in m_browse. The exchange
  // dereferences TextMember for each recorded field, so the edit id must be in one of the two
  // tables. `button` may be captured by reference because fileRow is called only inside the
  // constructor; the click handler outlives it and therefore copies editId.
  auto fileRow = [this, &button](int editId, int browseId, const char* label = nullptr) {
    auto* row = new QHBoxLayout;
    if (label) row->addWidget(new QLabel(Latin(label)));
    row->addWidget(Named(new QLineEdit, editId), 1);
    row->addWidget(button(browseId, "Browse", [this, editId] { OnBrowse(editId); }));
    m_browse.push_back({browseId, editId});
    return row;
  };

  auto* intro = new QLabel(Latin(
      "This dialog lets you choose the appearance of you working environment. The parameters of the internal "
      "workings can be set in the Options Dialog."));
  intro->setWordWrap(true);

  // The three view kinds.
  auto* views = new QHBoxLayout;
  for (const ViewGroup& g : kViewGroups) {
    auto* box = new QGroupBox(Latin(g.title));
    auto* layout = new QVBoxLayout(box);
    // Radio buttons under the same parent exclude one another. The separate "Open" and "Background
    // image:" boxes keep the two choices independent; in a shared box, picking a text view would
    // clear the background choice.
    auto* open = new QGroupBox(QStringLiteral("Open"));
    auto* openLayout = new QVBoxLayout(open);
    const auto openMember = g.openMember;
    openLayout->addWidget(radio(g.open3D, "with on 3D View", [openMember](CAppModes& m) { m.*openMember = true; }));
    openLayout->addWidget(radio(g.openText, "with Text View", [openMember](CAppModes& m) { m.*openMember = false; }));
    openLayout->addWidget(check(g.rotate, "Open rotating the scene", g.rotateMember));
    layout->addWidget(open);
    auto* background = new QGroupBox(QStringLiteral("Background image:"));
    auto* bgLayout = new QGridLayout(background);
    const char* const kinds[] = {"Pure Color", "Colored clouds", "Image from File"};
    const auto bgMember = g.backgroundMember;
    // k is captured by value, and the stored setting counts from 1: "Image from File" is k = 2 and
    // stores 3.
    for (int k = 0; k < 3; ++k)
      bgLayout->addWidget(radio(g.background[k], kinds[k], [bgMember, k](CAppModes& m) { m.*bgMember = k + 1; }), k, 0);
    bgLayout->addWidget(swatch(g.swatch), 0, 1);
    // Row 3 lies below the three radios in rows 0 to 2, and the file row spans both columns so the
    // edit field gets the full width.
    bgLayout->addLayout(fileRow(g.edit, g.browse), 3, 0, 1, 2);
    layout->addWidget(background);
    views->addWidget(box);
  }

  // Spheres and arrows.
  auto* appearance = new QGroupBox(QStringLiteral("Appearance in 3D"));
  auto* appearanceLayout = new QHBoxLayout(appearance);
  QGroupBox* columns[2] = {new QGroupBox(QStringLiteral("Spheres")), new QGroupBox(QStringLiteral("Arrows"))};
  QVBoxLayout* columnLayouts[2] = {new QVBoxLayout(columns[0]), new QVBoxLayout(columns[1])};
  for (const ObjectGroup& g : kObjectGroups) {
    auto* box = new QGroupBox(Latin(g.title));
    auto* layout = new QGridLayout(box);
    // The two radios get a parent widget of their own, which makes them one exclusive pair and
    // lets them share a single grid cell.
    auto* choice = new QWidget;
    auto* choiceLayout = new QHBoxLayout(choice);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    const auto use = g.use;
    choiceLayout->addWidget(radio(g.texture, "Texture", [use](CAppModes& m) { m.m_bUseTexture[use] = true; }));
    choiceLayout->addWidget(radio(g.pureColor, "Pure color", [use](CAppModes& m) { m.m_bUseTexture[use] = false; }));
    layout->addWidget(choice, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Color:")), 0, 1, Qt::AlignRight);
    layout->addWidget(swatch(g.swatch), 0, 2);
    layout->addLayout(fileRow(g.edit, g.browse, "Image from File"), 1, 0, 1, 3);
    columnLayouts[g.arrows ? 1 : 0]->addWidget(box);
  }
  appearanceLayout->addWidget(columns[0]);
  appearanceLayout->addWidget(columns[1]);

  // The label font.
  auto* fontBox = new QGroupBox(QStringLiteral("Text Label Font:"));
  auto* fontLayout = new QGridLayout(fontBox);
  auto* face = Named(new QLineEdit, kFaceField);
  face->setReadOnly(true);
  auto* size = Named(new QLineEdit, kSizeField);
  size->setReadOnly(true);
  size->setMaximumWidth(50);
  fontLayout->addWidget(face, 0, 0, 1, 3);
  fontLayout->addWidget(new QLabel(QStringLiteral("Size:")), 1, 0);
  fontLayout->addWidget(size, 1, 1);
  fontLayout->addWidget(button(kChangeFont, "Change", [this] { OnChangeFont(); }), 1, 2);
  fontLayout->addWidget(new QLabel(QStringLiteral("Text Color:")), 2, 0);
  fontLayout->addWidget(swatch(kLabelTextSwatch), 2, 1);

  // Rendering.
  auto* rendering = new QGroupBox(QStringLiteral("General 3D Rendering Parameters"));
  auto* renderLayout = new QGridLayout(rendering);
  auto* filtering = new QGroupBox(QStringLiteral("Filtering (affects image quality)"));
  auto* filterLayout = new QVBoxLayout(filtering);
  const char* const filterTexts[] = {"Nearest pixel",   "Linear pixel weighing",   "Mipmap nearest",
                                     "Mipmap linear",   "Linear Mipmap + Nearest", "Linear Mipmap + Linear"};
  // The ids, values and texts are matched by index, so an entry added to one list needs its
  // partner at the same place in the other two.
  for (size_t i = 0; i < kFilteringIds.size(); ++i) {
    const int32_t value = kFilteringValues[i];
    filterLayout->addWidget(
        radio(kFilteringIds[i], filterTexts[i], [value](CAppModes& m) { m.m_nFiltering = value; }));
  }
  auto* shading = new QGroupBox(QStringLiteral("Shading"));
  auto* shadingLayout = new QVBoxLayout(shading);
  const char* const shadingTexts[] = {"Flat", "Gourod", "Phong"};
  for (size_t i = 0; i < kShadingIds.size(); ++i) {
    const int32_t value = kShadingValues[i];
    shadingLayout->addWidget(radio(kShadingIds[i], shadingTexts[i], [value](CAppModes& m) { m.m_nShading = value; }));
  }
  shadingLayout->addWidget(button(kDefaultRendering, "Default", [this] { OnDefaultRendering(); }));
  auto* switches = new QVBoxLayout;
  switches->addWidget(check(kFog, "Fog (color fades toward background)", &CAppModes::m_bFog));
  switches->addWidget(check(kDithering, "Dithering", &CAppModes::m_bDithering));
  switches->addWidget(check(kAntiAliasing, "AntiAliasing", &CAppModes::m_bAntiAliasing));
  switches->addWidget(check(kSpecular, "Specular", &CAppModes::m_bSpecular));
  switches->addStretch(1);
  auto* remark = new QLabel(Latin(
      "Remark: these parameters may influence 3D rendering speed and quality. Changing the settings will only "
      "affect newly opened 3D Views."));
  remark->setWordWrap(true);
  renderLayout->addWidget(filtering, 0, 0);
  renderLayout->addLayout(switches, 0, 1);
  renderLayout->addWidget(shading, 0, 2);
  renderLayout->addWidget(remark, 1, 0, 1, 3);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(fontBox);
  bottom->addWidget(rendering, 1);

  auto* buttons = new QDialogButtonBox;
  // A button with the reset role triggers neither `accepted` nor `rejected`, so the dialog stays
  // open and the user can look over the defaults before deciding.
  buttons->addButton(button(kDefaultAll, "Default All", [this] { OnDefaultAll(); }), QDialogButtonBox::ResetRole);
  Named(buttons->addButton(QDialogButtonBox::Ok), 1)->setDefault(true);
  Named(buttons->addButton(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &CCustomizeDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CCustomizeDlg::reject);

  // Everything between the introduction and the buttons scrolls on a small
  // screen; "Default All", OK and Cancel stay in reach.
  auto* body = new QWidget;
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->addLayout(views);
  bodyLayout->addWidget(appearance);
  bodyLayout->addLayout(bottom);
  QScrollArea* scroll = WholeScrollArea(body);
  scroll->setObjectName(QStringLiteral("CustomizeScroll"));

  auto* top = new QVBoxLayout(this);
  top->addWidget(intro);
  top->addWidget(scroll, 1);
  top->addWidget(buttons);
}

// Searches the view table, then the object table, by edit field id; 1249 is a swatch id and would
// give null, 1079 gives the grammar view background name. The pointer leads into m_modes, so
// writing through it changes the dialog's copy directly.
std::string* CCustomizeDlg::TextMember(int editId) {
  for (const ViewGroup& g : kViewGroups)
    if (g.edit == editId) return &(m_modes.*g.textMember);
  for (const ObjectGroup& g : kObjectGroups)
    if (g.edit == editId) return &(m_modes.*g.textMember);
  return nullptr;
}

// The label text swatch is tested first because it belongs to neither table. An unknown id gives
// null, which OnSwatch treats as nothing to do.
ColorRef* CCustomizeDlg::ColorMember(int swatchId) {
  if (swatchId == kLabelTextSwatch) return &m_modes.m_crLabelText;
  for (const ViewGroup& g : kViewGroups)
    if (g.swatch == swatchId) return &(m_modes.*g.colorMember);
  for (const ObjectGroup& g : kObjectGroups)
    if (g.swatch == swatchId) return &(m_modes.*g.colorMember);
  return nullptr;
}

// Moves all settings in either direction, depending on dx.IsStoring(). The radios and check boxes
// have already written their changes into m_modes by the time of storing, so the image name fields
// are what this step mainly adds.
void CCustomizeDlg::DoDataExchange(CDataExchange& dx) {
  dx.ValueRadio(kFilteringIds, kFilteringValues, m_modes.m_nFiltering);
  for (const ViewGroup& g : kViewGroups)
    dx.ValueRadio({g.background[0], g.background[1], g.background[2]}, kBackgroundValues, m_modes.*g.backgroundMember);
  dx.ValueRadio(kShadingIds, kShadingValues, m_modes.m_nShading);
  for (const ViewGroup& g : kViewGroups) {
    // The member is a bool while the exchange works on a 32-bit flag, so the value passes through
    // a local and is turned back with `!= 0`. The texture choices below do the same.
    int32_t flag = (m_modes.*g.openMember) ? 1 : 0;
    dx.FlagRadio(g.open3D, g.openText, flag);
    m_modes.*g.openMember = flag != 0;
  }
  for (const ObjectGroup& g : kObjectGroups) {
    int32_t flag = m_modes.m_bUseTexture[g.use] ? 1 : 0;
    dx.FlagRadio(g.texture, g.pureColor, flag);
    m_modes.m_bUseTexture[g.use] = flag != 0;
  }
  dx.Check(kFog, m_modes.m_bFog);
  dx.Check(kAntiAliasing, m_modes.m_bAntiAliasing);
  dx.Check(kDithering, m_modes.m_bDithering);
  dx.Check(kSpecular, m_modes.m_bSpecular);
  if (!dx.IsStoring()) {
    // Shown only: the font changes through "Change".
    std::string faceName = m_modes.m_lfLabelFont.FaceName();
    dx.Text(kFaceField, faceName);
    dx.Int(kSizeField, m_modes.m_nLabelFontSize, CAppModes::kMinLabelFontSize, CAppModes::kMaxLabelFontSize);
  }
  for (const ViewGroup& g : kViewGroups) dx.Check(g.rotate, m_modes.*g.rotateMember);
  for (const Browse& b : m_browse) dx.Text(b.edit, *TextMember(b.edit));
  // Swatches are only painted here, never read: OnSwatch has already put a picked colour into
  // m_modes.
  if (!dx.IsStoring())
    for (int id : m_swatches)
      if (auto* s = findChild<CColorSwatch*>(QString::number(id))) s->SetColor(*ColorMember(id));
}

// Reloads all controls from m_modes, including the edit fields. Text typed but not yet copied into
// m_modes is replaced, which is why OnBrowse collects the fields before it gets here.
void CCustomizeDlg::Refresh() {
  UpdateData(false);
  update();
}

// Picks a bitmap for one field. All recorded edit fields are first read into m_modes, so the
// closing Refresh shows the typed text again even when the file dialog is cancelled.
void CCustomizeDlg::OnBrowse(int editId) {
  std::string* member = TextMember(editId);
  if (!member) return;
  // What was typed in the fields stays.
  for (const Browse& b : m_browse)
    if (auto* edit = findChild<QLineEdit*>(QString::number(b.edit))) *TextMember(b.edit) = BytesFromText(edit->text());
  FileDialogRequest request;
  request.open = true;
  request.title = "Open";
  request.defaultExt = "bmp";
  request.filter = "Bitmaps (*.bmp)";
  request.overwritePrompt = true;
  request.initialName = (std::filesystem::path(MediaFolder(theApp.m_szWorkDir)) / "*.bmp").string();
  std::string chosen;
  // Only the file name is stored, without its folder: choosing "/data/Media/sky.bmp" puts
  // "sky.bmp" in the field.
  if (RunFileDialog(request, chosen)) *member = std::filesystem::path(chosen).filename().string();
  Refresh();
}

// Changes one colour and repaints just that swatch. There is no full Refresh, so text being typed
// in the edit fields is left alone.
void CCustomizeDlg::OnSwatch(int swatchId) {
  ColorRef* member = ColorMember(swatchId);
  if (!member) return;
  const QColor chosen = QColorDialog::getColor(QColorFromRef(*member), this);
  // QColorDialog returns an invalid colour when cancelled; leaving here keeps the old one.
  if (!chosen.isValid()) return;
  *member = RefFromQColor(chosen);
  if (auto* s = findChild<CColorSwatch*>(QString::number(swatchId))) s->SetColor(*member);
}

// Asks for the font and then for its colour. One dpi value serves the conversions in both
// directions, so an unchanged size is not shifted by a different resolution.
void CCustomizeDlg::OnChangeFont() {
  const int dpi = ScreenDpiY();
  bool ok = false;
  const QFont chosen =
      QFontDialog::getFont(&ok, FontFromLogFont(m_modes.m_lfLabelFont, m_modes.m_nLabelFontSize, dpi), this);
  if (!ok) return;
  // The old record is the base, so the fields that a QFont does not decide keep their values. This
  // must precede the size below, which may be derived from the new height.
  m_modes.m_lfLabelFont = LogFontFromFont(chosen, m_modes.m_lfLabelFont, dpi);
  // pointSize() is -1 for a font set in pixels. The size then comes from the record just written,
  // for example a height of -16 at 96 dpi gives 12 points, and the result is at least 1.
  m_modes.m_nLabelFontSize =
      std::max(1, chosen.pointSize() > 0 ? chosen.pointSize() : LogFontPoints(m_modes.m_lfLabelFont, dpi));
  // Qt's font dialog has no colour: the label colour is asked for next, so
  // that one "Change" sets both (a cancelled colour keeps the old one).
  const QColor colour =
      QColorDialog::getColor(QColorFromRef(m_modes.m_crLabelText), this, QStringLiteral("Text Label Color"));
  if (colour.isValid()) m_modes.m_crLabelText = RefFromQColor(colour);
  Refresh();
}

void CCustomizeDlg::OnDefaultRendering() {
  m_modes.SetDefaultRendering();
  Refresh();
}

// Resets the dialog's copy only, so Cancel still leaves the caller's settings as they were.
void CCustomizeDlg::OnDefaultAll() {
  m_modes.SetDefaults();
  Refresh();
}

// The settings are assigned after construction, because the constructor blanks several members,
// and before DoModal, so that the controls can show them. On any result but Accepted, `modes` is
// left untouched.
bool RunCustomizeDialog(QWidget* parent, CAppModes& modes) {
  CCustomizeDlg dlg(parent);
  dlg.m_modes = modes;
  if (dlg.DoModal() != QDialog::Accepted) return false;
  modes = dlg.m_modes;
  return true;
}
