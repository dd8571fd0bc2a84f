/*
 * Turns SQLite column values and row-map variants into C++ types under one set of conversion
 * rules. Two small adapters, one over a QVariant and one over a column of the running statement,
 * present a value as null, integer, real or text, and the ZarnCellRules templates do the rest, so
 * both sources read alike. ZarnRow looks a column up and passes it to ZarnValue, while ZarnRowView
 * reads straight from the statement. Pointers SQLite hands out last only until the statement moves
 * on or the column is converted, so what is kept longer has to be copied.
 */
#include "core/data/zarn_row.h"

#include "core/util/zarn_error.h"

#include <QLocale>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

using ZarnCellRules::Kind;

namespace {

// A value of a row map as a cell of the rules.
struct VariantCell {
    // Only a reference: the cell is built for one call and must not outlive the variant.
    const QVariant& v;

    Kind kind() const
    {
        if (!v.isValid() || v.isNull())
            return Kind::null;
        switch (v.typeId()) {
        // A bool counts as an integer, so true reads as the text "1", where the variant's own
        // toString() would give "true".
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return Kind::integer;
        case QMetaType::Double:
        case QMetaType::Float:
            return Kind::real;
        default:
            return Kind::text;
        }
    }
    qint64 integer() const { return v.toLongLong(); }
    double real() const { return v.toDouble(); }
    QString string() const { return v.toString(); }
};

// The text or blob bytes of a column in place. The data before its length: the length is that
// of the form just read.
QByteArray columnBytes(sqlite3_stmt* stmt, int column, int type)
{
    const char* data = type == SQLITE_BLOB ? static_cast<const char*>(sqlite3_column_blob(stmt, column))
                                           : reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    // Wraps SQLite's memory without copying it. NULL gives a null pointer with length 0, hence an
    // empty array.
    return QByteArray::fromRawData(data, sqlite3_column_bytes(stmt, column));
}

// A column of the current row of a statement. Its type is read once and a blob is read as a
// blob: a conversion would change the type SQLite reports for the column afterwards.
struct StatementCell {
    sqlite3_stmt* stmt;
    int column;
    // Initialized from the two members above, so it has to stay declared after them. A caller that
    // already knows the type passes it as the third value and spares the call.
    int type = sqlite3_column_type(stmt, column);

    Kind kind() const
    {
        switch (type) {
        case SQLITE_INTEGER:
            return Kind::integer;
        case SQLITE_FLOAT:
            return Kind::real;
        case SQLITE_NULL:
            return Kind::null;
        default:
            return Kind::text;
        }
    }
    qint64 integer() const { return sqlite3_column_int64(stmt, column); }
    double real() const { return sqlite3_column_double(stmt, column); }
    QString string() const
    {
        const QByteArray bytes = columnBytes(stmt, column, type);
        // Decoding copies the text, so the string stays valid after the statement steps on.
        return QString::fromUtf8(bytes.constData(), bytes.size());
    }
};

} // namespace

// ---- the rules' number and text conversions ------------------------------------------------------

QString ZarnCellRules::realText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

