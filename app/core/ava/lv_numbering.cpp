// The numbering of an LV under its mask: every row at once, or a free number for one new row.
#include "core/ava/lv_structure.h"
#include "core/ava/lv_tree.h"
#include "core/ava/oz_mask.h"
#include "core/util/zarn_text.h"

namespace {

const QString lvNumberKey = QStringLiteral("position_no");

QString storedNumber(const ZarnRow& row)
{
    const auto it = row.constFind(lvNumberKey);
    return it == row.constEnd() ? QString() : ZarnText::trim(ZarnValue::text(*it));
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
    // The heading part of the position numbers, formatted once per heading.
    QString heading;
    qint64 position = 0;
    for (const LvPlacement& placement : normalize(rows, mask.headingLevels())) {
        const int level = placement.hierarchyLevel;
        if (placement.nodeType != u"position") {
            counters.resize(level + 1);
            ++counters[level];
            position = 0;
            heading = mask.formatHeading(counters);
            numbers.insert(placement.id, heading);
        } else {
            if (counters.size() > level) {
                counters.resize(level);
                heading = mask.formatHeading(counters);
            }
            position += mask.step();
            const QString number = mask.format({}, position);
            numbers.insert(placement.id, heading.isEmpty() ? number : heading + u'.' + number);
        }
    }
    return numbers;
}

QString LvStructure::suggestOz(const ZarnRows& rows, int index, const OzMask& mask)
{
    if (index < 0 || index >= rows.size())
        return {};
    // One pass: the tree by row index (ids are unique, so the parent's index stands for its id)
    // and every number, read while the row's map is at hand.
    QList<QString> numbers;
    numbers.reserve(rows.size());
    const std::vector<LvTreeNode> tree =
        lvTree(rows, 4, [&](int, const ZarnRow& row) { numbers.append(storedNumber(row)); });
    const LvTreeNode& self = tree[size_t(index)];
    const auto sameKind = [&](int i) {
        return tree[size_t(i)].parent == self.parent && tree[size_t(i)].heading == self.heading;
    };
    const auto used = [&](const QString& number) {
        for (int i = 0; i < int(numbers.size()); ++i)
            if (i != index && numbers[i] == number)
                return true;
        return false;
    };

    QString parentNumber;
    std::optional<QString> previous;
    for (int i = index - 1; i >= 0; --i) {
        if (i == self.parent) {
            parentNumber = numbers[i];
            break;
        }
        if (!previous && sameKind(i))
            previous = numbers[i];
    }

    const int level = self.level;
    const bool heading = self.heading;
    const int width = heading ? (level < mask.headingLevels() ? mask.levels()[level] : 2) : mask.positionDigits();
    const qint64 first = heading ? 1 : mask.step();
    const qint64 increment = heading ? 1 : mask.step();

    std::optional<QString> next;
    for (int i = index + 1; i < int(tree.size()); ++i) {
        if (tree[size_t(i)].heading && tree[size_t(i)].level < level)
            break;
        if (sameKind(i)) {
            next = numbers[i];
            break;
        }
    }
    const std::optional<NumberShape> nextShape = next ? shapeOf(*next) : std::nullopt;

    const std::optional<NumberShape> before = previous ? shapeOf(*previous) : std::nullopt;
    if (before) {
        const QString candidate = before->with(before->digits + increment);
        if (!used(candidate))
            return candidate;
        if (nextShape && nextShape->prefix == before->prefix) {
            const qint64 middle = before->digits + (nextShape->digits - before->digits) / 2;
            if (before->digits < middle && middle < nextShape->digits) {
                const QString between = before->with(middle);
                if (!used(between))
                    return between;
            }
        }
        // The next free index letter, whatever the mask says about index letters.
        const QString base = before->letter ? previous->left(previous->size() - 1) : *previous;
        const char16_t from = before->letter ? char16_t(before->letter->toUpper().unicode() + 1) : u'A';
        for (char16_t letter = from; letter <= u'Z'; ++letter) {
            const QString lettered = base + QChar(letter);
            if (!used(lettered))
                return lettered;
        }
        return candidate;
    }

    QString start = QString::number(first).rightJustified(width, u'0');
    if (!parentNumber.isEmpty())
        start = parentNumber + u'.' + start;
    if (!used(start) || !next || next->isEmpty())
        return start;
    if (nextShape && nextShape->digits / 2 > 0) {
        const QString half = nextShape->with(nextShape->digits / 2);
        if (!used(half))
            return half;
    }
    return start;
}
