#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <variant>

// A cell formula, written without its leading "=".
struct XlsxFormula {
    QString formula;

    bool operator==(const XlsxFormula&) const = default;
};

// A cell value: none, a number, a formula or a text.
using XlsxValue = std::variant<std::monostate, double, XlsxFormula, QString>;

// The small writer of one-sheet Office Open XML workbooks: rows of cell values in memory,
// encoded once into the six parts of a package.
class XlsxWriter {
public:
    using Row = QList<XlsxValue>;

    // A name Excel refuses ("[ ] : * ? / \", more than 31 characters) gets "_" for each such
    // character and is cut to 31.
    explicit XlsxWriter(const QString& sheetName);

    // Appends a row; a style ("head" or "bold") is kept for its index.
    void add(const Row& row, const QString& style = {});
    QByteArray encode() const;
    // The rows down to and including the last "head" row; 0 without one.
    int _headerRows() const;

    QString sheetName;
    QList<Row> rows;
    // Row index -> "head" or "bold".
    QHash<int, QString> styles;
    // Widths of columns A, B, … in character units; none are written when empty.
    QList<double> widths;

    // Column letters of a 0-based index: A … Z, AA, AB, …
    static QString _column(int index);
};
