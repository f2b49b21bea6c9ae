/*
 * Decodes stored bytes all or nothing: one invalid UTF-8 sequence sends the whole text through
 * Windows-1252, and it goes back as UTF-8, not as its old bytes.
 */
#include "platform/qt/QtText.h"

#include <QStringDecoder>

namespace {

// 0x80 .. 0x9F of Windows-1252 (0 where the code page has no character).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

QString TextFromBytes(const std::string& bytes) {
  // Stateless makes a sequence cut off at the end count as an error.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  text.clear();
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // 0x80 becomes U+20AC; 0x81 has a 0 entry and stays U+0081.
    const char16_t high = u >= 0x80 && u < 0xA0 ? kCp1252High[u - 0x80] : 0;
    text.append(QChar(high ? high : char16_t(u)));
  }
  return text;
}

std::string BytesFromText(const QString& text) { return text.toUtf8().toStdString(); }
