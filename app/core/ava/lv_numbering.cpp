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

// The stored number without a copy where it is held as text: the used check reads every row.
QStringView storedNumberView(const ZarnRow& row, QString& scratch)
{
    const auto it = row.constFind(lvNumberKey);
    if (it == row.constEnd())
        return {};
    QStringView view;
    if (it->metaType().id() == QMetaType::QString) {
        view = *static_cast<const QString*>(it->constData());
    } else {
        scratch = ZarnValue::text(*it);
        view = scratch;
    }
    while (!view.isEmpty() && ZarnText::isWhiteSpace(view.front().unicode()))
        view = view.sliced(1);
    while (!view.isEmpty() && ZarnText::isWhiteSpace(view.back().unicode()))
        view.chop(1);
    return view;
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
    QString parentNumber;
    std::optional<QString> previous;
    std::optional<QString> next;
    bool heading = false;
    int level = 0;
    // Numbers read on the way, by row index from 0; the rows after them are read when checked.
    QList<QString> numbers;
    if (!isHeading(rows[index])) {
        // A position belongs to the nearest heading above it, and its siblings are the positions
        // between that heading and the next one: no walk over the whole LV is needed.
        int parent = index - 1;
        while (parent >= 0 && !isHeading(rows[parent]))
            --parent;
        if (index > parent + 1)
            previous = storedNumber(rows[index - 1]);
        if (parent >= 0)
            parentNumber = storedNumber(rows[parent]);
        if (index + 1 < rows.size() && !isHeading(rows[index + 1]))
            next = storedNumber(rows[index + 1]);
    } else {
        // A heading's place depends on every heading above it: one walk, each row's map touched
        // once, the tree by row index (ids are unique, so the parent's index stands for its id) and
        // the numbers up to the end of the row's block.
        std::vector<LvTreeNode> tree;
        tree.reserve(size_t(rows.size()));
        numbers.reserve(rows.size());
        lvTreeWalk(rows, 4, [&](int i, const ZarnRow& row, const LvTreeNode& node) {
            if (i > index && node.heading && node.level < tree[size_t(index)].level)
                return false;
            tree.push_back(node);
            numbers.append(storedNumber(row));
            return true;
        });
        const LvTreeNode& self = tree[size_t(index)];
        const auto sibling = [&](int i) { return tree[size_t(i)].parent == self.parent && tree[size_t(i)].heading; };
        for (int i = index - 1; i >= 0; --i) {
            if (i == self.parent) {
                parentNumber = numbers[i];
                break;
            }
            if (!previous && sibling(i))
                previous = numbers[i];
        }
        for (int i = index + 1; i < int(tree.size()); ++i) {
            if (sibling(i)) {
                next = numbers[i];
                break;
            }
        }
        heading = true;
        level = self.level;
    }

    const int width = heading ? (level < mask.headingLevels() ? mask.levels()[level] : 2) : mask.positionDigits();
    const qint64 first = heading ? 1 : mask.step();
    const qint64 increment = heading ? 1 : mask.step();
    const std::optional<NumberShape> nextShape = next ? shapeOf(*next) : std::nullopt;

    // The numbers to try in order and the one taken when every one is used elsewhere.
    QList<QString> tries;
    QString fallback;
    const std::optional<NumberShape> before = previous ? shapeOf(*previous) : std::nullopt;
    if (before) {
        fallback = before->with(before->digits + increment);
        tries.append(fallback);
        if (nextShape && nextShape->prefix == before->prefix) {
            const qint64 middle = before->digits + (nextShape->digits - before->digits) / 2;
            if (before->digits < middle && middle < nextShape->digits)
                tries.append(before->with(middle));
        }
        // The next free index letter, whatever the mask says about index letters.
        const QString base = before->letter ? previous->left(previous->size() - 1) : *previous;
        const char16_t from = before->letter ? char16_t(before->letter->toUpper().unicode() + 1) : u'A';
        for (char16_t letter = from; letter <= u'Z'; ++letter)
            tries.append(base + QChar(letter));
    } else {
        fallback = QString::number(first).rightJustified(width, u'0');
        if (!parentNumber.isEmpty())
            fallback = parentNumber + u'.' + fallback;
        if (!next || next->isEmpty())
            return fallback;
        tries.append(fallback);
        if (nextShape && nextShape->digits / 2 > 0)
            tries.append(nextShape->with(nextShape->digits / 2));
    }

    // Which of them another row holds: the walked rows from their numbers, the rest read now.
    QList<bool> taken(tries.size(), false);
    const auto mark = [&](QStringView number) {
        for (qsizetype k = 0; k < tries.size(); ++k)
            if (tries[k] == number)
                taken[k] = true;
    };
    for (int i = 0; i < int(numbers.size()); ++i)
        if (i != index)
            mark(numbers[i]);
    QString scratch;
    for (int i = int(numbers.size()); i < int(rows.size()); ++i)
        if (i != index)
            mark(storedNumberView(rows[i], scratch));
    for (qsizetype k = 0; k < tries.size(); ++k)
        if (!taken[k])
            return tries[k];
    return fallback;
}
