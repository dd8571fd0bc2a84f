/*
 * Finds room stamps among a page's words, with y downwards. scanWords looks for an area label
 * followed by a number and a unit, and stampAt reads the rest from the words around that label,
 * with distances measured in text heights so that the drawing's scale does not matter. scanChars
 * runs this for each text direction, keeps the direction with the most stamps and turns their
 * boxes back to the page. The JSON methods store a stamp and restore it, with the box and text
 * height rounded.
 */
#include "core/plans/room_stamp_scanner.h"
#include "core/plans/plan_text_patterns.h"

#include "core/format/zarn_json.h"
#include "core/plans/plan_title_block_reader.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace {

using PlanTextPatterns::caseless;
using PlanTextPatterns::exact;

bool matches(const QRegularExpression& pattern, const QString& text)
{
    return pattern.match(text).hasMatch();
}

// The scanner's patterns, compiled together on first use.
struct ScannerPatterns {
    QRegularExpression number = exact("^([A-Z]{1,2})-([A-Z])(\\d)\\d{1,3}[A-Z]?$");
    QRegularExpression areaLabel = caseless("^(NGF|NUF|NF|NRF|HNF|FL[ÄA]CHE|Fl[äa]che)[:.]?$");
    // Accepts "23,45" and "23.45", but no sign and no thousands separator.
    QRegularExpression num = exact("^\\d{1,5}([.,]\\d{1,3})?$");
    QRegularExpression unit = caseless("^m(2|²)?$");
    QRegularExpression nrLabel = caseless("^(Nr|Nr\\.|Raum-?Nr|Raumnummer)[:.]?$");
    // The lookahead asks for a digit somewhere and the length is at least three, so "E01" passes
    // while "EG" and "Flur" do not.
    QRegularExpression nrValue = exact("^(?=.*\\d)[A-Za-z0-9][A-Za-z0-9._/-]{2,}$");
    QRegularExpression height = caseless("^([lI1]\\.?Rh|RH)$");
    QRegularExpression finish = exact("^(W|D|B):$");
    QRegularExpression labelX = exact("^[A-Z]{1,3}:$");
    // Ends a name or a finish at the next column: a word of three to six capitals, a bare figure
    // such as "2,50", or a code such as "AB-12".
    QRegularExpression stop = exact("^([A-ZÄÖÜ]{3,6}|[\\d.,:;+±-]+|[A-Z]{2,}-\\d.*)$");
};

const ScannerPatterns& scannerPatterns()
{
    static const ScannerPatterns compiled;
    return compiled;
}

