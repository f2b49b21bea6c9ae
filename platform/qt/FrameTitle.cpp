#include "platform/qt/FrameTitle.h"

#include <algorithm>

namespace {

const QString kCut = QString(QChar(0x2026));

// `text` without the spaces at its end.
QString ChopSpaces(QString text) {
  while (!text.isEmpty() && text.back() == QLatin1Char(' ')) text.chop(1);
  return text;
}

// What a phrase window's title puts between the phrase and its language.
const QString kPhraseFiller = QStringLiteral(" Finite State Machine");

// The title as head + middle + tail: the middle is what goes first.  In a
// phrase window's title the head is the phrase's name.
struct TitleParts {
  QString head, middle, tail;
  bool phrase = false;
};

TitleParts SplitTitle(const QString& title) {
  TitleParts p;
  // The language mark and what follows it (window number, read-only,
  // modified).
  const int mark = title.lastIndexOf(QStringLiteral(" ("));
  if (mark > 0 && title.indexOf(QLatin1Char(')'), mark) > mark) {
    p.tail = title.mid(mark);
    const QString rest = title.left(mark);
    if (rest.size() > kPhraseFiller.size() && rest.endsWith(kPhraseFiller)) {
      p.head = rest.left(rest.size() - kPhraseFiller.size());
      p.middle = kPhraseFiller;
      p.phrase = true;
      return p;
    }
    const int space = rest.indexOf(QLatin1Char(' '));
    if (space > 0) {
      p.head = rest.left(space);
      p.middle = rest.mid(space);
    } else {
      p.head = rest;
    }
    return p;
  }
  // A name joined by underscores: what follows the last one.
  const int underscore = title.lastIndexOf(QLatin1Char('_'));
  if (underscore >= 0 && underscore + 1 < title.size()) {
    p.middle = title.left(underscore + 1);
    p.tail = title.mid(underscore + 1);
    return p;
  }
  // Words: the first one and the last one.
  const int first = title.indexOf(QLatin1Char(' '));
  const int last = title.lastIndexOf(QLatin1Char(' '));
  if (first > 0 && last > first) {
    p.head = title.left(first);
    p.middle = title.mid(first, last - first);
    p.tail = title.mid(last);
  } else {
    p.middle = title;
  }
  return p;
}


// A file's title: what stands before its name (" - "), the folders, the
// name without its extension, and the extension with the marks after it.
struct FileParts {
  QString lead, folders, stem, extension;
};

bool SplitFileTitle(const QString& title, FileParts& f) {
  if (title.contains(QStringLiteral(" ("))) return false;
  const qsizetype slash = title.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
  if (dot <= slash + 1 || dot + 1 >= title.size() || !title.at(dot + 1).isLetter()) return false;
  qsizetype lead = 0;
  while (lead < title.size() && (title.at(lead) == QLatin1Char(' ') || title.at(lead) == QLatin1Char('-'))) ++lead;
  const qsizetype name = std::max(lead, slash + 1);
  if (name >= dot) return false;
  f = {title.left(lead), title.mid(lead, name - lead), title.mid(name, dot - name), title.mid(dot)};
  return true;
}

// A phrase window's title with its filler gone: the language from its end
// (a character stays), then the filler's mark, the marks after the
// language, the language itself.  The phrase's name is never cut: where
// not even it fits, it is what is shown.
QString CutPhraseTitle(const QString& phrase, const QString& language, const QString& marks, int room,
                       const std::function<int(const QString&)>& width) {
  const auto cutLanguage = [&](qsizetype keep) {
    return QStringLiteral(" (") + (keep < language.size() ? language.left(keep) + kCut : language) + QLatin1Char(')');
  };
  for (qsizetype keep = language.size() - 1; keep >= 1; --keep) {
    const QString t = phrase + kCut + cutLanguage(keep) + marks;
    if (width(t) <= room) return t;
  }
  const QString initial = cutLanguage(std::min<qsizetype>(1, language.size()));
  for (const QString& t : {phrase + initial + marks, phrase + initial, phrase + kCut})
    if (width(t) <= room) return t;
  return phrase;
}

}  // namespace

QString ElideFrameTitle(const QString& title, int room, const std::function<int(const QString&)>& width) {
  if (width(title) <= room) return title;
  FileParts f;
  if (SplitFileTitle(title, f)) {
    // The folders first (from their start), then the name from its end
    // down to two characters, then to one; the extension stays.
    for (qsizetype k = f.folders.size() - 1; k >= 0; --k) {
      const QString t = f.lead + kCut + f.folders.right(k) + f.stem + f.extension;
      if (width(t) <= room) return t;
    }
    for (qsizetype k = f.stem.size() - 1; k >= 1; --k) {
      const QString t = f.lead + f.stem.left(k) + kCut + f.extension;
      if (width(t) <= room) return t;
    }
  }
  const TitleParts p = SplitTitle(title);
  // The middle cut from its end first.
  for (qsizetype k = p.middle.size() - 1; k >= 0; --k) {
    const QString t = ChopSpaces(p.head + p.middle.left(k)) + kCut + p.tail;
    if (width(t) <= room) return t;
  }
  const qsizetype open = p.tail.startsWith(QStringLiteral(" (")) ? 2 : -1;
  const qsizetype close = open > 0 ? p.tail.indexOf(QLatin1Char(')')) : -1;
  if (p.phrase) return CutPhraseTitle(p.head, p.tail.mid(open, close - open), p.tail.mid(close + 1), room, width);
  // Then the head from its end down to two characters, then it and the
  // language in parentheses by turns, the longer first (a character of
  // each stays).
  qsizetype head = p.head.size(), language = close > open ? close - open : 0;
  const auto shown = [&] {
    QString tail = p.tail;
    if (close > open && language < close - open) tail = p.tail.left(open + language) + kCut + p.tail.mid(close);
    return (head < p.head.size() || !p.middle.isEmpty() ? p.head.left(head) + kCut : p.head) + tail;
  };
  while (head > 1 || language > 1) {
    if (head > 2 || (head >= language && head > 1)) --head;
    else --language;
    const QString t = shown();
    if (width(t) <= room) return t;
  }
  // Only the telling parts, their middle cut.
  const QString telling = (p.head.isEmpty() ? QString() : p.head.left(1) + kCut) + p.tail;
  for (qsizetype keep = telling.size() - 1; keep >= 1; --keep) {
    const qsizetype front = (keep + 1) / 2, back = keep - front;
    const QString t = telling.left(front) + kCut + telling.right(back);
    if (width(t) <= room) return t;
  }
  return kCut;
}
