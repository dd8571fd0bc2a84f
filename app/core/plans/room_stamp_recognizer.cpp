/*
 * Reads a room's values out of a page's text layer around a click. The characters near the point
 * are grouped into lines by their vertical centres, cut down to the block of text under the click,
 * and matched against label patterns in readStampChars, where both ways in meet. recognizeInStamp
 * also wants a frame found by RoomStampScanner under the point and drops the characters outside
 * it; recognizeText does without. Coordinates are page points with y upwards, so the scanner's
 * boxes, which have y downwards, are flipped in stampFrames. Failures leave as
 * RoomStampRecognitionException with a reason.
 */
#include "core/plans/room_stamp_recognizer.h"
#include "core/plans/plan_text_patterns.h"

#include "core/pdf/pdf_engine.h"
#include "core/plans/plan_title_block_reader.h"
#include "core/plans/room_stamp_scanner.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

using PlanTextPatterns::caseless;

// The search window around the click, in points.
constexpr double reachX = 150;
// Both values reach to either side of the click, so the window is 300 points wide and 230 high.
constexpr double reachY = 115;

// One character with its box. As y grows upwards, top is the larger edge and height() is positive;
// charsAround drops boxes that break this.
struct StampChar {
    QChar text;
    PdfCharBox rect;

    double centreX() const { return (rect.left + rect.right) / 2; }
    double centreY() const { return (rect.top + rect.bottom) / 2; }
    double height() const { return rect.top - rect.bottom; }
};

// sumY is the sum of the characters' centres and has to grow with every character appended, or
// meanY() drifts. A line is created with its first character, which keeps the division in meanY()
// from meeting a zero.
struct StampLine {
    QList<StampChar> chars;
    double sumY = 0;

    double meanY() const { return sumY / double(chars.size()); }
};

// A stamp's frame in page points with y upwards, as the characters' boxes are.
struct StampFrame {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    bool contains(double x, double y) const { return x >= left && x <= right && y <= top && y >= bottom; }
    // Measured from the frame's centre. The root is left out because the values are only compared
    // with each other.
    double distanceSquared(const QPointF& point) const
    {
        const double dx = (left + right) / 2 - point.x();
        const double dy = (top + bottom) / 2 - point.y();
        return dx * dx + dy * dy;
    }
};

// The frames of the stamps the scanner finds on the page, each grown by one text height so that
// a press on its edge or a letter sticking out still belongs to it.
QList<StampFrame> stampFrames(const PdfPageText& page, const QSizeF& size)
{
    // The scanner expects y downwards, so the boxes are flipped by the page height before the scan
    // and the frames flipped back below.
    const QList<PlanPageBox> down = PlanTitleBlockReader::charRectsDown(page.boxes, size.height());
    QList<StampFrame> frames;
    for (const PlanRoomStamp& stamp : RoomStampScanner::scanChars(page.text, down, size.width(), size.height())) {
        if (!stamp.box)
            continue;
        const double margin = std::max(stamp.textHeight, 3.0);
        // On a page 842 points high, a box from 100 down to 160 with a margin of 8 becomes top 842
        // - 100 + 8 = 750 and bottom 842 - 160 - 8 = 674.
        frames.append({stamp.box->left - margin, size.height() - stamp.box->top + margin, stamp.box->right + margin,
                       size.height() - stamp.box->bottom - margin});
    }
    return frames;
}

QList<StampChar> charsAround(const PdfPageText& page, const QPointF& point)
{
    QList<StampChar> kept;
    // Text and boxes belong together by index; a surplus in either is ignored.
    const qsizetype count = std::min(page.text.size(), page.boxes.size());
    for (qsizetype i = 0; i < count; ++i) {
        const StampChar c{page.text[i], page.boxes[i]};
        // Blanks are dropped here and rebuilt from the gaps in lineText. The box test is written
        // as a negation so that an edge that is not a number fails it too, along with empty and
        // inverted boxes.
        if (c.text.isSpace() || !(c.rect.left < c.rect.right && c.rect.top > c.rect.bottom))
            continue;
        if (std::abs(c.centreX() - point.x()) > reachX || std::abs(c.centreY() - point.y()) > reachY)
            continue;
        kept.append(c);
    }
    return kept;
}

