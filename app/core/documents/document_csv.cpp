#include "core/documents/document_csv.h"

#include "core/util/zarn_error.h"

#include <QFile>
#include <QStringDecoder>

namespace {

QChar csvSeparator(QStringView text)
{
    QStringView line = text;
    qsizetype start = 0;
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

QList<QStringList> DocumentCsv::readCsvRows(const QString& text)
{
    const QChar separator = csvSeparator(text);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            if (quoted && i + 1 < size && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (quoted) {
            // The run up to the next quote at once.
            qsizetype end = text.indexOf(u'"', i);
            if (end < 0)
                end = size;
            field += QStringView(text).sliced(i, end - i);
            i = end - 1;
        } else if (c == separator) {
            row.append(std::exchange(field, QString()));
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
                ++i;
            row.append(std::exchange(field, QString()));
            rows.append(std::exchange(row, QStringList()));
        } else {
            qsizetype end = i + 1;
            while (end < size) {
                const QChar next = text[end];
                if (next == u'"' || next == separator || next == u'\n' || next == u'\r')
                    break;
                ++end;
            }
            field += QStringView(text).sliced(i, end - i);
            i = end - 1;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

QString DocumentCsv::readPreviewText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei kann nicht geöffnet werden."), file.errorString());
    if (file.size() > previewTextLimit)
        throw ZarnError(QStringLiteral("Die Datei ist zu groß für die Vorschau (über 128 MB)."));
    const QByteArray bytes = file.read(previewTextLimit + 1);
    if (file.error() != QFileDevice::NoError)
        throw ZarnError(QStringLiteral("Die Datei kann nicht gelesen werden."), file.errorString());
    // A file that grew after the size was looked at.
    if (bytes.size() > previewTextLimit)
        throw ZarnError(QStringLiteral("Die Datei ist zu groß für die Vorschau (über 128 MB)."));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ZarnError(QStringLiteral("Die Datei ist kein gültiger UTF-8-Text."));
    return text;
}
