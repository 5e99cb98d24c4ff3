#pragma once
// The rich-text editor's side of the conclusion: RTF read into a
// QTextDocument through the product's one RTF reader, and the document
// written back as RTF that the same reader (and the PDF export) reads again
// to the same words and styles.
#include <string>

class QTextDocument;

// True when the text begins like an RTF document.
bool isRichText(const std::string& text);

// Replaces the document's content. False, leaving the document empty, when
// the text is not RTF.
bool rtfToTextDocument(const std::string& rtf, QTextDocument& document);

// Loads a stored conclusion: rich text as such, anything else as plain text.
void loadRichOrPlainText(const std::string& stored, QTextDocument& document);

// RTF of the document: bold, italic, underline, strike-out, font, size and
// colour per run; paragraphs and line breaks; characters outside
// Windows-1252 as Unicode escapes.
std::string textDocumentToRtf(const QTextDocument& document);
// The same of the characters from position from up to to (not included):
// what the whole of a document holding only them gives.
std::string textDocumentRangeToRtf(const QTextDocument& document, int from, int to);

// Makes the product's RTF reader the one rich-text report objects draw
// with (preview, printing, images), and its writer the one they keep the
// parts of a text in that goes on on a further sheet. Called once at
// start-up.
void installRtfConverter();