// Gives 0 for text that is no number; the callers have matched the word against num beforehand.
double decimal(const QString& text)
{
    return QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

// The factor sets the step: 12.345 with factor 10 gives round(123.45) / 10 = 12.3.
double stampRounded(double value, double factor)
{
    return std::round(value * factor) / factor;
}

struct Line {
    double centre = 0;
    QList<PlanTextWord> words;
};

bool endsText(const PlanTextWord& word)
{
    return matches(scannerPatterns().labelX, word.text) || matches(scannerPatterns().stop, word.text);
}

// The words of a line from index first on, up to the first label or stop word, joined by one blank.
QString textFrom(const Line& line, qsizetype first, bool skipHeights)
{
    QStringList parts;
    for (qsizetype j = first; j < line.words.size(); ++j) {
        const PlanTextWord& word = line.words[j];
        // Skipped before the stop test, so "W: Putz lRh 2,50" gives "Putz": lRh is passed over and
        // the figure ends the text.
        if (skipHeights && matches(scannerPatterns().height, word.text))
            continue;
        if (endsText(word))
            break;
        parts.append(word.text);
    }
    return parts.join(QLatin1Char(' '));
}

// The neighbourhood's words grouped into lines from top to bottom, each sorted left to right.
QList<Line> linesOf(QList<PlanTextWord> words, double e)
{
    std::stable_sort(words.begin(), words.end(),
                     [](const PlanTextWord& a, const PlanTextWord& b) { return a.centreY() < b.centreY(); });
    QList<Line> lines;
    for (const PlanTextWord& word : words) {
        // As the words come sorted by height, comparing with the last line is enough.
        if (!lines.isEmpty() && std::abs(word.centreY() - lines.last().centre) < 0.7 * e) {
            // The centre moves halfway to each new word, so a line can follow slightly slanted
            // text. With e = 10, words at 100 and 106 give 103, and a word at 109 still joins,
            // being 6 away.
            lines.last().centre = (lines.last().centre + word.centreY()) / 2;
            lines.last().words.append(word);
        } else {
            lines.append({word.centreY(), {word}});
        }
    }
    for (Line& line : lines)
        std::stable_sort(line.words.begin(), line.words.end(),
                         [](const PlanTextWord& a, const PlanTextWord& b) { return a.left < b.left; });
    return lines;
}

// The value has to be the word right after its label; the result is empty when no such pair
// exists.
QString numberIn(const Line& line)
{
    for (qsizetype j = 0; j + 1 < line.words.size(); ++j)
        if (matches(scannerPatterns().nrLabel, line.words[j].text) &&
            matches(scannerPatterns().nrValue, line.words[j + 1].text))
            return line.words[j + 1].text;
    return {};
}

// Expects words[i] to be the area label and words[i + 1] its number, as scanWords checks. The
// label's left edge and vertical centre are the origin for the distances below.
PlanRoomStamp stampAt(const QList<PlanTextWord>& words, qsizetype i)
{
    const PlanTextWord& label = words[i];
    PlanRoomStamp stamp;
    stamp.area = decimal(words[i + 1].text);
    const double e = std::max(label.height(), 3.0);
    stamp.textHeight = e;
    const double x0 = label.left;
    const double y0 = label.centreY();

    QList<PlanTextWord> around;
    for (const PlanTextWord& word : words) {
        const double dx = word.left - x0;
        const double dy = word.centreY() - y0;
        // For text 10 points high, this keeps words that start from 20 points left to 220 right of
        // the label, with centres from 50 above to 80 below. The label itself passes, so there is
        // at least one line.
        if (dx > -2 * e && dx < 22 * e && dy > -5 * e && dy < 8 * e)
            around.append(word);
    }
    const QList<Line> lines = linesOf(around, e);
    qsizetype areaLine = 0;
    // Line centres shift while words are added, so the label's line is found as the nearest one
    // and not by an equal centre.
    for (qsizetype k = 1; k < lines.size(); ++k)
        if (std::abs(lines[k].centre - y0) < std::abs(lines[areaLine].centre - y0))
            areaLine = k;

    qsizetype numberLine = -1;
    // Looks at the two lines above the area, the nearer one first.
    for (qsizetype k = areaLine - 1; k >= 0 && k >= areaLine - 2; --k) {
        stamp.number = numberIn(lines[k]);
        if (!stamp.number.isEmpty()) {
            numberLine = k;
            break;
        }
    }
    // The name is taken from the line directly above the number. Without a number, or with the
    // number on the topmost line, it stays empty.
    if (numberLine > 0) {
        QStringList parts;
        for (const PlanTextWord& word : lines[numberLine - 1].words) {
            // The line can run on into a neighbouring stamp, so the name also ends at a word
            // starting more than 12 text heights to the right.
            if (endsText(word) || word.left > x0 + 12 * e)
                break;
            parts.append(word.text);
        }
        stamp.name = parts.join(QLatin1Char(' '));
    }

    bool wall = false;
    bool ceiling = false;
    bool floor = false;
    // At most six lines below the area are read.
    for (qsizetype k = areaLine + 1; k < lines.size() && k <= areaLine + 6; ++k) {
        const Line& line = lines[k];
        // Runs before the test for a finish label, because the clear height may stand on a line
        // with or without one. A later height replaces an earlier one, and a value of 0 counts as
        // none.
        for (qsizetype j = 0; j + 1 < line.words.size(); ++j) {
            if (matches(scannerPatterns().height, line.words[j].text) &&
                matches(scannerPatterns().num, line.words[j + 1].text)) {
                const double value = decimal(line.words[j + 1].text);
                stamp.clearHeight = value > 0 ? std::optional<double>(value) : std::nullopt;
            }
        }
        if (line.words.isEmpty() || !matches(scannerPatterns().finish, line.words.first().text))
            continue;
        QString text = textFrom(line, 1, true);
        // A finish may stand on the line below its label. If that line starts with a label of its
        // own, such as "D:", textFrom stops at once and the text stays empty.
        if (text.isEmpty() && k + 1 < lines.size())
            text = textFrom(lines[k + 1], 0, false);
        const QChar key = line.words.first().text.front();
        // The first line with a given label decides, even when its text is empty; repeats further
        // down are ignored.
        const auto take = [&](bool& found, QString& target) {
            if (!found)
                target = text;
            found = true;
        };
        if (key == QLatin1Char('W'))
            take(wall, stamp.wallFinish);
        else if (key == QLatin1Char('D'))
            take(ceiling, stamp.ceilingFinish);
        else
            take(floor, stamp.floorFinish);
    }

    PlanPageBox box = label.box();
    for (const PlanTextWord& word : words) {
        const double dx = word.left - x0;
        const double dy = word.centreY() - y0;
        // A tighter window than the one for reading: with e = 10, words starting from 10 points
        // left to 140 right, with centres from 45 above to 60 below. The box takes in each such
        // word in full, so it can reach beyond these limits.
        if (dx > -e && dx < 14 * e && dy > -4.5 * e && dy < 6 * e) {
            box.left = std::min(box.left, word.left);
            box.top = std::min(box.top, word.top);
            box.right = std::max(box.right, word.right);
            box.bottom = std::max(box.bottom, word.bottom);
        }
    }
    stamp.box = box;
    return stamp;
}

} // namespace

