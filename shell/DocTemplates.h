// The document strings of the workbench's thirteen document kinds, in the
// order of File New and of the File Open filters.  Fields, split at '\n':
// window title, document name (empty), File New name, filter name, filter
// extension, type id, type name.
#pragma once

struct DocTemplateStrings {
  unsigned id;
  const char* strings;
};

inline constexpr DocTemplateStrings kWorkspaceDocStrings = {
    143, "Select a Linguistical Workspace file\n\nLinguistical Workspace\nLWSs (*.lws)\n.lws\nSintarix.lws\n"
         "Linguistical Workspace Document"};
inline constexpr DocTemplateStrings kSynLexDocStrings = {
    139, "Select a Word Lexicon file\n\nLexicon\nSLXs (*.slx)\n.slx\nSintarix.slx\nWord Lexicon Document"};
inline constexpr DocTemplateStrings kMorphLexDocStrings = {
    140, "Select a Morpheme Lexicon file\n\nMorpheme Lexicon\nMLXs (*.mlx)\n.mlx\nSintarix.mlx\nMorpheme Lexicon Document"};
inline constexpr DocTemplateStrings kMultiwordLexDocStrings = {
    141, "Select a Multiword Lexicon file\n\nMultiword Lexicon\nMWLs (*.mwl)\n.mwl\nSintarix.mwl\n"
         "Multiword Lexicon Document"};
// Text to parse and corpus statistics share one string.
inline constexpr DocTemplateStrings kToParseDocStrings = {
    131, "Select a Text file to Parse\n\nAscii TextFile to Parse\nTexts (*.txt)\n.txt\nToParse.txt\nParsing Input Text"};
inline constexpr DocTemplateStrings kCorpStatDocStrings = kToParseDocStrings;
inline constexpr DocTemplateStrings kParseForestDocStrings = {
    135, "Select a Parse Forest file\n\nParseForest\nPFRs (*.pfr)\n.pfr\nSintarix.pfr\nSintarix Parse Forest Document"};
inline constexpr DocTemplateStrings kParseTreeDocStrings = {
    134, "Select a Parse Tree file\n\nParse Tree\nPTRs (*.ptr)\n.ptr\nSintarix.ptr\nSintarix ParseTree Document"};
inline constexpr DocTemplateStrings kMorphGramDocStrings = {
    137, "Select a Morphological Grammar file\n\nMorphological Grammar\nMGMs (*.mgm)\n.mgm\nSintarix.mgm\n"
         "Morphological Grammar Document"};
inline constexpr DocTemplateStrings kSynGramDocStrings = {
    136, "Select a Syntactical Grammar file\n\nSyntax Grammar\nSyntax Grammars (*.sgm)\n.sgm\nSintarix.sgm\n"
         "Syntax Grammar Document"};
inline constexpr DocTemplateStrings kTextGramDocStrings = {
    144, "Select a Textual Syntactical Grammar file\n\nOld Syntax Grammar\nOld Syntax Grammars (*.ogm)\n.ogm\n"
         "Sintarix.ogm\nTextual Syntax Grammar Document"};
inline constexpr DocTemplateStrings kProcDocStrings = {
    133, "Select a Proc file\n\nProc State Machine\nProcs (*.prc)\n.prc\nSintarix.prc\nSintarix Proc Document"};
inline constexpr DocTemplateStrings kLanguageDocStrings = {
    142, "Select a Language file\n\nLanguage\nLNGs (*.lng)\n.lng\nSintarix.lng\nLanguage Document"};
