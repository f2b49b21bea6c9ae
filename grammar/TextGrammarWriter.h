// The textual grammar (".ogm") as written by the export: the declaration
// sections and every phrase's transitions, LF line ends.  Probabilities and
// instruction trees are not part of it.
#pragma once

#include <filesystem>
#include <string>

class CAtnDat;

// The whole text of the grammar.
std::string FormatTextGrammar(const CAtnDat& grammar);
// Writes it through a temporary file renamed into place; false (after a
// message) when the file cannot be written.
bool WriteTextGrammarFile(const CAtnDat& grammar, const std::filesystem::path& path);