// Joins the letter and the first digit behind the hyphen: "A-E012" gives "E0". A number of another
// form gives an empty string.
QString PlanRoomStamp::levelCode() const
{
    const QRegularExpressionMatch match = scannerPatterns().number.match(number.toUpper());
    return match.hasMatch() ? match.captured(2) + match.captured(3) : QString();
}

// The one or two letters before the hyphen: "A" for "A-E012". The number is put in capitals first
// because the pattern accepts no others.
QString PlanRoomStamp::houseCode() const
{
    const QRegularExpressionMatch match = scannerPatterns().number.match(number.toUpper());
    return match.hasMatch() ? match.captured(1) : QString();
}

// A missing value leaves its field empty, so the later fields keep their positions.
QString PlanRoomStamp::toString() const
{
    return QStringList{number,
                       name,
                       QString::number(area),
                       clearHeight ? QString::number(*clearHeight) : QString(),
                       wallFinish,
                       ceilingFinish,
                       floorFinish}
        .join(QLatin1Char('|'));
}

// Number, name and area are written in any case, the other keys only when there is a value.
nlohmann::ordered_json PlanRoomStamp::toJson() const
{
    ordered_json json{{"nr", ZarnJson::str(number)}, {"name", ZarnJson::str(name)}, {"ngf", area}};
    if (clearHeight)
        json["lrh"] = *clearHeight;
    if (!wallFinish.isEmpty())
        json["w"] = ZarnJson::str(wallFinish);
    if (!ceilingFinish.isEmpty())
        json["d"] = ZarnJson::str(ceilingFinish);
    if (!floorFinish.isEmpty())
        json["b"] = ZarnJson::str(floorFinish);
    if (box)
        json["box"] = {stampRounded(box->left, 10), stampRounded(box->top, 10), stampRounded(box->right, 10),
                       stampRounded(box->bottom, 10)};
    if (textHeight > 0)
        json["th"] = stampRounded(textHeight, 100);
    return json;
}

PlanRoomStamp PlanRoomStamp::fromJson(const nlohmann::ordered_json& json)
{
    PlanRoomStamp stamp;
    stamp.number = ZarnJson::readString(json, "nr");
    stamp.name = ZarnJson::readString(json, "name");
    stamp.area = ZarnJson::readNumber(json, "ngf");
    stamp.clearHeight = ZarnJson::readOptNumber(json, "lrh");
    stamp.wallFinish = ZarnJson::readString(json, "w");
    stamp.ceilingFinish = ZarnJson::readString(json, "d");
    stamp.floorFinish = ZarnJson::readString(json, "b");
    const ordered_json box = ZarnJson::readArray(json, "box");
    // The box is accepted only as four numbers, in the order left, top, right, bottom that toJson
    // writes; otherwise the stamp has none.
    if (box.size() == 4 && std::all_of(box.begin(), box.end(), [](const ordered_json& v) { return v.is_number(); }))
        stamp.box = PlanPageBox{box[0].get<double>(), box[1].get<double>(), box[2].get<double>(), box[3].get<double>()};
    stamp.textHeight = ZarnJson::readNumber(json, "th");
    return stamp;
}

QList<PlanRoomStamp> RoomStampScanner::scanChars(const QString& text, const QList<PlanPageBox>& boxes, double pageWidth,
                                                 double pageHeight)
{
    QList<PlanRoomStamp> kept;
    // Stays at "R" when no direction yields a stamp, and then there is no box to turn back.
    QString keptDirection = QStringLiteral("R");
    for (const QString& direction : PlanTitleBlockReader::textFrames(text, boxes)) {
        QList<PlanRoomStamp> stamps = scanWords(
            PlanTextWord::fromChars(text, PlanTitleBlockReader::turnAll(boxes, direction, pageWidth, pageHeight)));
        // Strictly more stamps are needed, so on a tie the direction tried first is kept.
        if (stamps.size() > kept.size()) {
            kept = std::move(stamps);
            keptDirection = direction;
        }
    }
    // The boxes were measured on the turned page and have to be turned back with the same
    // direction that produced them.
    for (PlanRoomStamp& stamp : kept)
        if (stamp.box)
            stamp.box = PlanTitleBlockReader::unturn(*stamp.box, keptDirection, pageWidth, pageHeight);
    return kept;
}

// Relies on label, number and unit following one another in the list, as in "NGF", "23,45", "m²";
// each such triple gives one stamp. Fewer than three words give an empty list.
QList<PlanRoomStamp> RoomStampScanner::scanWords(const QList<PlanTextWord>& words)
{
    QList<PlanRoomStamp> stamps;
    for (qsizetype i = 0; i + 2 < words.size(); ++i)
        if (matches(scannerPatterns().areaLabel, words[i].text) && matches(scannerPatterns().num, words[i + 1].text) &&
            matches(scannerPatterns().unit, words[i + 2].text))
            stamps.append(stampAt(words, i));
    return stamps;
}
