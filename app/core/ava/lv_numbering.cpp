// The numbering of an LV under its mask: every row at once, or a free number for one new row.
#include "core/ava/lv_structure.h"
#include "core/ava/oz_mask.h"
#include "core/util/zarn_text.h"

#include <QSet>

namespace {

const QString lvNumberKey = QStringLiteral("position_no");

QString storedNumber(const ZarnRow& row)
{
    return ZarnText::trim(ZarnValue::text(row.value(lvNumberKey)));
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// A number read as: a prefix (as short as possible), a run of digits, an optional letter.
struct NumberShape {
    QString prefix;
    qint64 digits = 0;
    int width = 0;
    std::optional<QChar> letter;

    QString with(qint64 value) const { return prefix + QString::number(value).rightJustified(width, u'0'); }
};

std::optional<NumberShape> shapeOf(const QString& number)
{
    qsizetype end = number.size();
    std::optional<QChar> letter;
    if (end >= 2 && isAsciiLetter(number[end - 1]) && isAsciiDigit(number[end - 2]))
        letter = number[--end];
    qsizetype start = end;
    while (start > 0 && isAsciiDigit(number[start - 1]))
        --start;
    if (start == end)
        return std::nullopt;
    bool ok = false;
    const qint64 digits = number.mid(start, end - start).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return NumberShape{number.left(start), digits, int(end - start), letter};
}

} // namespace

QHash<QString, QString> LvStructure::renumber(const ZarnRows& rows, const OzMask& mask)
{
    QHash<QString, QString> numbers;
    numbers.reserve(rows.size());
    QList<int> counters;
    qint64 position = 0;
    for (const LvPlacement& placement : normalize(rows, mask.headingLevels())) {
        const int level = placement.hierarchyLevel;
        if (placement.nodeType != u"position") {
            counters.resize(level + 1);
            ++counters[level];
            position = 0;
            numbers.insert(placement.id, mask.formatHeading(counters));
        } else {
            if (counters.size() > level)
                counters.resize(level);
            position += mask.step();
            numbers.insert(placement.id, mask.format(counters, position));
        }
    }
    return numbers;
}

QString LvStructure::suggestOz(const ZarnRows& rows, int index, const OzMask& mask)
{
    if (index < 0 || index >= rows.size())
        return {};
    const QList<LvPlacement> placements = normalize(rows);
    const LvPlacement& self = placements[index];
    const bool heading = self.nodeType != u"position";
    const auto sameKind = [&](const LvPlacement& other) {
        return other.parentId == self.parentId && (other.nodeType != u"position") == heading;
    };

    QString parentNumber;
    std::optional<QString> previous;
    for (int i = index - 1; i >= 0; --i) {
        if (self.parentId && placements[i].id == *self.parentId) {
            parentNumber = storedNumber(rows[i]);
            break;
        }
        if (!previous && sameKind(placements[i]))
            previous = storedNumber(rows[i]);
    }

    const int level = self.hierarchyLevel;
    const int width = heading ? (level < mask.headingLevels() ? mask.levels()[level] : 2) : mask.positionDigits();
    const qint64 first = heading ? 1 : mask.step();
    const qint64 increment = heading ? 1 : mask.step();

    QSet<QString> used;
    used.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        if (i == index)
            continue;
        QString number = storedNumber(rows[i]);
        if (!number.isEmpty())
            used.insert(std::move(number));
    }

    std::optional<QString> next;
    for (int i = index + 1; i < rows.size(); ++i) {
        const LvPlacement& other = placements[i];
        if (other.nodeType != u"position" && other.hierarchyLevel < level)
            break;
        if (sameKind(other)) {
            next = storedNumber(rows[i]);
            break;
        }
    }
    const std::optional<NumberShape> nextShape = next ? shapeOf(*next) : std::nullopt;

    const std::optional<NumberShape> before = previous ? shapeOf(*previous) : std::nullopt;
    if (before) {
        const QString candidate = before->with(before->digits + increment);
        if (!used.contains(candidate))
            return candidate;
        if (nextShape && nextShape->prefix == before->prefix) {
            const qint64 middle = before->digits + (nextShape->digits - before->digits) / 2;
            if (before->digits < middle && middle < nextShape->digits) {
                const QString between = before->with(middle);
                if (!used.contains(between))
                    return between;
            }
        }
        // The next free index letter, whatever the mask says about index letters.
        const QString base = before->letter ? previous->left(previous->size() - 1) : *previous;
        const char16_t from = before->letter ? char16_t(before->letter->toUpper().unicode() + 1) : u'A';
        for (char16_t letter = from; letter <= u'Z'; ++letter) {
            const QString lettered = base + QChar(letter);
            if (!used.contains(lettered))
                return lettered;
        }
        return candidate;
    }

    QString start = QString::number(first).rightJustified(width, u'0');
    if (!parentNumber.isEmpty())
        start = parentNumber + u'.' + start;
    if (!used.contains(start) || !next || next->isEmpty())
        return start;
    if (nextShape && nextShape->digits / 2 > 0) {
        const QString half = nextShape->with(nextShape->digits / 2);
        if (!used.contains(half))
            return half;
    }
    return start;
}
