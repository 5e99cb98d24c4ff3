#pragma once
// How the conclusion editor reads and writes the stored conclusion. The
// stored text is RTF, read and written by the product's one RTF reader and
// writer, which live with the reports (a layer above the review): the program
// installs them here at start-up. Until then a conclusion is read and written
// as plain text.
#include <functional>
#include <string>

class QTextDocument;

namespace conclusiontext {

using TLoader = std::function<void(const std::string& stored, QTextDocument& document)>;
using TWriter = std::function<std::string(const QTextDocument& document)>;

void install(TLoader loader, TWriter writer);
bool installed();

// Rich text as such, anything else as plain text.
void load(const std::string& stored, QTextDocument& document);
std::string write(const QTextDocument& document);

}  // namespace conclusiontext
