// manual_pdf SOURCE.md OUTPUT.pdf: lays the operator's manual (Markdown text
// kept in the repository) out on A4 pages and writes it as PDF, at build
// time, so the manual installed beside the program always matches its text.
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: manual_pdf SOURCE.md OUTPUT.pdf\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "manual_pdf: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString text = QString::fromUtf8(source.readAll());

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setTitle(text.section('\n', 0, 0).remove('#').trimmed());
    writer.setCreator("Orvanta Zurizarozu");

    QTextDocument document;
    QFont font("Liberation Sans", 10);
    document.setDefaultFont(font);
    document.setDefaultStyleSheet("h1 { color: #1a3a6a; } h2 { color: #1a3a6a; } code { font-family: monospace; }");
    document.setMarkdown(text);
    document.print(&writer);
    if (!QFile::exists(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "manual_pdf: %s was not written\n", argv[2]);
        return 1;
    }
    return 0;
}
