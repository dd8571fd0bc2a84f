#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3_stmt;

// The typed reads of a column value, the same for a row map and a live statement:
//   text       NULL ""; INTEGER decimal; REAL shortest round-trip digits ("1.5", "3", "1e+21");
//              TEXT and BLOB their UTF-8 text
//   real       NULL 0; INTEGER as double; REAL itself; TEXT holding a number that number, other text 0
//   int64      NULL 0; INTEGER itself; REAL rounded half away from zero (0 outside the int64 range);
//              TEXT holding an integer that integer, other text 0
//   boolean    NULL false; a number: not zero; TEXT "true" (any case) true, else as its number: not zero
//   optText, optReal, optInt64: nothing for NULL, else as text / real / int64
namespace ZarnCellRules {

enum class Kind { null, integer, real, text };

QString realText(double value);
double textReal(const QString& text);
qint64 textInt64(const QString& text);
bool textBoolean(const QString& text);
qint64 realInt64(double value);

// Cell: kind(), integer(), real(), string() (called only for the kind it holds).
template <class Cell> QString text(const Cell& c)
{
    switch (c.kind()) {
    case Kind::null:
        return {};
    case Kind::integer:
        return QString::number(c.integer());
    case Kind::real:
        return realText(c.real());
    case Kind::text:
        break;
    }
    return c.string();
}

template <class Cell> std::optional<QString> optText(const Cell& c)
{
    if (c.kind() == Kind::null)
        return std::nullopt;
    return text(c);
}

template <class Cell> double real(const Cell& c)
{
    switch (c.kind()) {
    case Kind::null:
        return 0.0;
    case Kind::integer:
        return static_cast<double>(c.integer());
    case Kind::real:
        return c.real();
    case Kind::text:
        break;
    }
    return textReal(c.string());
}

template <class Cell> std::optional<double> optReal(const Cell& c)
{
    if (c.kind() == Kind::null)
        return std::nullopt;
    return real(c);
}

template <class Cell> qint64 int64(const Cell& c)
{
    switch (c.kind()) {
    case Kind::null:
        return 0;
    case Kind::integer:
        return c.integer();
    case Kind::real:
        return realInt64(c.real());
    case Kind::text:
        break;
    }
    return textInt64(c.string());
}

template <class Cell> std::optional<qint64> optInt64(const Cell& c)
{
    if (c.kind() == Kind::null)
        return std::nullopt;
    return int64(c);
}

template <class Cell> bool boolean(const Cell& c)
{
    switch (c.kind()) {
    case Kind::null:
        return false;
    case Kind::integer:
        return c.integer() != 0;
    case Kind::real:
        return c.real() != 0.0;
    case Kind::text:
        break;
    }
    return textBoolean(c.string());
}

} // namespace ZarnCellRules

// One result row: column name -> value (NULL as an invalid/null QVariant), with the typed reads.
// A missing column reads as NULL.
class ZarnRow : public QVariantMap {
public:
    using QVariantMap::QVariantMap;
    ZarnRow() = default;
    ZarnRow(const QVariantMap& values) : QVariantMap(values) {}
    ZarnRow(QVariantMap&& values) : QVariantMap(std::move(values)) {}

    QString text(const QString& column) const;
    std::optional<QString> optText(const QString& column) const;
    double real(const QString& column) const;
    std::optional<double> optReal(const QString& column) const;
    qint64 int64(const QString& column) const;
    std::optional<qint64> optInt64(const QString& column) const;
    bool boolean(const QString& column) const;
};
using ZarnRows = QList<ZarnRow>;

// The typed reads of a single value as a row map holds it.
namespace ZarnValue {
QString text(const QVariant& value);
// The other way, a statement's parameter: NULL for nothing, else the text.
QVariant orNull(const std::optional<QString>& value);
QVariant orNull(std::optional<double> value);
std::optional<QString> optText(const QVariant& value);
double real(const QVariant& value);
std::optional<double> optReal(const QVariant& value);
qint64 int64(const QVariant& value);
std::optional<qint64> optInt64(const QVariant& value);
bool boolean(const QVariant& value);
} // namespace ZarnValue

// The current row of a running statement, valid only inside the callback it is handed to.
// Columns by index, or by name (the names are read once per statement; a name not in the
// result throws ZarnSqlError).
class ZarnRowView {
public:
    ZarnRowView(sqlite3_stmt* stmt, const std::vector<const char*>& names) : m_stmt(stmt), m_names(&names) {}

    int columnCount() const { return static_cast<int>(m_names->size()); }
    // The column's name as the statement gives it, in select order.
    const char* name(int column) const { return (*m_names)[static_cast<size_t>(column)]; }
    bool isNull(int column) const;
    // The value's storage class: SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int storageClass(int column) const;
    QString text(int column) const;
    std::optional<QString> optText(int column) const;
    double real(int column) const;
    std::optional<double> optReal(int column) const;
    qint64 int64(int column) const;
    std::optional<qint64> optInt64(int column) const;
    bool boolean(int column) const;
    // The value as a row map holds it.
    QVariant value(int column) const;
    // The value's UTF-8 text (a blob's bytes, NULL empty) without a copy: valid until the next row.
    QByteArray utf8(int column) const;
    // `text(column)` for a column whose value mostly repeats from row to row: when it equals
    // `previous` (the text this gave for the row before) that string is returned, sharing its
    // data, else `previous` becomes the new text.
    QString repeatedText(int column, QString& previous) const;
    // Whether `text(column)` equals `text`; a stored text is compared as it is, without a copy.
    bool textEquals(int column, const QString& text) const;

    int indexOf(const char* name) const;
    bool isNull(const char* name) const { return isNull(indexOf(name)); }
    QString text(const char* name) const { return text(indexOf(name)); }
    std::optional<QString> optText(const char* name) const { return optText(indexOf(name)); }
    double real(const char* name) const { return real(indexOf(name)); }
    std::optional<double> optReal(const char* name) const { return optReal(indexOf(name)); }
    qint64 int64(const char* name) const { return int64(indexOf(name)); }
    std::optional<qint64> optInt64(const char* name) const { return optInt64(indexOf(name)); }
    bool boolean(const char* name) const { return boolean(indexOf(name)); }
    QVariant value(const char* name) const { return value(indexOf(name)); }
    QByteArray utf8(const char* name) const { return utf8(indexOf(name)); }

    // A copy of the row as a map.
    ZarnRow toRow() const;

private:
    sqlite3_stmt* m_stmt;
    const std::vector<const char*>* m_names;
    mutable int m_next = 0; // names are mostly asked for in select order: look there first
};

// A callback over the rows of a statement, held by reference for the length of one call.
class ZarnRowFn {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, ZarnRowFn>>>
    ZarnRowFn(F&& f)
        : m_object(const_cast<void*>(static_cast<const void*>(&f))),
          m_call([](void* object, const ZarnRowView& row) { (*static_cast<std::remove_reference_t<F>*>(object))(row); })
    {
    }
    void operator()(const ZarnRowView& row) const { m_call(m_object, row); }

private:
    void* m_object;
    void (*m_call)(void*, const ZarnRowView&);
};