// Top row first, each row left to right; characters within 3 points of the row's top one
// count as one row (a plain comparator of that kind would not be a strict ordering).
void sortReadingOrder(QList<StampChar>& chars)
{
    std::stable_sort(chars.begin(), chars.end(),
                     [](const StampChar& a, const StampChar& b) { return a.centreY() > b.centreY(); });
    qsizetype rowStart = 0;
    // The loop runs one step past the end so that the last row is sorted as well; the size check
    // comes first to keep that step from reading a character. Rows are measured from their top
    // character: with centres 100, 98 and 96 the first two form a row and 96 opens the next,
    // though it lies just 2 below 98.
    for (qsizetype i = 1; i <= chars.size(); ++i) {
        if (i < chars.size() && chars[rowStart].centreY() - chars[i].centreY() <= 3)
            continue;
        std::stable_sort(chars.begin() + rowStart, chars.begin() + i,
                         [](const StampChar& a, const StampChar& b) { return a.centreX() < b.centreX(); });
        rowStart = i;
    }
}

// Characters sorted left to right.
QString lineText(const QList<StampChar>& chars)
{
    QString text;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (i > 0) {
            const StampChar& before = chars[i - 1];
            // A blank is put in when the gap exceeds a fifth of the taller neighbour's height,
            // which is 2 points for characters 10 points high.
            const double gap = chars[i].rect.left - before.rect.right;
            if (gap > 0.2 * std::max(before.height(), chars[i].height()))
                text += QLatin1Char(' ');
        }
        text += chars[i].text;
    }
    return text.simplified();
}

// Gives each character to the first line whose mean centre is close enough, or opens a new line
// for it. The result runs from top to bottom, with each line sorted left to right, as segmentsOf
// and lineText need it.
QList<StampLine> buildLines(QList<StampChar> chars)
{
    sortReadingOrder(chars);
    QList<StampLine> lines;
    for (const StampChar& c : chars) {
        // A character 10 points high may lie 6.5 points off the line's mean; one 3 points high
        // gets 2.5 instead of 1.95, so small print still holds together.
        const double tolerance = std::max(2.5, 0.65 * c.height());
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const StampLine& l) {
            return std::abs(l.meanY() - c.centreY()) <= tolerance;
        });
        if (line == lines.end()) {
            lines.append({{c}, c.centreY()});
        } else {
            line->chars.append(c);
            line->sumY += c.centreY();
        }
    }
    // The means move while characters are added, so the order of the lines is settled only now.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const StampLine& a, const StampLine& b) { return a.meanY() > b.meanY(); });
    // Two rows of the reading order can end up in one line, the second appended behind the first,
    // so the characters are sorted by x once more.
    for (StampLine& line : lines)
        std::stable_sort(line.chars.begin(), line.chars.end(),
                         [](const StampChar& a, const StampChar& b) { return a.centreX() < b.centreX(); });
    return lines;
}

// A run of one line's characters without a wide gap; chars index into the line.
struct Segment {
    qsizetype line = 0;
    QList<qsizetype> chars;
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    double height = 0;

    double centreY() const { return (top + bottom) / 2; }
    // Zero within the box, otherwise the distance to its nearest edge or corner: for a run from x
    // 10 to 50 and a point at x 60 and level with it, dx is 10 and dy is 0.
    double distanceTo(const QPointF& point) const
    {
        const double dx = std::max({left - point.x(), 0.0, point.x() - right});
        const double dy = std::max({bottom - point.y(), 0.0, point.y() - top});
        return std::hypot(dx, dy);
    }
};

// Relies on each line being sorted left to right, as the gap is taken between neighbours in the
// list.
QList<Segment> segmentsOf(const QList<StampLine>& lines)
{
    QList<Segment> segments;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QList<StampChar>& chars = lines[l].chars;
        for (qsizetype i = 0; i < chars.size(); ++i) {
            const PdfCharBox& box = chars[i].rect;
            // For characters 10 points high, a gap of more than 20 points starts a new run.
            const bool wide =
                i > 0 && box.left - chars[i - 1].rect.right > 2 * std::max(chars[i].height(), chars[i - 1].height());
            // The first character of a line opens a run in any case, so segments.last() below
            // belongs to the current line. The new run starts with this character's box and height
            // 0, which the lines below raise.
            if (i == 0 || wide)
                segments.append({l, {}, box.left, box.right, box.top, box.bottom, 0});
            Segment& s = segments.last();
            s.chars.append(i);
            s.left = std::min(s.left, box.left);
            s.right = std::max(s.right, box.right);
            s.top = std::max(s.top, box.top);
            s.bottom = std::min(s.bottom, box.bottom);
            s.height = std::max(s.height, chars[i].height());
        }
    }
    return segments;
}

