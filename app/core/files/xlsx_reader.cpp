#include "core/files/xlsx_reader.h"

#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"

#include <QMap>
#include <QRegularExpression>

namespace {

// XFD, the last column a workbook can have; cells beyond it would only blow up a row.
const int columnCount = 16384;

const QString prefix = QStringLiteral("(?:[A-Za-z_][A-Za-z0-9_.\\-]*:)?");

// The value of attribute `name` (double quotes) in an element's attribute text.
std::optional<QString> attribute(const QRegularExpression& pattern, QStringView attributes)
{
    const QRegularExpressionMatch match = pattern.match(attributes);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QRegularExpression attributePattern(const QString& name)
{
    return QRegularExpression(QStringLiteral("(?:^|\\s)") + QRegularExpression::escape(name) +
                              QStringLiteral("\\s*=\\s*\"([^\"]*)\""));
}

}  // namespace

QRegularExpression XlsxReader::tag(const QString& name)
{
    // Group 1: the attributes; group 2: the content (absent for a self-closing element,
    // which must not run on into the next element of the same name).
    const QString escaped = QRegularExpression::escape(name);
    return QRegularExpression(QStringLiteral("<") + prefix + escaped + QStringLiteral("\\b([^>]*?)(?:/>|>(.*?)</") +
                                  prefix + escaped + QStringLiteral(">)"),
                              QRegularExpression::DotMatchesEverythingOption);
}

QString XlsxReader::decode(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString result = text;
    result.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    result.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    result.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    result.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    result.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return result;
}

int XlsxReader::column(const QString& reference)
{
    qint64 value = 0;
    for (QChar ch : reference) {
        const char16_t c = ch.toUpper().unicode();
        if (c < u'A' || c > u'Z')
            break;
        // Saturate: anything this far beyond XFD is simply "too far".
        if (value <= columnCount)
            value = value * 26 + (c - u'A' + 1);
    }
    return value == 0 ? 0 : int(value - 1);
}

QList<XlsxReader::SheetEntry> XlsxReader::sheets(const std::function<QString(const QString&)>& read)
{
    const QString workbook = read(QStringLiteral("xl/workbook.xml"));
    const QString relations = read(QStringLiteral("xl/_rels/workbook.xml.rels"));

    static const QRegularExpression relationship(QStringLiteral("<Relationship\\b([^>]*)>"));
    static const QRegularExpression idAttribute = attributePattern(QStringLiteral("Id"));
    static const QRegularExpression targetAttribute = attributePattern(QStringLiteral("Target"));
    QHash<QString, QString> pathById;
    for (const QRegularExpressionMatch& match : relationship.globalMatch(relations)) {
        const QStringView attributes = match.capturedView(1);
        const std::optional<QString> id = attribute(idAttribute, attributes);
        const std::optional<QString> target = attribute(targetAttribute, attributes);
        if (!id || !target)
            continue;
        pathById.insert(*id, target->startsWith(QLatin1Char('/')) ? target->mid(1) : QStringLiteral("xl/") + *target);
    }

    static const QRegularExpression sheet(QStringLiteral("<") + prefix + QStringLiteral("sheet\\b([^>]*)>"));
    static const QRegularExpression nameAttribute = attributePattern(QStringLiteral("name"));
    static const QRegularExpression relationAttribute = attributePattern(QStringLiteral("r:id"));
    QList<SheetEntry> result;
    for (const QRegularExpressionMatch& match : sheet.globalMatch(workbook)) {
        const QStringView attributes = match.capturedView(1);
        const std::optional<QString> id = attribute(relationAttribute, attributes);
        if (!id)
            continue;
        const auto path = pathById.constFind(*id);
        if (path == pathById.constEnd())
            continue;
        result.append({decode(attribute(nameAttribute, attributes).value_or(QString())), *path});
    }
    return result;
}

QStringList XlsxReader::sheetNames(const QByteArray& bytes)
{
    SafeZipArchive archive = SafeZip::decode(bytes);
    const auto read = [&](const QString& path) { return QString::fromUtf8(archive.read(path)); };
    QStringList names;
    for (const SheetEntry& entry : sheets(read))
        names.append(entry.name);
    return names;
}

QList<QStringList> XlsxReader::rows(const QByteArray& bytes, const std::optional<QString>& sheet)
{
    SafeZipArchive archive = SafeZip::decode(bytes);
    const auto read = [&](const QString& path) { return QString::fromUtf8(archive.read(path)); };

    static const QRegularExpression siTag = tag(QStringLiteral("si"));
    static const QRegularExpression tTag = tag(QStringLiteral("t"));
    const auto joinTexts = [&](QStringView content) {
        QString text;
        for (const QRegularExpressionMatch& t : tTag.globalMatch(content))
            text += decode(t.captured(2));
        return text;
    };
    QStringList shared;
    const QString sharedXml = read(QStringLiteral("xl/sharedStrings.xml"));
    for (const QRegularExpressionMatch& si : siTag.globalMatch(sharedXml))
        shared.append(joinTexts(si.capturedView(2)));

    const QList<SheetEntry> entries = sheets(read);
    QString path = entries.isEmpty() ? QStringLiteral("xl/worksheets/sheet1.xml") : entries.first().path;
    if (sheet) {
        for (const SheetEntry& entry : entries) {
            if (entry.name == *sheet)
                path = entry.path;
        }
    }
    const QString xml = read(path);
    if (xml.isEmpty())
        throw ZarnError(QStringLiteral("Die Excel-Datei enthält kein lesbares Tabellenblatt."));

    static const QRegularExpression rowTag = tag(QStringLiteral("row"));
    static const QRegularExpression cTag = tag(QStringLiteral("c"));
    static const QRegularExpression vTag = tag(QStringLiteral("v"));
    static const QRegularExpression rAttribute = attributePattern(QStringLiteral("r"));
    static const QRegularExpression typeAttribute = attributePattern(QStringLiteral("t"));
    QList<QStringList> result;
    for (const QRegularExpressionMatch& row : rowTag.globalMatch(xml)) {
        QMap<int, QString> cells;
        for (const QRegularExpressionMatch& cell : cTag.globalMatch(row.capturedView(2))) {
            const QStringView attributes = cell.capturedView(1);
            const QStringView content = cell.capturedView(2);
            const int col = column(attribute(rAttribute, attributes).value_or(QStringLiteral("A1")));
            if (col >= columnCount)
                continue;
            const QString type = attribute(typeAttribute, attributes).value_or(QString());
            QString value;
            if (type == QStringLiteral("inlineStr")) {
                value = joinTexts(content);
            } else {
                const QRegularExpressionMatch v = vTag.match(content);
                const QString raw = v.hasMatch() ? v.captured(2) : QString();
                if (type == QStringLiteral("s")) {
                    if (!raw.isEmpty()) {
                        bool ok = false;
                        const qlonglong index = raw.toLongLong(&ok);
                        if (ok && index >= 0 && index < shared.size())
                            value = shared[qsizetype(index)];
                    }
                } else {
                    value = decode(raw);
                }
            }
            cells.insert(col, value.trimmed());
        }
        QStringList texts;
        if (!cells.isEmpty()) {
            texts.resize(cells.lastKey() + 1);
            for (auto it = cells.cbegin(); it != cells.cend(); ++it)
                texts[it.key()] = it.value();
        }
        result.append(texts);
    }
    return result;
}
