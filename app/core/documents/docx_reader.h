#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// One block of a Word document in document order: a paragraph (text, heading, list item) or a
// table (rows, no text, both flags false).
struct DocxBlock {
    std::optional<QString> text;
    std::optional<QList<QStringList>> rows;
    bool heading = false;
    bool listItem = false;

    bool operator==(const DocxBlock&) const = default;
};

// Reads the paragraphs and tables of a DOCX without an office suite: one scan over the tags of
// "word/document.xml", elements matched by their local name and balanced, so a self-closing
// element is empty and a table inside a cell stays in its cell.
class DocxReader {
public:
    // Raises a ZarnError for a damaged archive, a limit of SafeZip and "word/document.xml fehlt.".
    static QList<DocxBlock> readDocxBlocks(const QByteArray& bytes);
    static QList<DocxBlock> readDocxBlocksOfFile(const QString& file);
    // The blocks of the document part's text.
    static QList<DocxBlock> blocksOfDocument(QStringView xml);
    // The plain text of a paragraph's or cell's XML: its t texts joined, a tab as TAB and a break
    // as line feed.
    static QString docxText(QStringView xml);
    // The five XML entities and "&#39;" replaced, "&amp;" last, so "&amp;lt;" gives "&lt;".
    static QString xmlDecode(QString text);
};
