/*
 * Reads a text file whole within a size limit, and splits CSV text into rows. readCsvRows picks
 * the separator first, then walks the text with a quote flag while one CsvField collects the
 * current field as index ranges into that text. The two public functions do not call each other,
 * so rows can come from any string.
 */
#include "core/documents/document_csv.h"

#include "core/util/zarn_error.h"

#include <QFile>
#include <QStringDecoder>
#include <utility>

namespace {

QChar csvSeparator(QStringView text)
{
    // Remains the whole text when no line has content. That holds neither separator, and the tie
    // goes to the semicolon.
    QStringView line = text;
    qsizetype start = 0;
    // Start may equal the size, which covers an empty text and the empty piece after a last line
    // break; end + 1 then ends the loop.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView candidate = text.sliced(start, end - start);
        if (!candidate.trimmed().isEmpty()) {
            line = candidate;
            break;
        }
        start = end + 1;
    }
    return line.count(u',') > line.count(u';') ? QLatin1Char(',') : QLatin1Char(';');
}

} // namespace

namespace {

// A field's text: most fields are one run of the file's text and are copied once at their end;
// a doubled quote or a quote in the middle makes them a text of their own.
class CsvField {
public:
    explicit CsvField(QStringView text) : m_text(text) {}

    bool isEmpty() const { return m_start < 0 && m_joined.isEmpty(); }

    void add(qsizetype from, qsizetype to)
    {
        if (from == to)
            return;
        if (!m_join && m_start < 0) {
            m_start = from;
            m_end = to;
            return;
        }
        // A second run forces a copy. For "a""b" in quotes the runs are a, one quote and b: the
        // first stays a range, the second moves it into m_joined, and the third is appended.
        if (!m_join) {
            m_join = true;
            m_joined = m_text.sliced(m_start, m_end - m_start).toString();
        }
        m_joined += m_text.sliced(from, to - from);
    }

    QString take()
    {
        QString value = m_join        ? std::exchange(m_joined, QString())
                        : m_start < 0 ? QString()
                                      : m_text.sliced(m_start, m_end - m_start).toString();
        // The same object serves the next field, so the range and flag are reset; m_joined is
        // empty already, through the exchange or because it was never filled.
        m_start = m_end = -1;
        m_join = false;
        return value;
    }

private:
    QStringView m_text;
    qsizetype m_start = -1;
    qsizetype m_end = -1;
    bool m_join = false;
    QString m_joined;
};

} // namespace

QList<QStringList> DocumentCsv::readCsvRows(const QString& text)
{
    const QChar separator = csvSeparator(text);
    QList<QStringList> rows;
    QStringList row;
    CsvField field(text);
    bool quoted = false;
    const qsizetype size = text.size();
    // Taking the field first means that a blank line becomes a row with one empty field. The next
    // row reserves the width of this one.
    const auto endRow = [&] {
        row.append(field.take());
        const qsizetype width = row.size();
        rows.append(std::exchange(row, QStringList()));
        row.reserve(width);
    };
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            // Inside quotes a pair stands for one quote: the first is added and the second
            // skipped. Any other quote flips the state, even within a field, so ab"c;d"e is the
            // single field abc;de.
            if (quoted && i + 1 < size && text[i + 1] == u'"') {
                field.add(i, i + 1);
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (quoted) {
            // The run up to the next quote at once.
            qsizetype end = text.indexOf(u'"', i);
            // A quote that is never closed takes the rest of the text, line breaks included.
            if (end < 0)
                end = size;
            field.add(i, end);
            i = end - 1;
        } else if (c == separator) {
            row.append(field.take());
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
                ++i;
            endRow();
        } else {
            qsizetype end = i + 1;
            while (end < size) {
                const QChar next = text[end];
                if (next == u'"' || next == separator || next == u'\n' || next == u'\r')
                    break;
                ++end;
            }
            field.add(i, end);
            i = end - 1;
        }
    }
    // Adds a last row that has no line end. After "a;" the row already holds a, so it also gets
    // its empty second field.
    if (!field.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}

QString DocumentCsv::readPreviewText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei kann nicht geöffnet werden."), file.errorString());
    if (file.size() > previewTextLimit)
        throw ZarnError(QStringLiteral("Die Datei ist zu groß für die Vorschau (über 128 MB)."));
    // Asking for one byte beyond the limit is enough to notice growth without reading all of it.
    const QByteArray bytes = file.read(previewTextLimit + 1);
    if (file.error() != QFileDevice::NoError)
        throw ZarnError(QStringLiteral("Die Datei kann nicht gelesen werden."), file.errorString());
    // A file that grew after the size was looked at.
    if (bytes.size() > previewTextLimit)
        throw ZarnError(QStringLiteral("Die Datei ist zu groß für die Vorschau (über 128 MB)."));
    // Stateless makes a sequence cut off at the end of the file an error and not a remainder kept
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError() has to be asked
    // afterwards.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ZarnError(QStringLiteral("Die Datei ist kein gültiger UTF-8-Text."));
    return text;
}
