// Message helpers: every report, question and notice of the system goes
// through these.  They format printf-style (never pass data as the format),
// block until answered, and dispatch to the installed UiBackend.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/core/UiBackend.h"

#define SX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// A standard message box.  A Cancel or Abort answer first asks "Do you REALLY
// want to ABORT the program?"; Yes ends the program (non-zero exit), No
// returns IDNO.  Never returns IDCANCEL or IDABORT.
int PrMessageBox(const char* caption, unsigned type, const char* format, ...) SX_PRINTF(3, 4);

// A question answered with one character: 'y' (Yes, or Ok on an empty
// field), 'n' (No), the first typed character; 0 when cancelled or when the
// dialog cannot be shown.
int PrGetch(const char* format, ...) SX_PRINTF(1, 2);

// A question answered with a line; Yes, Ok on an empty field and a typed "y"
// give the empty string, No gives "n", a cancelled question "".
std::string PrGetString(const char* format, ...) SX_PRINTF(1, 2);

// A question with only Yes and No: 'y' or 'n' ('n' when it cannot be shown).
int PrYesNo(const char* format, ...) SX_PRINTF(1, 2);

// A notice shown for `ms` milliseconds (blocking).
void FlashMessage(int ms, const char* format, ...) SX_PRINTF(2, 3);

// Status pane 1, the two progress bars (154 upper, 155 lower; 0 to 1000)
// and trace texts.
void SetStatusBarText(const std::string& text);
void SetProgressBar(int barId, int thousandths);
void TraceText(const char* format, ...) SX_PRINTF(1, 2);

// Formats like vsnprintf into at most 1023 bytes.
std::string FormatMessageText(const char* format, va_list args) SX_PRINTF(1, 0);
std::string FormatMessageTextF(const char* format, ...) SX_PRINTF(1, 2);
