// Stored texts are byte strings; the widgets take them as UTF-8 when they
// are valid UTF-8, else as Windows-1252.  Typed text comes back as UTF-8.
// The one conversion: the platform's widgets and every ui/ folder use it.
#pragma once

#include <QString>
#include <string>

QString TextFromBytes(const std::string& bytes);
std::string BytesFromText(const QString& text);
