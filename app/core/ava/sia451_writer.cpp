/*
 * Turns LV rows into NPK chapters, chapters into SIA 451 records, and the record text into a CRBX
 * archive. Data goes from `chaptersFromRows` to `build` and on to `crbx`, with `versionsFrom`
 * supplying the map in which chapter versions are looked up. `build` forms its records with
 * `line`, whose map keys are start columns, after `_pad`, `_digits`, `_date` and `wrap` have
 * brought values to the form of their fields. The closing Z record states the record count, so it
 * has to be appended last.
 */
#include "core/ava/sia451_writer.h"

#include "core/ava/gaeb_export.h"
#include "core/ava/lv_structure.h"
#include "core/files/zip_writer.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_text.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Limit of a piece in `wrap` and of the short text. The `_pad` calls for column 92 in `build`
// repeat the 30 as a literal, so a change has to reach them too.
constexpr int siaPieceWidth = 30;
// The largest number two columns can hold; paragraph and piece numbers are kept to it when
// written.
constexpr int siaMaxCounter = 99;

// How many code units of the text a cut at `width` keeps: one less where it would split a
// surrogate pair, so no half character reaches the file.
qsizetype siaCutLength(const QString& text, qsizetype width)
{
    // Short texts and widths of zero or less end here, so the index width - 1 below lies inside
    // the text.
    if (width <= 0 || text.size() <= width)
        return std::max<qsizetype>(0, std::min(width, text.size()));
    // With width 30 the last unit kept has index 29; if that is the first half of a pair, 29 units
    // remain.
    return text[width - 1].isHighSurrogate() ? width - 1 : width;
}

// Compares with '0' to '9' because QChar::isDigit would also accept digits of other scripts. The
// length is tested first, so an empty number fails for a count of 3 or 9.
bool siaAllDigits(const QString& text, qsizetype count)
{
    return text.size() == count &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The records one after the other, each with its CR LF.
struct SiaRecords {
    QString text;
    // Counts records, not characters; `build` writes it into the Z record.
    qsizetype count = 0;

    void append(const QString& record)
    {
        text += record;
        text += QLatin1String("\r\n");
        ++count;
    }
    qsizetype size() const { return count; }
};

// Fills up to two digits but does not cut: 7 gives "07", while 100 would give three characters and
// reach into the next field. Callers keep the value between 0 and 99.
QString siaTwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The words of a text between runs of white space.
QStringList siaWords(const QString& text)
{
    QStringList words;
    qsizetype start = -1;
    // Runs one step past the last character and treats that as a gap, so a word at the very end is
    // closed as well. The size test stands first and keeps text[i] in range.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool gap = i == text.size() || ZarnText::isWhiteSpace(text[i].unicode());
        if (gap && start >= 0) {
            words.append(text.sliced(start, i - start));
            start = -1;
        } else if (!gap && start < 0) {
            start = i;
        }
    }
    return words;
}

} // namespace

QHash<QString, QString> Sia451::versionsFrom(const QString& text)
{
    // The word boundaries refuse parts of longer numbers: "241/12" matches, "1241/12" and
    // "241/123" do not.
    static const QRegularExpression pattern = ZarnText::ecmaRegex(QStringLiteral("\\b(\\d{3})/(\\d{2})\\b"));
    QHash<QString, QString> versions;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        versions.insert(match.captured(1), match.captured(2));
    }
    return versions;
}

