#pragma once
// Fills the printf-style places ("%s", "%d") of a translated text in order,
// as the catalogues keep the texts' own placeholders.
#include <QString>
#include <QStringList>

namespace formattext {

// "%%" stays a single "%"; places beyond the arguments are left as they are.
QString fill(const QString& format, const QStringList& args);

}  // namespace formattext