// Stamps of neighbouring rooms often lie within the search window: only the block of text
// under the click is read. It grows from the run nearest the click to runs on the lines just
// above and below that overlap it sideways; a wide gap within a line ends a run.
QStringList blockLines(const QList<StampLine>& lines, const QPointF& point)
{
    const QList<Segment> segments = segmentsOf(lines);
    QList<bool> taken(segments.size(), false);
    qsizetype seed = 0;
    for (qsizetype i = 1; i < segments.size(); ++i)
        if (segments[i].distanceTo(point) < segments[seed].distanceTo(point))
            seed = i;
    QList<qsizetype> open{seed};
    taken[seed] = true;
    // Runs are marked as taken when they enter the list, not when they leave it, so each is
    // expanded once and the loop ends.
    while (!open.isEmpty()) {
        const Segment& from = segments[open.takeLast()];
        for (qsizetype i = 0; i < segments.size(); ++i) {
            const Segment& to = segments[i];
            // The reach follows the taller of the two runs. With 10-point text the centres may lie
            // up to 20 points apart, and a sideways gap of up to 20 points is still bridged, so a
            // strict overlap is not needed.
            const double h = std::max(from.height, to.height);
            if (taken[i] || std::abs(to.centreY() - from.centreY()) > 2 * h || to.left > from.right + 2 * h ||
                to.right < from.left - 2 * h)
                continue;
            taken[i] = true;
            open.append(i);
        }
    }
    // The taken runs go back into their lines. Segments are stored by line and from left to right,
    // so the characters arrive in the order lineText needs; a line without a taken run gives an
    // empty text and drops out.
    QList<QList<StampChar>> kept(lines.size());
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (taken[i])
            for (qsizetype c : segments[i].chars)
                kept[segments[i].line].append(lines[segments[i].line].chars[c]);
    QStringList texts;
    for (const QList<StampChar>& chars : kept) {
        const QString text = lineText(chars);
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// Each value stands in the first capture group. number, area and height run on the normalised text
// of readStampChars, while labelWord, bareNumber and letter see the lines as read. As \s also
// matches the line feeds between joined lines, a value may stand on the line below its label.
struct RecognizerPatterns {
    QList<QRegularExpression> number{
        caseless("\\bNr\\.?\\s*[:.]?\\s*([A-Za-z0-9][A-Za-z0-9._/-]{1,})"),
        caseless("\\bRaum(?:nummer|-Nr\\.?|nr\\.?)\\s*[:.]?\\s*([A-Za-z0-9][A-Za-z0-9._/-]{1,})")};
    // The unit is required, and it has to read m2: readStampChars turns the superscript into a
    // plain 2 beforehand.
    QList<QRegularExpression> area{
        caseless("\\b(?:NGF|NF|NUF|GF|Fl[aä]che)\\b\\s*[:.]?\\s*([0-9]+(?:\\.[0-9]+)?)\\s*m2")};
    QList<QRegularExpression> height{caseless(
        "\\b(?:[Il]\\.?\\s*Rh|lichte\\s*Raumh[oö]he|Raumh[oö]he|RH)\\b\\s*[:.]?\\s*([0-9]+(?:\\.[0-9]+)?)\\s*m?")};
    QRegularExpression labelWord = caseless("^(Nr\\.?|NGF|NF|NUF|GF|[Il]\\.?\\s*Rh|RH|W:|D:|B:|Wand|Decke|Boden)\\b");
    // Matches a line that is nothing but a measure, such as "23,45 m²", which keeps it from being
    // taken as the room's name.
    QRegularExpression bareNumber = caseless("^\\d+[.,]?\\d*\\s*(m2|m²|m)?$");
    QRegularExpression letter = QRegularExpression(QStringLiteral("[A-Za-zÄÖÜäöüß]"));
};

// The patterns are compiled on the first call and shared after that; C++ makes the initialisation
// of the local static thread-safe.
const RecognizerPatterns& recognizerPatterns()
{
    static const RecognizerPatterns compiled;
    return compiled;
}

// The patterns are tried in order and the first that matches decides, wherever in the text its
// match lies. Without a match the result is empty.
QString firstGroup(const QString& text, const QList<QRegularExpression>& candidates)
{
    for (const QRegularExpression& pattern : candidates) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (match.hasMatch())
            return match.captured(1).trimmed();
    }
    return {};
}

// Works like firstGroup, but the first match also decides when its number cannot be converted: the
// result is then empty and later patterns are not tried.
std::optional<double> firstDouble(const QString& text, const QList<QRegularExpression>& candidates)
{
    for (const QRegularExpression& pattern : candidates) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const double value = match.captured(1).trimmed().toDouble(&ok);
        return ok ? std::optional<double>(value) : std::nullopt;
    }
    return std::nullopt;
}