// Walks the rows once. A row that is neither a three-digit chapter nor a nine-digit position adds
// a problem text and is left out, but the walk goes on, so one call reports the problems of all
// rows.
std::pair<QList<Sia451Chapter>, QStringList> Sia451::chaptersFromRows(const ZarnRows& rows,
                                                                      const QHash<QString, QString>& versions)
{
    QList<Sia451Chapter> chapters;
    QStringList problems;
    // Index of the chapter that took the last row, -1 for none. An index stays valid when `append`
    // moves the list's storage, which a pointer would not.
    qsizetype current = -1;
    for (const ZarnRow& row : rows) {
        const QString number = ZarnText::trim(row.text(QStringLiteral("position_no")));
        // The OZ key: digits stay digits.
        const QString npk = GaebExport::_norm(number);
        const QString shortText = row.text(QStringLiteral("short_text"));
        if (LvStructure::isHeading(row)) {
            const std::optional<double> level = row.optReal(QStringLiteral("hierarchy_level"));
            // A heading without a level passes as a chapter, like one of level 0. The cast drops
            // the fraction, so 0.5 counts as 0 too.
            if (level && int(*level) != 0) {
                problems.append(QStringLiteral("„") + number + u' ' + shortText +
                                QStringLiteral("“: SIA 451 kennt nur NPK-Kapitel als Gliederung (keine Untertitel)."));
            } else if (siaAllDigits(npk, 3)) {
                // A chapter missing from the map gets an empty version, which `build` writes as
                // "00".
                chapters.append({npk, versions.value(npk), shortText, {}});
                current = chapters.size() - 1;
            } else {
                problems.append(QStringLiteral("Titel „") + number + u' ' + shortText +
                                QStringLiteral("“ ist kein NPK-Kapitel (3-stellig, z. B. 241)."));
            }
            continue;
        }
        if (!siaAllDigits(npk, 9)) {
            problems.append(QStringLiteral("Position „") + number +
                            QStringLiteral("“ hat keine NPK-Nummer (z. B. 241.312.101)."));
            continue;
        }
        const QString chapterNumber = npk.left(3);
        // The number decides, not the place in the LV. A position 312211101 below the heading 241
        // goes to the first chapter numbered 312, and if there is none yet, one titled "Kapitel
        // 312" is added.
        if (current < 0 || chapters[current].number != chapterNumber) {
            current = -1;
            for (qsizetype i = 0; i < chapters.size() && current < 0; ++i)
                if (chapters[i].number == chapterNumber)
                    current = i;
            if (current < 0) {
                chapters.append(
                    {chapterNumber, versions.value(chapterNumber), QStringLiteral("Kapitel ") + chapterNumber, {}});
                current = chapters.size() - 1;
            }
        }
        Sia451Entry entry;
        entry.chapter = chapterNumber;
        entry.position = npk.mid(3);
        const QString fullShort = ZarnText::trim(shortText);
        QString longText = ZarnText::trim(row.text(QStringLiteral("long_text")));
        // The short text field holds 30 characters, so a longer text is cut there and kept whole
        // at the head of the long text. If the long text already starts with it, nothing is added,
        // which avoids writing the same words twice.
        if (fullShort.size() > siaPieceWidth) {
            entry.shortText = fullShort.left(siaCutLength(fullShort, siaPieceWidth));
            if (longText.isEmpty())
                longText = fullShort;
            else if (!longText.startsWith(fullShort))
                longText = fullShort + u'\n' + longText;
        } else {
            entry.shortText = fullShort;
        }
        // Set even when empty: `build` then takes this value and does not turn to `lines`, which
        // stay empty here.
        entry.longText = longText;
        entry.unit = ZarnText::trim(row.text(QStringLiteral("unit")));
        // Without a unit the quantity kind stays empty as well, and that pair is what makes
        // `build` leave out the unit and quantity records.
        if (!entry.unit.isEmpty()) {
            entry.quantity = row.optReal(QStringLiteral("quantity"));
            entry.quantityKind = entry.quantity ? QStringLiteral("A") : QStringLiteral("W");
        }
        chapters[current].entries.append(std::move(entry));
    }
    return {chapters, problems};
}

