/*
 * Describes how the ordinal numbers of an LV are built: the digits of each heading level, the
 * digits of the position, an optional index letter and the step between positions. `parse` reads a
 * mask from its text form and `text` writes it back; `formatHeading` and `format` turn counters
 * into numbers, and `split` takes a number apart again. A mask does not change through the methods
 * here, so the default and the presets can be shared.
 */
#include "core/ava/oz_mask.h"

#include "core/util/zarn_text.h"

#include <algorithm>

namespace {

// Only fills up: 10 with width 4 gives "0010", but 12345 keeps its five digits, so an overflowing
// number is longer than the mask.
QString padded(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

bool isOzSeparator(QChar c)
{
    return c == u'.' || c == u'/' || c == u'-' || ZarnText::isWhiteSpace(c.unicode());
}

} // namespace

OzMask::OzMask() : OzMask({2, 2}, 4, false, 10) {}

OzMask::OzMask(QList<int> levels, int positionDigits, bool indexLetters, int step)
    : m_levels(std::move(levels)), m_positionDigits(positionDigits), m_indexLetters(indexLetters), m_step(step)
{
}

const OzMask& OzMask::defaultMask()
{
    static const OzMask mask;
    return mask;
}

const QList<std::pair<QString, OzMask>>& OzMask::presets()
{
    static const QList<std::pair<QString, OzMask>> list{
        {QStringLiteral("Titel.Untertitel.Position (01.01.0010)"), OzMask({2, 2}, 4, false, 10)},
        {QStringLiteral("Titel.Position (01.0010)"), OzMask({2}, 4, false, 10)},
        {QStringLiteral("Los.Titel.Untertitel.Position (1.01.01.0010)"), OzMask({1, 2, 2}, 4, false, 10)},
        {QStringLiteral("ÖNORM A 2063 LG.ULG.Pos (01.02.03A)"), OzMask({2, 2}, 2, true, 1)},
        {QStringLiteral("NPK / SIA 451 Kapitel.Position (241.312.101)"), OzMask({3}, 6, false, 1)},
    };
    return list;
}

// Reads "1122PPPP/10" as two levels of two digits, four position digits and step 10. Dots, blanks
// and lower case make no difference, and unknown characters are skipped.
OzMask OzMask::parse(const std::optional<QString>& text)
{
    const QString trimmed = ZarnText::trim(text.value_or(QString()));
    if (trimmed.isEmpty())
        return defaultMask();
    const QStringList parts = trimmed.split(u'/');
    QString pattern;
    for (const QChar c : parts.first())
        if (c != u'.' && !ZarnText::isWhiteSpace(c.unicode()))
            pattern += c;
    pattern = ZarnText::upper(pattern);
    std::optional<int> givenStep;
    if (parts.size() > 1) {
        bool ok = false;
        // A step that is not a whole number counts as not given, and the default below applies.
        const int value = ZarnText::trim(parts[1]).toInt(&ok);
        if (ok)
            givenStep = value;
    }

    QList<int> levels;
    int positionDigits = 0;
    bool indexLetters = false;
    QChar previous;
    for (const QChar c : pattern) {
        // Only a change of character starts a level: "1111" is one level, "1212" four.
        if (c >= u'1' && c <= u'9') {
            if (c == previous && !levels.isEmpty())
                ++levels.last();
            else
                levels.append(1);
        } else if (c == u'P') {
            ++positionDigits;
        } else if (c == u'I') {
            indexLetters = true;
        }
        previous = c;
    }
    // Without a P there is no position number to form, and more than four levels are not accepted;
    // both give the default mask instead of an error.
    if (positionDigits == 0 || levels.size() > 4)
        return defaultMask();
    // Without a given step, short position numbers count by 1 and those with four or more digits
    // by 10.
    return OzMask(levels, positionDigits, indexLetters, givenStep.value_or(positionDigits < 4 ? 1 : 10));
}

QString OzMask::text() const
{
    QString text;
    // Each level is written with its own digit, so neighbours of equal width stay apart when
    // `parse` reads them: {2, 2} gives "1122".
    for (int k = 0; k < m_levels.size(); ++k)
        text += QString(m_levels[k], QChar(u'1' + k));
    text += QString(m_positionDigits, u'P');
    if (m_indexLetters)
        text += u'I';
    return text + u'/' + QString::number(m_step);
}

QString OzMask::display() const
{
    QStringList pieces;
    for (int k = 0; k < m_levels.size(); ++k)
        pieces.append(QString(m_levels[k], QChar(u'1' + k)));
    pieces.append(QString(m_positionDigits, u'P'));
    QString text = pieces.join(u'.');
    if (m_indexLetters)
        text += u'I';
    return text;
}

bool OzMask::npk() const
{
    return m_levels == QList<int>{3} && m_positionDigits == 6 && !m_indexLetters;
}

// Stops at the shorter of the two lists. Counters {1, 2} with widths {2, 2} give "01.02", and no
// counters give an empty text.
QString OzMask::formatHeading(const QList<int>& counters) const
{
    QStringList pieces;
    for (qsizetype k = 0; k < counters.size() && k < m_levels.size(); ++k)
        pieces.append(padded(counters[k], m_levels[k]));
    return pieces.join(u'.');
}

QString OzMask::format(const QList<int>& counters, qint64 number, const std::optional<QString>& indexLetter) const
{
    const QString heading = formatHeading(counters);
    QString position = padded(number, m_positionDigits);
    // Padding to six digits comes first, so the dot always falls in the middle: 312101 becomes
    // "312.101".
    if (npk())
        position = position.left(3) + u'.' + position.mid(3);
    if (!heading.isEmpty())
        position = heading + u'.' + position;
    if (indexLetter)
        position += *indexLetter;
    return position;
}

QString OzMask::example() const
{
    const QList<int> counters(m_levels.size(), 1);
    return format(counters, m_step, m_indexLetters ? std::optional<QString>(QStringLiteral("A")) : std::nullopt);
}

QStringList OzMask::split(const QString& text) const
{
    // A dot at the very end is removed first; otherwise "01020010." would count as separated and
    // stay in one piece.
    QString number = ZarnText::trim(text);
    if (number.endsWith(u'.'))
        number.chop(1);
    QStringList parts;
    if (number.isEmpty())
        return parts;
    if (std::any_of(number.cbegin(), number.cend(), isOzSeparator)) {
        QString piece;
        for (const QChar c : number) {
            if (!isOzSeparator(c)) {
                piece += c;
            } else if (!piece.isEmpty()) {
                parts.append(piece);
                piece.clear();
            }
        }
        if (!piece.isEmpty())
            parts.append(piece);
        return parts;
    }
    // Without separators the mask's widths decide: with {2, 2} and 4, "01020010" gives "01", "02"
    // and "0010". A shorter number just yields fewer parts.
    QList<int> widths = m_levels;
    widths.append(m_positionDigits);
    qsizetype at = 0;
    for (const int width : widths) {
        if (at >= number.size())
            break;
        parts.append(number.mid(at, width));
        at += width;
    }
    // What exceeds the mask stays with the last part, so the index letter of "01020010A" is kept
    // in "0010A".
    if (at < number.size())
        parts.last() += number.mid(at);
    return parts;
}