double ZarnCellRules::textReal(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

// Accepts whole numbers only: "42" gives 42, but "3.7" gives 0 and not 4, unlike a REAL 3.7, which
// realInt64() rounds.
qint64 ZarnCellRules::textInt64(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

bool ZarnCellRules::textBoolean(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    // Any other word fails as a number and so is false: "2" and "-0.5" are true, "0.0" and "yes"
    // are false.
    return textReal(trimmed) != 0.0;
}

qint64 ZarnCellRules::realInt64(double value)
{
    // 2^63 is exactly representable; anything at or beyond it (and NaN) has no int64.
    constexpr double limit = 9223372036854775808.0;
    // Tested before the cast, because casting a double outside the int64 range is undefined.
    // Written as a negated "inside" test so that NaN, which fails every comparison, also ends up
    // here.
    if (!(value > -limit && value < limit))
        return 0;
    // Gives 3 for 2.5 and -3 for -2.5. Doubles just below the limit are already whole numbers, so
    // rounding cannot push one over it.
    return static_cast<qint64>(std::round(value));
}

// ---- row maps ---------------------------------------------------------------------------------------

QString ZarnValue::text(const QVariant& value)
{
    return ZarnCellRules::text(VariantCell{value});
}

std::optional<QString> ZarnValue::optText(const QVariant& value)
{
    return ZarnCellRules::optText(VariantCell{value});
}

double ZarnValue::real(const QVariant& value)
{
    return ZarnCellRules::real(VariantCell{value});
}

std::optional<double> ZarnValue::optReal(const QVariant& value)
{
    return ZarnCellRules::optReal(VariantCell{value});
}

qint64 ZarnValue::int64(const QVariant& value)
{
    return ZarnCellRules::int64(VariantCell{value});
}

std::optional<qint64> ZarnValue::optInt64(const QVariant& value)
{
    return ZarnCellRules::optInt64(VariantCell{value});
}

bool ZarnValue::boolean(const QVariant& value)
{
    return ZarnCellRules::boolean(VariantCell{value});
}

QString ZarnRow::text(const QString& column) const
{
    // value() returns an invalid variant for an absent key, which the rules treat as NULL; a
    // misspelt column therefore reads as an empty text instead of failing.
    return ZarnValue::text(value(column));
}

std::optional<QString> ZarnRow::optText(const QString& column) const
{
    return ZarnValue::optText(value(column));
}

double ZarnRow::real(const QString& column) const
{
    return ZarnValue::real(value(column));
}

std::optional<double> ZarnRow::optReal(const QString& column) const
{
    return ZarnValue::optReal(value(column));
}

qint64 ZarnRow::int64(const QString& column) const
{
    return ZarnValue::int64(value(column));
}

std::optional<qint64> ZarnRow::optInt64(const QString& column) const
{
    return ZarnValue::optInt64(value(column));
}

bool ZarnRow::boolean(const QString& column) const
{
    return ZarnValue::boolean(value(column));
}

// ---- the live row -------------------------------------------------------------------------------------

bool ZarnRowView::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int ZarnRowView::storageClass(int column) const
{
    // Ask for this before reading the column in another form: SQLite leaves the reported type
    // undefined once a conversion has taken place.
    return sqlite3_column_type(m_stmt, column);
}

QString ZarnRowView::text(int column) const
{
    // Building the cell fetches the column's type before any value call can convert it.
    return ZarnCellRules::text(StatementCell{m_stmt, column});
}

std::optional<QString> ZarnRowView::optText(int column) const
{
    return ZarnCellRules::optText(StatementCell{m_stmt, column});
}

double ZarnRowView::real(int column) const
{
    return ZarnCellRules::real(StatementCell{m_stmt, column});
}

std::optional<double> ZarnRowView::optReal(int column) const
{
    return ZarnCellRules::optReal(StatementCell{m_stmt, column});
}

qint64 ZarnRowView::int64(int column) const
{
    return ZarnCellRules::int64(StatementCell{m_stmt, column});
}

std::optional<qint64> ZarnRowView::optInt64(int column) const
{
    return ZarnCellRules::optInt64(StatementCell{m_stmt, column});
}

bool ZarnRowView::boolean(int column) const
{
    return ZarnCellRules::boolean(StatementCell{m_stmt, column});
}

QVariant ZarnRowView::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, column);
    case SQLITE_TEXT:
        // The type is already known here, so it is passed in.
        return StatementCell{m_stmt, column, SQLITE_TEXT}.string();
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        // A deep copy, unlike utf8(), since the variant may be kept after the row is gone. The
        // data pointer is fetched before the length, as in columnBytes().
        return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
    }
    default:
        return QVariant();
    }
}

QByteArray ZarnRowView::utf8(int column) const
{
    return columnBytes(m_stmt, column, sqlite3_column_type(m_stmt, column));
}

// Searches in a circle from the column after the last hit. With 4 columns and the last hit at 1,
// the order is 2, 3, 0, 1, so reading in select order takes one comparison per name. The match is
// case-sensitive, and when two columns share a name the start position decides which is found.
int ZarnRowView::indexOf(const char* name) const
{
    const int count = columnCount();
    for (int step = 0; step < count; ++step) {
        const int i = (m_next + step) % count;
        if (std::strcmp((*m_names)[static_cast<size_t>(i)], name) == 0) {
            m_next = i + 1 == count ? 0 : i + 1;
            return i;
        }
    }
    // Also reached for a statement without columns, as the loop and its modulo then never run.
    throw ZarnSqlError(QStringLiteral("no such column in the result: %1").arg(QString::fromUtf8(name)), SQLITE_RANGE);
}

QString ZarnRowView::repeatedText(int column, QString& previous) const
{
    // A null `previous` marks the first row. It needs its own test because Qt compares a null
    // string equal to an empty one. Values not stored as TEXT are converted anew each time.
    if (sqlite3_column_type(m_stmt, column) != SQLITE_TEXT || previous.isNull() || !textEquals(column, previous))
        previous = text(column);
    return previous;
}

bool ZarnRowView::textEquals(int column, const QString& text) const
{
    const int type = sqlite3_column_type(m_stmt, column);
    // Numbers, blobs and NULL are compared in the form text() gives them, so an INTEGER 5 equals
    // "5" and NULL equals an empty text.
    if (type != SQLITE_TEXT)
        return this->text(column) == text;
    const QByteArray bytes = columnBytes(m_stmt, column, type);
    // Compares UTF-8 with UTF-16 directly, without building a string for the column.
    return QAnyStringView::compare(QUtf8StringView(bytes.constData(), bytes.size()), text) == 0;
}

ZarnRow ZarnRowView::toRow() const
{
    ZarnRow row;
    // Where two columns have the same name, as in a join without aliases, the later value replaces
    // the earlier one in the map.
    for (int i = 0; i < columnCount(); ++i)
        row.insert(QString::fromUtf8((*m_names)[static_cast<size_t>(i)]), value(i));
    return row;
}

QVariant ZarnValue::orNull(const std::optional<QString>& value)
{
    // An empty string is still a value and is bound as '', not as NULL.
    return value ? QVariant(*value) : QVariant();
}

QVariant ZarnValue::orNull(std::optional<double> value)
{
    return value ? QVariant(*value) : QVariant();
}