// Writes the head records, then each chapter's G record followed by its positions, then the Z
// record. Column 41 tells the G records apart: 1 chapter, 2 short text, 3 long text, 5 unit, 6
// quantity.
QString Sia451Writer::build(const QList<Sia451Chapter>& chapters, const QString& tenderCode, const QString& tenderTitle,
                            const QString& projectName, const QString& projectNumber, const QString& sender,
                            double vatPercent)
{
    const ZarnDateTime now = ZarnClock::nowLocal();
    // Formatted once, so the A and Z records bear the same date even if midnight passes in
    // between.
    const QString date = _date(now.date());
    SiaRecords records;
    // Each pair is a start column and its text. `_pad` also cuts, so a long project name ends at
    // column 121 and cannot run into the tender code at 122.
    records.append(line({{0, QStringLiteral("A")},
                         {1, date},
                         {7, QStringLiteral("CRBX")},
                         {11, siaTwoDigits(now.hour()) + siaTwoDigits(now.time().minute())},
                         {41, QStringLiteral("1ABC")},
                         {45, _pad(tenderCode, 9)},
                         {58, QStringLiteral("000000000000000100000")},
                         {82, _pad(projectNumber, 10)},
                         {92, _pad(projectName, 30)},
                         {122, _pad(tenderCode, 9)},
                         {137, _pad(tenderTitle, 30)},
                         {167, _pad(QStringLiteral("ZARNOVA"), 20)},
                         {207, QStringLiteral("ZARNOVA")}}));
    records.append(line({{0, QStringLiteral("B002")}, {41, QStringLiteral("0")}, {74, QStringLiteral("0000001")}}));
    records.append(line({{0, QStringLiteral("B002")},
                         {17, QStringLiteral("GP")},
                         {41, QStringLiteral("2")},
                         {92, QStringLiteral("Gesamtprojekt")}}));
    records.append(
        line({{0, QStringLiteral("C000")}, {41, QStringLiteral("0")}, {44, QStringLiteral("+000000000000000")}}));
    const QString percentField = QStringLiteral("%+000000000000000+");
    records.append(line({{0, QStringLiteral("C001101")},
                         {15, QStringLiteral("00")},
                         {41, QStringLiteral("1")},
                         {43, percentField},
                         {74, QStringLiteral("+000000")},
                         {92, QStringLiteral("Rabatt")}}));
    records.append(line({{0, QStringLiteral("C002302")},
                         {15, QStringLiteral("01")},
                         {35, QStringLiteral("0000001")},
                         {43, percentField},
                         {74, QStringLiteral("+000000")},
                         {92, QStringLiteral("Skonto")}}));
    // The rate has two implied decimals in six digits after the sign: 8.1 becomes "+000810".
    records.append(line({{0, QStringLiteral("C003203")},
                         {15, QStringLiteral("02")},
                         {41, QStringLiteral("1")},
                         {43, percentField},
                         {74, _digits(vatPercent, 6, 2)},
                         {92, QStringLiteral("MWST")}}));

    for (const Sia451Chapter& chapter : chapters) {
        records.append(line({{0, QStringLiteral("G") + chapter.number},
                             {5, chapter.version.isEmpty() ? QStringLiteral("00") : _pad(chapter.version, 2)},
                             {41, QStringLiteral("1")},
                             {92, _pad(chapter.title, 30)}}));
        for (const Sia451Entry& entry : chapter.entries) {
            // One letter, three digits, three blanks and six digits fill columns 0 to 12, which is
            // why the paragraph number can start at 13. A chapter number or position of another
            // length would shift the key against the fields after it.
            const QString key = QStringLiteral("G") + chapter.number + QStringLiteral("   ") + entry.position;
            records.append(line({{0, key}, {41, QStringLiteral("2") + entry.mark}, {92, _pad(entry.shortText, 30)}}));
            // A set long text wins, even an empty one; entries read from a file have none and are
            // joined from their lines.
            const QString longText = entry.longText ? *entry.longText : Sia451::joinLines(entry.lines);
            int paragraph = 0;
            for (const QString& text : longText.split(u'\n')) {
                // Counted before the blank line is skipped below, so a blank line writes no record
                // but leaves a gap: "a", "", "b" become paragraphs 01 and 03.
                ++paragraph;
                int piece = 0;
                for (const QString& part : wrap(text)) {
                    if (part.isEmpty())
                        continue;
                    // The hundredth piece becomes piece 01 of the next paragraph number, and the
                    // paragraphs after it move up by one.
                    if (++piece > siaMaxCounter) {
                        piece = 1;
                        ++paragraph;
                    }
                    // Two digits hold no more paragraphs: the rest goes under the last one.
                    records.append(line({{0, key},
                                         {13, siaTwoDigits(std::min(paragraph, siaMaxCounter))},
                                         {15, siaTwoDigits(piece)},
                                         {41, QStringLiteral("3")},
                                         {92, part}}));
                }
            }
            // An entry with neither unit nor quantity kind is pure text and ends with its text
            // records.
            if (entry.unit.isEmpty() && entry.quantityKind.isEmpty())
                continue;
            records.append(line({{0, key}, {41, QStringLiteral("5")}, {58, entry.unit}}));
            // Kept as a named map because the price field is added below. A quantity has three
            // implied decimals in 13 digits, so 12.5 gives "A+0000000012500"; kind W or a missing
            // quantity gives zeros.
            std::map<int, QString> quantity{{0, key},
                                            {17, QStringLiteral("GP")},
                                            {41, QStringLiteral("6")},
                                            {43, entry.quantityKind == u"W" || !entry.quantity
                                                     ? QStringLiteral("W+0000000000000")
                                                     : QStringLiteral("A") + _digits(*entry.quantity, 13, 3)}};
            // The sign falls on column 61 either way: a price puts its "A" before it at column 60,
            // so 45.5 gives "A+000000004550", and without a price the plus stands alone.
            if (entry.unitPrice)
                quantity.emplace(60, QStringLiteral("A") + _digits(*entry.unitPrice, 12, 2));
            else
                quantity.emplace(61, QStringLiteral("+"));
            records.append(line(quantity));
        }
    }

    // The count is read before this record is appended, hence the + 1 for the record itself. With
    // no chapters, seven head records come before it and the field reads 8, filled with zeros to
    // 13 digits.
    records.append(line({{0, QStringLiteral("Z")},
                         {1, date},
                         {45, QStringLiteral("%1").arg(records.size() + 1, 13, 10, QLatin1Char('0'))},
                         {61, QStringLiteral("-000000000001")},
                         {82, _pad(projectNumber, 10)},
                         {92, _pad(projectName, 30)},
                         {122, _pad(tenderCode, 9)},
                         {137, _pad(sender, 30)}}));
    return records.text;
}

