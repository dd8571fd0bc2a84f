#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QRegularExpression;

// Reads the cell texts of one worksheet of an XLSX workbook with a few tolerant text
// patterns: no styles, formats or formulas, only the values as the file stores them.
class XlsxReader {
public:
    // The sheet names in workbook order (only sheets whose relationship resolves).
    static QStringList sheetNames(const QByteArray& bytes);
    // The rows of the named sheet (the first sheet when `sheet` is unset or names none),
    // each row indexed by zero-based column with "" in the gaps.
    static QList<QStringList> rows(const QByteArray& bytes, const std::optional<QString>& sheet = std::nullopt);
    // Zero-based column of a cell reference: A1 gives 0, AA3 gives 26.
    static int column(const QString& reference);

private:
    struct SheetEntry {
        QString name;
        QString path;
    };
    static QList<SheetEntry> sheets(const std::function<QString(const QString&)>& read);
    static QRegularExpression tag(const QString& name);
    static QString decode(const QString& text);
};
