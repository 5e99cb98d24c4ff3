// A proposed file name cut to what the folder's file system takes: at whole
// characters as the operator sees them, the tail kept, and written there by
// the program's own replacing writer.
#include "platform/files/AtomicFile.h"
#include "platform/qt/FileFolders.h"
#include "support/TempDir.h"

#include <QFile>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

QString repeated(const QString& piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Whether position at of text falls between two characters as shown.
bool atWholeCharacter(const QString& text, qsizetype at)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(at);
    return characters.isAtBoundary();
}

}  // namespace

TEST(FileNames, aLongNameIsCutAtWholeCharactersAndSavesThere)
{
    TTempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const QString tail = QStringLiteral(" - Informe Zurizarozu.pdf");
    const QString e = QStringLiteral("e") + QChar(0x0301);     // e and a combining acute accent
    const QString clef = QString::fromUcs4(U"\U0001D11E");     // outside the BMP: a surrogate pair
    struct TCase {
        const char* what;
        QString name;
        bool cut;
    };
    const TCase cases[] = {
        {"a name that fits stays whole", QString::fromUtf8("Pérez Juan"), false},
        {"Chinese surname and name of 49 each", repeated(QString(QChar(0x5F20)), 49) + " " + repeated(QString(QChar(0x738B)), 49), true},
        {"accents typed as combining marks", repeated(e, 120), true},
        {"characters outside the BMP", repeated(clef, 80), true},
        {"a cut before a blank leaves none at the end", repeated(QStringLiteral("abcd "), 60), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString fitted = filefolders::fittedName(c.name, tail, folder);
        if (!fitted.endsWith(tail)) {
            ADD_FAILURE() << "the tail is lost: " << fitted.toStdString();
            continue;
        }
        const QString kept = fitted.chopped(tail.size());
        EXPECT_TRUE(c.name.startsWith(kept));
        EXPECT_EQ(kept.size() < c.name.size(), c.cut);
        EXPECT_TRUE(atWholeCharacter(c.name, kept.size()));
        if (c.cut) {
            EXPECT_FALSE(kept.endsWith(QLatin1Char(' ')));
            EXPECT_GT(QFile::encodeName(fitted).size(), 200) << "no more cut than needed";
        }
        // Written by the writer every save of the program uses.
        const std::string path = (dir.path() / QFile::encodeName(fitted).toStdString()).string();
        EXPECT_TRUE(atomicfile::replace(path, "%PDF-1.4")) << std::strerror(errno);
        // Asked without throwing: a name too long fails this case, and
        // the cases after it still run.
        std::error_code error;
        EXPECT_TRUE(std::filesystem::exists(path, error)) << error.message();
    }
}

TEST(FileNames, aSlashInTheNameNeverLeadsIntoAnotherFolder)
{
    TTempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    std::filesystem::create_directory(dir.path() / "Ruiz");
    const QString fitted =
        filefolders::fittedName(QString::fromUtf8("Ruiz/Gómez Ana"), QStringLiteral(" - Informe Zurizarozu.pdf"), folder);
    EXPECT_EQ(fitted.toStdString(), "Ruiz-Gómez Ana - Informe Zurizarozu.pdf");
    const std::string path = (dir.path() / QFile::encodeName(fitted).toStdString()).string();
    EXPECT_TRUE(atomicfile::replace(path, "%PDF-1.4")) << std::strerror(errno);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "Ruiz"));
}
