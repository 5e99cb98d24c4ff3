/*
 * Copies the format text once, character by character, substituting arguments in order.
 */
#include "app/FormatText.h"

namespace formattext {

QString fill(const QString& format, const QStringList& args)
{
    QString out;
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A '%' at the very end, or followed by anything other than %, s or d, is copied as is.
        // For example, fill("%d%% of %s", {"5"}) gives "5% of %s".
        if (c == '%' && i + 1 < format.size()) {
            const QChar k = format[i + 1];
            if (k == '%') {
                out += '%';
                ++i;
                continue;
            }
            if ((k == 's' || k == 'd') && next < args.size()) {
                out += args[next++];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace formattext