// The text behind the first label a line starts with, or the next line when nothing follows the
// label; on the last line a bare label gives nothing and the search goes on.
QString valueAfterLabel(const QStringList& lines, const QStringList& labels)
{
    static const QRegularExpression leading(QStringLiteral("^[:\\- ]+"));
    // Lines form the outer loop, so a label on a higher line wins over one that stands earlier in
    // the list of labels.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        for (const QString& label : labels) {
            if (!line.startsWith(label, Qt::CaseInsensitive))
                continue;
            // Takes off what separates label and value: "Wand - Putz" with the label "Wand" leaves
            // "Putz".
            const QString rest = line.mid(label.size()).trimmed().remove(leading);
            if (!rest.isEmpty())
                return rest;
            if (i + 1 < lines.size())
                return lines[i + 1].trimmed();
        }
    }
    return {};
}

// Takes the first line from the top that has 2 to 80 characters and at least one letter and that
// neither labelWord nor bareNumber matches.
QString detectName(const QStringList& lines)
{
    const RecognizerPatterns& p = recognizerPatterns();
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.size() < 2 || line.size() > 80)
            continue;
        if (p.labelWord.match(line).hasMatch() || p.bareNumber.match(line).hasMatch())
            continue;
        if (p.letter.match(line).hasMatch())
            return line;
    }
    return {};
}

} // namespace

// The optionals are tested for presence, so an area of 0 counts as data. rawText and confidence do
// not count.
bool RoomStampRecognitionResult::hasUsefulData() const
{
    return !name.isEmpty() || !number.isEmpty() || area || clearHeight || !wallFinish.isEmpty() ||
           !ceilingFinish.isEmpty() || !floorFinish.isEmpty();
}

RoomStampRecognitionException::RoomStampRecognitionException(Reason reason)
    : ZarnError(messageFor(reason)), m_reason(reason)
{
}

// Static because the constructor calls it for the base class, before m_reason is set.
QString RoomStampRecognitionException::messageFor(Reason reason)
{
    switch (reason) {
    case Reason::noTextLayer:
        return QStringLiteral("Dieser Plan enthält an dieser Stelle keine auslesbare PDF-Textebene. Bitte Raumdaten "
                              "manuell erfassen; eine OCR-Erkennung wird nicht vorgetäuscht.");
    case Reason::nothingAround:
        return QStringLiteral(
            "Rund um den Klick wurden keine Raumstempel-Texte gefunden. Bitte direkt auf den Raumstempel klicken.");
    case Reason::outsideStamp:
        return QStringLiteral("Der Klick liegt auf keinem Raumstempel. Bitte direkt auf den Raumstempel klicken.");
    case Reason::unreadable:
        return QStringLiteral("Der Raumstempel konnte nicht gelesen werden.");
    // Leaves the switch for the shared return below, which also gives every path a value. Without
    // a default label, compilers can warn when a new reason is not handled.
    case Reason::uncertain:
        break;
    }
    return QStringLiteral(
        "Text wurde gefunden, aber kein sicherer Raumstempel erkannt. Bitte näher auf den Raumstempel klicken.");
}

