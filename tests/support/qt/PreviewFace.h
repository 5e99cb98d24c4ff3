#pragma once
// The face the toolkit draws in, named as a PDF that embeds it names it: by
// the PostScript name in the face's own "name" table ("LiberationSerif-Bold",
// "C059-BdIta"). A CFF face's Type 1 twin carries the same name. pdffonts
// lists an embedded TrueType face behind a subset tag ("ABCDEF+"), a Type 1
// face as it is, a standard font by its own name ("Helvetica-Bold"). A face
// the toolkit reads from a Type 1 file has no such table: its name is empty.
#include <QByteArray>
#include <QRawFont>
#include <QString>

#include <string>

inline std::string postScriptNameOf(const QRawFont& face)
{
    const QByteArray table = face.fontTable("name");
    const auto word = [&](qsizetype at) {
        return at >= 0 && at + 2 <= table.size() ? static_cast<int>(static_cast<unsigned char>(table[at]) << 8 |
                                                                    static_cast<unsigned char>(table[at + 1]))
                                                 : -1;
    };
    const int count = word(2);
    const int strings = word(4);
    for (int i = 0; i < count; ++i) {
        const qsizetype record = 6 + 12 * static_cast<qsizetype>(i);
        const int platform = word(record);
        const int nameId = word(record + 6);
        const int length = word(record + 8);
        const int offset = word(record + 10);
        if (nameId != 6 || length <= 0 || strings < 0 || offset < 0) continue;
        const QByteArray bytes = table.mid(strings + offset, length);
        if (bytes.size() != length) continue;
        // Windows and Unicode records hold UTF-16BE, Macintosh ones bytes.
        if (platform == 3 || platform == 0) {
            QString name;
            for (qsizetype at = 0; at + 1 < bytes.size(); at += 2)
                name += QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                                    static_cast<unsigned char>(bytes[at + 1])));
            return name.toStdString();
        }
        return bytes.toStdString();
    }
    return {};
}

// Whether pdffonts' list names the face: as a whole name, alone or behind
// its subset tag, with or without the style libharu puts after a comma.
inline bool pdfFontsName(const std::string& fonts, const std::string& face)
{
    if (face.empty()) return false;
    for (std::size_t at = fonts.find(face); at != std::string::npos; at = fonts.find(face, at + 1)) {
        const bool starts = at == 0 || fonts[at - 1] == '\n' || fonts[at - 1] == '+';
        const std::size_t end = at + face.size();
        const bool ends = end == fonts.size() || fonts[end] == ' ' || fonts[end] == ',' || fonts[end] == '\n';
        if (starts && ends) return true;
    }
    return false;
}
