/*
 * Keeps the installed RTF loader and writer in function-local statics, so they exist on first use
 * whatever the order of static start-up. load and write call them when set and otherwise fall back
 * to the document's plain text, each checking its own function.
 */
#include "review/ConclusionText.h"

#include <QTextDocument>

namespace conclusiontext {

namespace {

TLoader& loader()
{
    static TLoader value;
    return value;
}

TWriter& writer()
{
    static TWriter value;
    return value;
}

}  // namespace

void install(TLoader load, TWriter write)
{
    loader() = std::move(load);
    writer() = std::move(write);
}

bool installed()
{
    return static_cast<bool>(loader()) && static_cast<bool>(writer());
}

void load(const std::string& stored, QTextDocument& document)
{
    if (loader()) {
        loader()(stored, document);
    } else {
        document.setPlainText(QString::fromStdString(stored));
    }
}

std::string write(const QTextDocument& document)
{
    return writer() ? writer()(document) : document.toPlainText().toStdString();
}

}  // namespace conclusiontext
