#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QXmlStreamWriter>
#include <vector>

// The XML writer of the LV exchange files: UTF-8 into a byte buffer (a QString target drops the
// encoding from the declaration), two blanks of indent per level, empty elements as empty tags,
// and every text and attribute cleaned of characters XML 1.0 does not allow.
class AvaXmlWriter {
public:
    // Opens the document with its declaration (version 1.0, UTF-8).
    AvaXmlWriter();
    AvaXmlWriter(const AvaXmlWriter&) = delete;
    AvaXmlWriter& operator=(const AvaXmlWriter&) = delete;

    void start(const QString& name);
    // The default namespace of the element just started.
    void defaultNamespace(const QString& uri);
    void attribute(const QString& name, const QString& value);
    void end();
    // An element holding only text; an empty text gives an empty tag.
    void text(const QString& name, const QString& text);
    void empty(const QString& name);

    // Closes every open element; a failed write throws a ZarnError.
    QByteArray finish();

    // Without U+0000–U+0008, U+000B, U+000C, U+000E–U+001F, lone surrogates, U+FFFE and U+FFFF
    // (pasted spreadsheet text carries U+000B; the writer fails on it).
    static QString clean(const QString& text);
    // q with exactly `decimals` decimals and a dot: nudged by 1e-7 after scaling (1.005 is stored
    // just below its half), then rounded half away from zero; never "-0.00".
    static QString decimal(double value, int decimals);

private:
    // Line break and indent before an element at the current depth, as one write.
    void newLine();

    QByteArray m_buffer;
    QBuffer m_device;
    QXmlStreamWriter m_writer;
    // Per open element: whether it has child elements yet (an empty one closes as an empty tag).
    std::vector<bool> m_open;
    QList<QByteArray> m_indents;
    // A start tag is still open ('>' or "/>" not written yet).
    bool m_tagOpen = false;
};