namespace {

RoomStampRecognitionResult readStampChars(const QList<StampChar>& chars, const QPointF& point)
{
    using Reason = RoomStampRecognitionException::Reason;
    const QStringList lines = blockLines(buildLines(chars), point);
    RoomStampRecognitionResult result;
    result.rawText = lines.join(QLatin1Char('\n')).trimmed();
    if (result.rawText.isEmpty())
        throw RoomStampRecognitionException(Reason::unreadable);
    // Works on a copy, so rawText, the name and the finishes keep their spelling. "NGF: 23,45 m²"
    // becomes "NGF: 23.45 m2" here, from which the area is read as 23.45.
    const QString work = QString(result.rawText).replace(QChar(0x00B2), QLatin1Char('2')).replace(',', '.');

    const RecognizerPatterns& p = recognizerPatterns();
    result.number = firstGroup(work, p.number);
    result.area = firstDouble(work, p.area);
    result.clearHeight = firstDouble(work, p.height);
    result.wallFinish = valueAfterLabel(lines, {QStringLiteral("W:"), QStringLiteral("Wand:"), QStringLiteral("Wand")});
    result.ceilingFinish =
        valueAfterLabel(lines, {QStringLiteral("D:"), QStringLiteral("Decke:"), QStringLiteral("Decke")});
    result.floorFinish =
        valueAfterLabel(lines, {QStringLiteral("B:"), QStringLiteral("Boden:"), QStringLiteral("Boden")});
    result.name = detectName(lines);

    const int found = int(!result.name.isEmpty()) + int(!result.number.isEmpty()) + int(result.area.has_value()) +
                      int(result.clearHeight.has_value()) + int(!result.wallFinish.isEmpty()) +
                      int(!result.ceilingFinish.isEmpty()) + int(!result.floorFinish.isEmpty());
    // Four values give 0.42 + 0.3 = 0.72; all seven would give 0.945 and are capped at 0.94.
    result.confidence = std::clamp(0.42 + 0.075 * found, 0.42, 0.94);
    // hasUsefulData tests the same seven values as the count above, so this throws exactly when
    // found is 0. A value added to one has to be added to the other.
    if (!result.hasUsefulData())
        throw RoomStampRecognitionException(Reason::uncertain);
    return result;
}

// The characters around the point; fewer than 3 (or no text at all) is a failure.
QList<StampChar> charsNear(const PdfPageText& page, const QPointF& point)
{
    using Reason = RoomStampRecognitionException::Reason;
    // Looks at the whole page first, so that a page without text is told apart from a click into
    // an empty area.
    if (page.text.trimmed().isEmpty() || page.boxes.isEmpty())
        throw RoomStampRecognitionException(Reason::noTextLayer);
    QList<StampChar> chars = charsAround(page, point);
    if (chars.size() < 3)
        throw RoomStampRecognitionException(Reason::nothingAround);
    return chars;
}

} // namespace

RoomStampRecognitionResult RoomStampRecognizer::recognize(const PdfEngine& engine, int page, const QPointF& point)
{
    return recognizeInStamp(engine.pageText(page), engine.pageSize(page), point);
}

RoomStampRecognitionResult RoomStampRecognizer::recognizeInStamp(const PdfPageText& page, const QSizeF& pageSize,
                                                                 const QPointF& point)
{
    // Comes before the search for frames, so that a page without text is reported as noTextLayer
    // and not as outsideStamp.
    QList<StampChar> chars = charsNear(page, point);
    // Has to stay alive and unchanged while under is in use, which points into this list.
    const QList<StampFrame> frames = stampFrames(page, pageSize);
    // The grown frames of neighbouring stamps can overlap; the one whose centre is nearest to the
    // point wins, and the first of them on a tie.
    const StampFrame* under = nullptr;
    for (const StampFrame& frame : frames)
        if (frame.contains(point.x(), point.y()) &&
            (!under || frame.distanceSquared(point) < under->distanceSquared(point)))
            under = &frame;
    if (!under)
        throw RoomStampRecognitionException(RoomStampRecognitionException::Reason::outsideStamp);
    // A character belongs to the frame when its centre lies within it. Without this cut the block
    // could grow into the text of the next room.
    chars.removeIf([under](const StampChar& c) { return !under->contains(c.centreX(), c.centreY()); });
    return readStampChars(chars, point);
}

RoomStampRecognitionResult RoomStampRecognizer::recognizeText(const PdfPageText& page, const QPointF& point)
{
    return readStampChars(charsNear(page, point), point);
}
