// A rough word lexicon counted from running text, and the application's
// command that makes one.
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <string_view>

#include "lexicon/LexImportRecipe.h"
#include "lexicon/LexiconDoc.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/FileDialog.h"
#include "platform/docview/FrameWnd.h"
#include "platform/docview/View.h"
#include "shell/app/WorkbenchApp.h"
#include "util/Messages.h"
#include "util/TextFileReader.h"

namespace {

// Longest word kept; a longer run is cut there.
constexpr size_t kMaxRoughWordBytes = 255;
constexpr int32_t kStatusEveryWords = 97;
constexpr int32_t kInitialRoom = 1024;
constexpr int32_t kRoughClass = kFirstUserClass;  // "N"

// Letters of running text: a to z, A to Z, "-", and every byte of 0x80 and
// above (the letters of other scripts in UTF-8 or an 8-bit code page).
bool IsWordByte(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c >= 0x80; }

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of the UTF-8 sequence that `lead` begins; 0 for a byte that begins none.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A word longer than the limit is cut there, or before a UTF-8 sequence
// that the cut would split; a run that is no UTF-8 there is cut at the
// limit.
void CutWord(std::string& word) {
  if (word.size() <= kMaxRoughWordBytes) return;
  size_t n = kMaxRoughWordBytes;
  if (IsContinuationByte(static_cast<unsigned char>(word[n]))) {
    size_t lead = n;
    while (lead > 0 && n - lead < 3 && IsContinuationByte(static_cast<unsigned char>(word[lead - 1]))) --lead;
    if (lead > 0) {
      --lead;
      const size_t length = SequenceLength(static_cast<unsigned char>(word[lead]));
      if (length > n - lead) n = lead;
    }
  }
  word.resize(n);
}

// Calls `take(word)` for every word of the file, from its start; false
// after a read error.
template <class Take>
bool ScanWords(CTextFileReader& reader, Take&& take) {
  if (!reader.Rewind()) return false;
  std::string word;
  for (std::string_view chunk = reader.ReadChunk(); !chunk.empty(); chunk = reader.ReadChunk()) {
    for (char ch : chunk) {
      if (IsWordByte(static_cast<unsigned char>(ch))) {
        // Bytes beyond the cut are dropped, with one to spare for the
        // sequence check.
        if (word.size() <= kMaxRoughWordBytes) word.push_back(ch);
      } else if (!word.empty()) {
        CutWord(word);
        if (!word.empty()) take(word);
        word.clear();
      }
    }
  }
  if (!word.empty()) {
    CutWord(word);
    if (!word.empty()) take(word);
  }
  return !reader.Failed();
}

}  // namespace

bool CLexiconDoc::ExtractRoughLexicon(const std::string& path) { return ExtractRoughWords(path, false); }

bool CLexiconDoc::ExtractRoughWords(const std::string& path, bool replaceContent) {
  CTextFileReader reader(kEntryListLineBytes);  // read in chunks: no line limit applies
  if (!reader.Open(path)) {
    PrGetch("Error opening %s", path.c_str());
    return false;
  }
  if (replaceContent) DeleteContents();
  const int32_t origin = RegisterImportOrigin(path);

  EnsureOwnClassesAndFeatures();
  CClassNameList& classes = *GetOwnedClassList();
  if (classes.GetCount() < 4) {
    classes.ResetToReserved();
    classes.Add("N");
  }
  ReserveEntries(std::max(GetEntryCount(), kInitialRoom));
  // Words are matched in the sorted lexicon and new ones go in at their
  // place.
  if (!m_bSorted) CLexiconDat::SortEntries();

  int32_t total = 0;
  ScanWords(reader, [&](const std::string&) { ++total; });
  int32_t k = 0;
  int32_t refused = 0;
  const bool read = ScanWords(reader, [&](const std::string& word) {
    const int32_t i = FindEntryIndex(word);
    if (i >= 0) {
      CLexEntry& e = GetEntry(i);
      e.m_nAbsFreq = e.m_nAbsFreq < 0 ? 1 : e.m_nAbsFreq < INT32_MAX ? e.m_nAbsFreq + 1 : INT32_MAX;
    } else if (GetEntryCount() >= kMaxLexiconEntries) {
      ++refused;
    } else {
      if (GetCapacity() <= GetEntryCount()) ReserveEntries(GetCapacity() + kLexiconGrowth);
      CLexEntry e(word);
      e.AddAlternative(kClassO);
      e.m_nAbsFreq = 1;
      e.m_origin.m_nIndex = origin;
      InsertEntrySorted(std::move(e));
    }
    if (k % kStatusEveryWords == 0)
      SetStatusBarText(FormatMessageTextF("reading word %d (%5.2f%%). Found entries: %d", k + 1,
                                          total > 0 ? k * 100.0 / total : 0.0, GetEntryCount()));
    ++k;
  });
  reader.Close();
  if (!read) PrGetch("Error reading %s", path.c_str());

  if (classes.GetCount() > 3) {
    for (int32_t i = 0; i < GetEntryCount(); ++i) {
      CLexEntry& e = GetEntry(i);
      if (e.GetAlternativeCount() == 0) e.AddAlternative(kRoughClass);
      else if (e.GetAlternativeCount() == 1 && e.GetAlternative(0).m_nClass <= 0) e.GetAlternative(0).m_nClass = kRoughClass;
    }
  }
  SortEntries();
  if (refused > 0)
    PrMessageBox("Warning", MB_OK | MB_ICONWARNING,
                 "A lexicon holds at most %d entries: %d words of the text were not added.", kMaxLexiconEntries,
                 refused);
  FlashMessage(500, "Done");
  return true;
}

void CWorkbenchApp::OnExtractRoughLexicon() {
  FlashMessage(2000, "From which File should the words be extracted");
  FileDialogRequest request;
  request.defaultExt = "txt";
  request.initialName = "*.txt";
  std::string path;
  if (!RunFileDialog(request, path) || path.empty() || !m_pSynLexTemplate) return;

  auto* doc = dynamic_cast<CLexiconDoc*>(m_pSynLexTemplate->CreateNewDocument());
  if (!doc) return;
  bool made = doc->OnNewDocument();
  if (made) {
    doc->ResetClassesToReserved();
    made = doc->ExtractRoughLexicon(path);
  }
  if (!made) {
    // Nothing to show: the document goes again.
    m_pSynLexTemplate->RemoveDocument(doc);
    return;
  }
  SetStatusBarText("");
  doc->SetShortName("");
  if (CFrameWnd* frame = m_pSynLexTemplate->CreateNewFrame(doc, nullptr))
    m_pSynLexTemplate->InitialUpdateFrame(frame, doc, true);
  for (CView* view : doc->GetViews()) {
    view->ShowWindow(true);
    view->RedrawWindow();
  }
}