QByteArray Sia451Writer::crbx(const QString& text)
{
    ZipWriter zip;
    zip.addFile(QStringLiteral("SIAFILE.e1s"), text.toUtf8());
    return zip.finish();
}

// A first pass finds the rightmost end so the record can be filled with blanks at once, a second
// copies the texts in. Columns must not be negative, as the copy goes through a raw pointer
// without a range check.
QString Sia451Writer::line(const std::map<int, QString>& fields)
{
    qsizetype length = 0;
    for (const auto& [column, text] : fields)
        length = std::max(length, column + text.size());
    QString record(length, u' ');
    QChar* to = record.data();
    for (const auto& [column, text] : fields)
        for (qsizetype i = 0; i < text.size(); ++i)
            // A line break or tab inside a text would break the record apart.
            to[column + i] = text[i].unicode() < 0x20 ? QChar(u' ') : text[i];
    // Control characters have become blanks by now, so a line break at the end of the last text
    // goes too. A record of blanks alone ends up empty.
    qsizetype end = record.size();
    while (end > 0 && record[end - 1] == u' ')
        --end;
    record.truncate(end);
    return record;
}

QString Sia451Writer::_pad(const QString& text, int width)
{
    // If the cut falls one short to spare a surrogate pair, the padding makes up for it and the
    // width still holds.
    const qsizetype kept = siaCutLength(text, width);
    return text.left(kept).leftJustified(width, u' ');
}

QString Sia451Writer::_digits(double value, int digits, int decimals)
{
    // Infinity and NaN are written as zero. The sign is taken off before rounding and put back
    // separately, so the zeros stand between sign and digits.
    const ZarnDecimal scaled =
        ZarnDecimal::fromDouble(std::isfinite(value) ? value : 0.0).abs().scaledByPowerOfTen(decimals).roundTo(0);
    // Tested after rounding: -0.001 with two decimals rounds to zero and gets a plus, not a minus
    // before zeros.
    const QChar sign = value < 0 && !scaled.isZero() ? u'-' : u'+';
    // The filling does not cut, so a value has to fit into `digits` places to keep the field's
    // width.
    return sign + scaled.toText().rightJustified(digits, u'0');
}

QString Sia451Writer::_date(const QDate& date)
{
    return siaTwoDigits(date.day()) + siaTwoDigits(date.month()) + siaTwoDigits(date.year() % 100);
}

// Fills pieces greedily, word by word, and turns runs of white space into single blanks. `build`
// passes one line at a time and skips the empty piece of a blank line.
QStringList Sia451Writer::wrap(const QString& text)
{
    QStringList pieces;
    for (const QString& raw : text.split(u'\n')) {
        const QString trimmed = ZarnText::trim(raw);
        if (trimmed.isEmpty()) {
            pieces.append(QString());
            continue;
        }
        QString piece;
        // Ends the current piece. The empty test keeps a long word at the start of a line from
        // adding an empty piece, which would look like a blank line.
        const auto close = [&] {
            if (!piece.isEmpty())
                pieces.append(piece);
            piece.clear();
        };
        for (QString word : siaWords(trimmed)) {
            // A word too long for one piece is cut hard. 70 characters give two pieces of 30, and
            // the remaining 10 start a piece that further words may join; the open piece is closed
            // first to keep the order.
            if (word.size() > siaPieceWidth) {
                close();
                while (word.size() > siaPieceWidth) {
                    const qsizetype cut = siaCutLength(word, siaPieceWidth);
                    pieces.append(word.left(cut));
                    word.remove(0, cut);
                }
                piece = word;
            } else if (piece.isEmpty()) {
                // Up to 29 characters together leave room for the blank between them: 14 and 15
                // fit into 30, 15 and 15 do not.
                piece = word;
            } else if (piece.size() + word.size() <= siaPieceWidth - 1) {
                piece += u' ' + word;
            } else {
                close();
                piece = word;
            }
        }
        close();
    }
    return pieces;
}
