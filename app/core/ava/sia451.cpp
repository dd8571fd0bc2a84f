#include "core/ava/sia451.h"

#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_text.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <array>

namespace {

// The upper half of code page 850 from Qt's converter. Its lower half is not taken from there:
// the platform's IBM 850 swaps the control codes 1A, 1C and 7F, and SIA 451 bytes below 128 are
// plain ASCII.
const std::array<char16_t, 128>& cp850UpperHalf()
{
    static const std::array<char16_t, 128> table = [] {
        QStringDecoder decoder("IBM850", QStringDecoder::Flag::Stateless);
        if (!decoder.isValid())
            throw ZarnError(QStringLiteral("Die Codepage 850 steht in dieser Qt-Ausgabe nicht zur Verfügung."));
        std::array<char16_t, 128> upper{};
        for (int i = 0; i < 128; ++i) {
            const char byte = char(128 + i);
            const QString text = decoder.decode(QByteArrayView(&byte, 1));
            if (text.size() != 1 || decoder.hasError())
                throw ZarnError(QStringLiteral("Die Codepage 850 steht in dieser Qt-Ausgabe nicht zur Verfügung."));
            upper[size_t(i)] = text[0].unicode();
        }
        return upper;
    }();
    return table;
}

QStringView siaTrimmed(QStringView text)
{
    // Every white-space character lies in the basic plane, so one code unit is one character.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && ZarnText::isWhiteSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && ZarnText::isWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

QStringView siaTrailingTrimmed(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && ZarnText::isWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.first(end);
}

// Columns first to last of the line, clipped to its end; empty when the line ends before first.
QStringView siaField(QStringView line, qsizetype first, qsizetype last)
{
    if (line.size() <= first)
        return {};
    return line.sliced(first, std::min(last + 1, line.size()) - first);
}

QString siaTrimmedField(QStringView line, qsizetype first, qsizetype last)
{
    return siaTrimmed(siaField(line, first, last)).toString();
}

bool siaAsciiDigits(QStringView text, qsizetype count)
{
    return text.size() == count &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool siaStartsWith(QStringView line, qsizetype column, QChar c)
{
    return line.size() > column && line[column] == c;
}

// The first character (a whole code point) equals its own lower-case form.
bool siaStartsLowerOrCaseless(const QString& text)
{
    const qsizetype length = text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate() ? 2 : 1;
    const QString first = text.first(length);
    return ZarnText::lower(first) == first;
}

// Keeps the document's entries in their chapters and finds them again by key.
class SiaParser {
public:
    Sia451Document take() { return std::move(m_doc); }

    void line(QStringView line)
    {
        switch (line[0].unicode()) {
        case u'A':
            m_doc.title = siaTrimmedField(line, 137, 166);
            break;
        case u'B':
            if (line.startsWith(u"B001") && siaStartsWith(line, 41, u'1')) {
                bool ok = false;
                const int level = siaTrimmed(siaField(line, 81, 81)).toInt(&ok);
                m_doc.bkp.append({siaTrimmedField(line, 207, 229), ok ? level : 0, siaTrimmedField(line, 92, 206)});
            }
            break;
        case u'C':
            if (!line.startsWith(u"C000"))
                condition(line);
            break;
        case u'Z':
            m_doc.sender = siaTrimmedField(line, 137, 166);
            break;
        case u'G':
            chapterLine(line);
            break;
        default:
            break;
        }
    }

private:
    void condition(QStringView line)
    {
        Sia451Condition condition;
        condition.code = siaField(line, 4, 6).toString();
        condition.label = siaTrimmedField(line, 92, 139);
        const QStringView type = siaField(line, 43, 43);
        if (type == u"%")
            condition.percent = Sia451::_num(siaField(line, 74, 80), 2);
        else if (type == u"P")
            condition.amount = Sia451::_num(siaField(line, 61, 73), 2);
        m_doc.conditions.append(condition);
    }

    void chapterLine(QStringView line)
    {
        const QStringView number = siaField(line, 1, 3);
        const QStringView kind = siaField(line, 41, 41);
        if (kind == u"1") {
            QStringList parts;
            for (const QString& part : {siaTrimmedField(line, 92, 121), siaTrimmedField(line, 137, 166)})
                if (!part.isEmpty())
                    parts.append(part);
            m_doc.chapters.append(
                {number.toString(), siaTrimmedField(line, 5, 6), Sia451::_joinWrapped(parts.join(u' ')), {}});
            return;
        }
        if (m_doc.chapters.isEmpty() || m_doc.chapters.last().number != number)
            m_doc.chapters.append({number.toString(), {}, QStringLiteral("Kapitel ") + number.toString(), {}});
        const QStringView position = siaField(line, 7, 12);
        if (!siaAsciiDigits(position, 6))
            return;
        Sia451Entry& entry = entryOf(number, position);
        if (kind == u"2") {
            entry.shortText = siaTrimmedField(line, 92, 199);
            entry.mark = siaTrimmedField(line, 42, 42);
        } else if (kind == u"3") {
            entry.lines.append(
                {siaField(line, 13, 14).toString(), siaTrailingTrimmed(siaField(line, 92, 399)).toString()});
        } else if (kind == u"5") {
            entry.unit = siaTrimmedField(line, 58, 79);
        } else if (kind == u"6") {
            entry.quantityKind = siaTrimmedField(line, 43, 43);
            if (const std::optional<double> quantity = Sia451::_num(siaField(line, 44, 57), 3))
                entry.quantity = entry.quantity.value_or(0.0) + *quantity;
            if (!siaTrimmed(siaField(line, 60, 60)).isEmpty())
                if (const std::optional<double> price = Sia451::_num(siaField(line, 61, 73), 2))
                    entry.unitPrice = price;
        }
    }

    // The entry of that key wherever it was made; a new one goes into the current chapter.
    Sia451Entry& entryOf(QStringView chapter, QStringView position)
    {
        const QString key = chapter.toString() + u'.' + position.toString();
        const auto found = m_entries.constFind(key);
        if (found != m_entries.constEnd())
            return m_doc.chapters[found->first].entries[found->second];
        Sia451Chapter& current = m_doc.chapters.last();
        Sia451Entry entry;
        entry.chapter = chapter.toString();
        entry.position = position.toString();
        current.entries.append(std::move(entry));
        m_entries.insert(key, {m_doc.chapters.size() - 1, current.entries.size() - 1});
        return current.entries.last();
    }

    Sia451Document m_doc;
    // Entry key -> chapter index and entry index.
    QHash<QString, std::pair<qsizetype, qsizetype>> m_entries;
};

} // namespace

QList<Sia451Entry> Sia451Document::entries() const
{
    QList<Sia451Entry> all;
    for (const Sia451Chapter& chapter : chapters)
        all.append(chapter.entries);
    return all;
}

bool Sia451Document::hasPrices() const
{
    for (const Sia451Chapter& chapter : chapters)
        for (const Sia451Entry& entry : chapter.entries)
            if (entry.unitPrice)
                return true;
    return false;
}

QString Sia451Document::bkpLabel() const
{
    if (bkp.isEmpty())
        return {};
    return ZarnText::trim(bkp.last().code + u' ' + bkp.last().text);
}

QString Sia451::decode(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    const std::array<char16_t, 128>& upper = cp850UpperHalf();
    text = QString(bytes.size(), Qt::Uninitialized);
    QChar* to = text.data();
    for (const char c : bytes) {
        const uchar byte = uchar(c);
        *to++ = QChar(byte < 128 ? char16_t(byte) : upper[byte - 128]);
    }
    return text;
}

bool Sia451::isExtension(const QString& extension)
{
    static const QRegularExpression pattern = ZarnText::ecmaRegex(QStringLiteral("^(?:\\d\\d|e\\d)[a-z]$"));
    return extension == u"451" || pattern.match(extension).hasMatch();
}

std::optional<QString> Sia451::fromCrbx(const QByteArray& bytes)
{
    SafeZipArchive archive = SafeZip::decode(bytes);
    for (const SafeZipArchive::Entry& entry : archive.entries()) {
        if (entry.isDirectory)
            continue;
        const QString name = ZarnText::lower(entry.name);
        if (name.contains(u"..") || name.startsWith(u'/'))
            continue;
        const qsizetype dot = name.lastIndexOf(u'.');
        if ((dot >= 0 && isExtension(name.mid(dot + 1))) || name.startsWith(u"siafile"))
            return decode(archive.read(entry));
    }
    return std::nullopt;
}

bool Sia451::looksLike(const QString& text)
{
    static const QRegularExpression header = ZarnText::ecmaRegex(QStringLiteral("^A\\d{6}"));
    static const QRegularExpression chapter =
        ZarnText::ecmaRegex(QStringLiteral("^G\\d{3}"), QRegularExpression::MultilineOption);
    return header.match(text).hasMatch() && chapter.match(text).hasMatch();
}

Sia451Document Sia451::parse(const QString& text)
{
    SiaParser parser;
    const QStringView all(text);
    QString withBlanks;
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = start;
        while (end < all.size() && all[end] != u'\n' && all[end] != u'\r')
            ++end;
        QStringView line = all.sliced(start, end - start);
        start = end + (end + 1 < all.size() && all[end] == u'\r' && all[end + 1] == u'\n' ? 2 : 1);
        if (line.isEmpty())
            continue;
        if (line.contains(u'\t')) {
            withBlanks = line.toString();
            withBlanks.replace(u'\t', u' ');
            line = withBlanks;
        }
        parser.line(line);
    }
    return parser.take();
}

QString Sia451::oz(const QString& chapter, const QString& position)
{
    return chapter + u'.' + position.left(3) + u'.' + position.mid(3);
}

QString Sia451::joinLines(const QList<Sia451TextLine>& lines)
{
    QStringList finished;
    std::optional<QString> block;
    QString current;
    for (const Sia451TextLine& record : lines) {
        const QString text = ZarnText::trim(record.text);
        if (!block || record.block != *block) {
            if (block)
                finished.append(current);
            block = record.block;
            current = text;
        } else if (text.isEmpty()) {
            finished.append(current);
            current.clear();
        } else if (current.endsWith(u'-') && !text.startsWith(u'-') && siaStartsLowerOrCaseless(text)) {
            current.chop(1);
            current += text;
        } else {
            if (!current.isEmpty())
                current += u' ';
            current += text;
        }
    }
    if (block)
        finished.append(current);
    static const QRegularExpression breaks = ZarnText::ecmaRegex(QStringLiteral("\\n{3,}"));
    return ZarnText::trim(finished.join(u'\n').replace(breaks, QStringLiteral("\n\n")));
}

std::optional<double> Sia451::_num(QStringView field, int decimals)
{
    QByteArray digits;
    for (const QChar c : siaTrimmed(field)) {
        if (c == u' ')
            continue;
        if (c.unicode() >= 0x80)
            return std::nullopt;
        digits.append(char(c.unicode()));
    }
    const bool negative = digits.startsWith('-');
    if (negative || digits.startsWith('+'))
        digits.remove(0, 1);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Exact up to 15 digits, and the one division rounds once.
    const double value = digits.toDouble() / _pow10(decimals);
    return negative && value != 0.0 ? -value : value;
}

double Sia451::_pow10(int exponent)
{
    double power = 1.0;
    for (int i = 0; i < std::abs(exponent); ++i)
        power *= 10.0;
    return exponent < 0 ? 1.0 / power : power;
}

QString Sia451::_joinWrapped(const QString& text)
{
    QString joined;
    joined.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'-' && i > 0 && i + 2 < text.size() && text[i + 1] == u' ' && text[i - 1].isLower() &&
            text[i + 2].isLower()) {
            ++i; // the blank goes with the hyphen
            continue;
        }
        joined.append(text[i]);
    }
    return joined;
}
