/*
 * Works out a plan's drawing scale from the characters of its first page. readPage takes text and
 * character boxes from the PDF, flips the boxes to y downwards and gives the same pair to the
 * scale search and to the room stamp scanner. readChars finds the reading directions in use, turns
 * the boxes into each direction's frame, builds words there and lets readFrame rank what it finds.
 * The lowest rank over the frames wins, and toReading translates it into the public result.
 * Throughout, a character and its box share one index, so no step may drop a box.
 */
#include "core/plans/plan_title_block_reader.h"

#include "core/pdf/pdf_engine.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

// These strings select the branch in turn and unturn; a direction that matches none of U, D and L
// is treated as R, which leaves the box as it is.
const QString directionR = QStringLiteral("R");
const QString directionU = QStringLiteral("U");
const QString directionD = QStringLiteral("D");
const QString directionL = QStringLiteral("L");

const QRegularExpression& scaleWordPattern()
{
    // The whole word must be the scale, give or take an opening bracket and one closing mark:
    // "(1:50)" yields 50, while "11:50" and "1:100/50" do not match.
    static const QRegularExpression pattern(QStringLiteral("^\\(?1:(\\d{1,4})[),;]?$"));
    return pattern;
}

const QRegularExpression& numberPattern()
{
    // The denominator when it stands as a word of its own, for scales split as "1 : 100" or "1:
    // 100".
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,4}[,;)]?$"));
    return pattern;
}

const QRegularExpression& strongLabelPattern()
{
    // Matched against the output of cleanLabel, so "Maßstab:" counts although the pattern allows
    // no punctuation. A bare "M" is missing here because readFrame treats it as the weaker view
    // label.
    static const QRegularExpression pattern(QStringLiteral("^(maßstab|massstab|masstab|maßst|massst|mst|scale)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Lower-cased, without leading and trailing colons, points and equals signs.
QString cleanLabel(const QString& text)
{
    // Both ends are stripped in one call, since remove deletes each match of the pattern; marks
    // inside the word stay.
    static const QRegularExpression edges(QStringLiteral("^[:.=]+|[:.=]+$"));
    return planTextLowered(text).remove(edges);
}

bool acceptedScale(int scale)
{
    // A ratio outside this list, such as 1:3, never becomes a token, so it cannot turn a plan with
    // one scale into one with several.
    static const std::set<int> accepted{1, 2, 5, 10, 20, 25, 50, 75, 100, 200, 250, 400, 500, 1000, 2000, 2500, 5000};
    return accepted.count(scale) > 0;
}

int digitsOf(const QString& text)
{
    // Drops the closing mark that numberPattern lets through, so "100," becomes 100. That pattern
    // also caps the number at four digits, which keeps toInt in range.
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits.toInt();
}

// A scale may span up to three words: left and top come from the first, bottom from the last.
// wordIndex is the first word's place in the list, so that the word before the scale can be looked
// up.
struct ScaleToken {
    int scale = 0;
    double left = 0;
    double top = 0;
    double bottom = 0;
    qsizetype wordIndex = 0;
};

// A lower rank is stronger evidence: 0 one scale beside a label, 1 several beside labels, 2 one
// scale after "M", 3 one scale anywhere, 4 several, 5 words but no scale, 6 no words. readChars
// compares these numbers and toReading switches on them, so a change here must be made in all
// three places.
struct FrameResult {
    int rank = 6;
    QList<int> scales;
};

// The reading-direction counts of neighbouring character pairs, in the order R, U, D, L.
std::array<int, 4> votes(const QString& text, const QList<PlanPageBox>& boxes)
{
    std::array<int, 4> counts{0, 0, 0, 0};
    // Guards against text and boxes of different length; the surplus of the longer one casts no
    // vote.
    const qsizetype n = std::min(text.size(), boxes.size());
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const PlanPageBox& a = boxes[i];
        const PlanPageBox& b = boxes[i + 1];
        if (text[i].isSpace() || text[i + 1].isSpace() || a.isEmpty() || b.isEmpty())
            continue;
        const double dx = b.centreX() - a.centreX();
        const double dy = b.centreY() - a.centreY();
        if (dx == 0 && dy == 0)
            continue;
        // A step of more than three times the largest side is a jump to another word or line and
        // says nothing about the reading direction.
        const double m = std::max({a.width(), a.height(), b.width(), b.height()});
        if (std::sqrt(dx * dx + dy * dy) > 3 * m)
            continue;
        // The larger component decides, and a tie counts as horizontal. With y growing downwards a
        // positive dy means D, so a step of (1, -8) votes for U.
        if (std::abs(dx) >= std::abs(dy))
            ++counts[dx > 0 ? 0 : 3];
        else
            ++counts[dy > 0 ? 2 : 1];
    }
    return counts;
}

// Rotates a page box so that text of the given direction runs left to right. For U on a page 800
// high, the box {100, 700, 110, 705} becomes {95, 100, 100, 110}, and the next character up the
// page, {100, 690, 110, 695}, becomes {105, 100, 110, 110}, to its right.
PlanPageBox turn(const PlanPageBox& box, const QString& direction, double w, double h)
{
    // Without this a zero box would be moved to an edge of the page, for U to {h, 0, h, 0}, and
    // would no longer be the plain zero box.
    if (box.isEmpty())
        return {};
    const auto [l, t, r, b] = box;
    if (direction == directionU)
        return {h - b, l, h - t, r};
    if (direction == directionD)
        return {t, w - r, b, w - l};
    if (direction == directionL)
        return {w - r, h - b, w - l, h - t};
    return box;
}

// Tells whether b follows a on the same line, so the order of the arguments matters. With words 10
// high the centres may differ by less than 6 and the gap must lie between -10 and 15; the floor of
// 1 keeps a tolerance for words of almost no height.
bool near(const PlanTextWord& a, const PlanTextWord& b)
{
    const double h = std::max({a.height(), b.height(), 1.0});
    const double gap = b.left - a.right;
    return std::abs(b.centreY() - a.centreY()) < 0.6 * h && gap > -h && gap < 1.5 * h;
}

// Recognises the spellings "1:100", "1 : 100" and "1: 100". The split forms need their parts next
// to each other in the word list as well as on the page, which keeps an unrelated "1" and "100"
// apart.
QList<ScaleToken> scaleTokens(const QList<PlanTextWord>& words)
{
    QList<ScaleToken> tokens;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const PlanTextWord& word = words[i];
        std::optional<int> scale;
        double bottom = 0;
        const QRegularExpressionMatch whole = scaleWordPattern().match(word.text);
        if (whole.hasMatch()) {
            scale = whole.captured(1).toInt();
            bottom = word.bottom;
        } else if (word.text == QLatin1String("1") && i + 2 < words.size() && words[i + 1].text == QLatin1String(":") &&
                   numberPattern().match(words[i + 2].text).hasMatch() && near(word, words[i + 1]) &&
                   near(words[i + 1], words[i + 2])) {
            scale = digitsOf(words[i + 2].text);
            bottom = words[i + 2].bottom;
        } else if (word.text == QLatin1String("1:") && i + 1 < words.size() &&
                   numberPattern().match(words[i + 1].text).hasMatch() && near(word, words[i + 1])) {
            scale = digitsOf(words[i + 1].text);
            bottom = words[i + 1].bottom;
        }
        if (scale && acceptedScale(*scale))
            tokens.append({*scale, word.left, word.top, bottom, i});
    }
    return tokens;
}

QList<int> sortedDistinct(QList<int> scales)
{
    // unique removes adjacent repeats only, so the sort has to come first.
    std::sort(scales.begin(), scales.end());
    scales.erase(std::unique(scales.begin(), scales.end()), scales.end());
    return scales;
}

// Looks for evidence from strongest to weakest and returns at the first kind that settles the
// matter: scales near a scale label, then one scale introduced by "M", then whatever scales the
// words contain.
FrameResult readFrame(const QList<PlanTextWord>& words)
{
    if (words.isEmpty())
        return {6, {}};
    const QList<ScaleToken> tokens = scaleTokens(words);
    if (tokens.isEmpty())
        return {5, {}};

    QList<int> labelled;
    for (const PlanTextWord& label : words) {
        if (!strongLabelPattern().match(cleanLabel(label.text)).hasMatch())
            continue;
        // The minimum of 4 gives a very small label a line tolerance of at least 3.6.
        const double h = std::max(label.height(), 4.0);
        QList<std::pair<double, int>> pairs;
        for (const ScaleToken& token : tokens) {
            const double centre = (token.top + token.bottom) / 2;
            // On the label's own line the scale may start up to 90 before the label's left edge
            // and up to 220 after its right edge.
            const bool onLine = std::abs(centre - label.centreY()) < 0.9 * h && token.left > label.left - 90 &&
                                token.left < label.right + 220;
            const double gap = token.top - label.bottom;
            // Covers title blocks with the caption above its value: the scale starts less than 40
            // under the label, with the left edges less than 160 apart.
            const bool below = gap > 0 && gap < 40 && std::abs(token.left - label.left) < 160;
            if (onLine)
                pairs.append({std::abs(token.left - label.right), token.scale});
            else if (below)
                pairs.append({gap + 0.3 * std::abs(token.left - label.left), token.scale});
        }
        if (pairs.isEmpty())
            continue;
        std::sort(pairs.begin(), pairs.end());
        // Keeps the nearest scale and those at most 45 further away, so that a title block listing
        // several scales reports them all. Distances of 5, 30 and 60 keep the first two, as the
        // limit is 50.
        for (const auto& [distance, scale] : pairs)
            if (distance <= pairs.first().first + 45 && !labelled.contains(scale))
                labelled.append(scale);
    }
    if (!labelled.isEmpty()) {
        const QList<int> scales = sortedDistinct(labelled);
        return {scales.size() == 1 ? 0 : 1, scales};
    }

    // A view label is a scale whose preceding word is "M", also written "M." or "M:". If the views
    // disagree, the search goes on to all tokens, which then hold at least two scales and give
    // rank 4.
    QList<int> viewScales;
    for (const ScaleToken& token : tokens)
        if (token.wordIndex > 0 && cleanLabel(words[token.wordIndex - 1].text) == QLatin1String("m"))
            viewScales.append(token.scale);
    viewScales = sortedDistinct(viewScales);
    if (viewScales.size() == 1)
        return {2, viewScales};

    QList<int> all;
    for (const ScaleToken& token : tokens)
        all.append(token.scale);
    all = sortedDistinct(all);
    return {all.size() == 1 ? 3 : 4, all};
}

// Ranks 0, 2 and 3 promise one scale per frame, but the candidates are merged over frames. If
// horizontal text says 1:100 and vertical text 1:50, both at rank 0, the result is multiple with
// 50 and 100; hence the count is checked again here.
PlanScaleReading toReading(int rank, const QList<int>& candidates)
{
    const bool one = candidates.size() == 1;
    const std::optional<int> first = one ? std::optional<int>(candidates.first()) : std::nullopt;
    switch (rank) {
    case 0:
        return one ? PlanScaleReading{PlanScaleSource::titleBlock, first, candidates, true}
                   : PlanScaleReading{PlanScaleSource::multiple, std::nullopt, candidates, true};
    case 1:
        return {PlanScaleSource::multiple, std::nullopt, candidates, true};
    case 2:
        return one ? PlanScaleReading{PlanScaleSource::viewLabel, first, candidates, false}
                   : PlanScaleReading{PlanScaleSource::multiple, std::nullopt, candidates, false};
    case 3:
        return one ? PlanScaleReading{PlanScaleSource::single, first, candidates, false}
                   : PlanScaleReading{PlanScaleSource::multiple, std::nullopt, candidates, false};
    case 4:
        return {PlanScaleSource::multiple, std::nullopt, candidates, false};
    case 5:
        return PlanScaleReading::noneReading();
    default:
        return PlanScaleReading::noTextReading();
    }
}

// Serves both directions of the name conversion. A new enum value needs a row here, or sourceName
// returns an empty string for it; changing a name makes values stored under the old one
// unreadable.
const std::pair<PlanScaleSource, const char*> sourceNames[] = {
    {PlanScaleSource::titleBlock, "titleBlock"},
    {PlanScaleSource::viewLabel, "viewLabel"},
    {PlanScaleSource::single, "single"},
    {PlanScaleSource::multiple, "multiple"},
    {PlanScaleSource::none, "none"},
    {PlanScaleSource::noText, "noText"},
};

} // namespace

std::optional<QString> PlanScaleReading::scaleText() const
{
    if (!scale)
        return std::nullopt;
    return QStringLiteral("1:%1").arg(*scale);
}

QString PlanScaleReading::description() const
{
    switch (source) {
    case PlanScaleSource::titleBlock:
        return QStringLiteral("Maßstab %1 aus dem Plankopf").arg(scaleText().value_or(QString()));
    case PlanScaleSource::viewLabel:
        return QStringLiteral("Maßstab %1 aus der Planbeschriftung").arg(scaleText().value_or(QString()));
    case PlanScaleSource::single:
        return QStringLiteral("Im Plan steht nur der Maßstab %1").arg(scaleText().value_or(QString()));
    case PlanScaleSource::multiple: {
        QStringList texts;
        for (int candidate : candidates)
            texts.append(QStringLiteral("1:%1").arg(candidate));
        return QStringLiteral("Mehrere Maßstäbe %1: %2")
            .arg(inTitleBlock ? QStringLiteral("im Plankopf") : QStringLiteral("im Plan"),
                 texts.join(QLatin1String(", ")));
    }
    case PlanScaleSource::none:
        return QStringLiteral("Kein Maßstab im Plan gefunden");
    // Leaves the switch for the sentence below it, so that each path returns a text.
    case PlanScaleSource::noText:
        break;
    }
    return QStringLiteral("Der Plan hat keine auslesbare Textebene");
}

// A missing scale is written as a dash, so two candidates without a decision read
// "multiple:-:50,100".
QString PlanScaleReading::toString() const
{
    QStringList texts;
    for (int candidate : candidates)
        texts.append(QString::number(candidate));
    return sourceName(source) + QLatin1Char(':') + (scale ? QString::number(*scale) : QStringLiteral("-")) +
           QLatin1Char(':') + texts.join(QLatin1Char(','));
}

QString PlanScaleReading::sourceName(PlanScaleSource source)
{
    for (const auto& [value, name] : sourceNames)
        if (value == source)
            return QString::fromLatin1(name);
    return {};
}

std::optional<PlanScaleSource> PlanScaleReading::sourceFromName(const QString& name)
{
    for (const auto& [value, text] : sourceNames)
        if (name == QLatin1String(text))
            return value;
    return std::nullopt;
}

PlanPageReading PlanTitleBlockReader::readPage(const QString& path)
{
    // The document closes with the engine object, also when reading the text throws.
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::reader);
    if (pdf->pageCount() < 1)
        return {PlanScaleReading::noTextReading(), {}};
    const PdfPageText page = pdf->pageText(0);
    // Text of nothing but white space, or text without boxes, counts as no text layer: words
    // cannot be placed without positions.
    if (page.text.trimmed().isEmpty() || page.boxes.isEmpty())
        return {PlanScaleReading::noTextReading(), {}};
    const QSizeF size = pdf->pageSize(0);
    const QList<PlanPageBox> boxes = charRectsDown(page.boxes, size.height());
    return {readChars(page.text, boxes, size.width(), size.height()),
            RoomStampScanner::scanChars(page.text, boxes, size.width(), size.height())};
}

PlanScaleReading PlanTitleBlockReader::readChars(const QString& text, const QList<PlanPageBox>& boxes, double pageWidth,
                                                 double pageHeight)
{
    QList<FrameResult> frames;
    // Words are built anew for each direction from the complete text. textFrames returns at least
    // one direction, so there is always a frame to judge.
    for (const QString& direction : textFrames(text, boxes))
        frames.append(readFrame(PlanTextWord::fromChars(text, turnAll(boxes, direction, pageWidth, pageHeight))));
    int best = 6;
    for (const FrameResult& frame : frames)
        best = std::min(best, frame.rank);
    QList<int> candidates;
    // Frames of a weaker rank are ignored entirely: a labelled 1:100 in horizontal text beats an
    // "M 1:50" in vertical text, and 50 does not appear among the candidates.
    for (const FrameResult& frame : frames)
        if (frame.rank == best)
            candidates += frame.scales;
    return toReading(best, sortedDistinct(candidates));
}

QList<PlanPageBox> PlanTitleBlockReader::charRectsDown(const QList<PdfCharBox>& boxes, double pageHeight)
{
    QList<PlanPageBox> down;
    down.reserve(boxes.size());
    for (const PdfCharBox& box : boxes) {
        // A flat or inverted box is replaced, not skipped, because box i must stay the box of
        // character i. On a page 842 high, a box with top 800 and bottom 790 comes out with top 42
        // and bottom 52.
        if (box.left >= box.right || box.top <= box.bottom) {
            down.append(PlanPageBox{});
            continue;
        }
        down.append({std::min(box.left, box.right), std::min(pageHeight - box.top, pageHeight - box.bottom),
                     std::max(box.left, box.right), std::max(pageHeight - box.top, pageHeight - box.bottom)});
    }
    return down;
}

QStringList PlanTitleBlockReader::textFrames(const QString& text, const QList<PlanPageBox>& boxes)
{
    const std::array<int, 4> counts = votes(text, boxes);
    const int total = counts[0] + counts[1] + counts[2] + counts[3];
    // A direction needs 3 % of the votes and at least 20, which keeps stray pairs from opening a
    // frame: 1000 votes ask for 30, 400 votes still for 20.
    const double threshold = std::max(20.0, 0.03 * total);
    // Must keep the order of the counts from votes, since both are read with the same index.
    static const std::array<QString, 4> names{directionR, directionU, directionD, directionL};
    QStringList frames;
    for (int i = 0; i < 4; ++i)
        if (counts[i] >= threshold)
            frames.append(names[i]);
    // A page with little text may reach the threshold in no direction; it is then read as ordinary
    // horizontal text.
    if (frames.isEmpty())
        frames.append(directionR);
    return frames;
}

QList<PlanPageBox> PlanTitleBlockReader::turnAll(const QList<PlanPageBox>& boxes, const QString& direction,
                                                 double pageWidth, double pageHeight)
{
    QList<PlanPageBox> turned;
    turned.reserve(boxes.size());
    for (const PlanPageBox& box : boxes)
        turned.append(turn(box, direction, pageWidth, pageHeight));
    return turned;
}

// The inverse of turn for a box that is not empty; the two must be changed together. For U on a
// page 800 high, {95, 100, 100, 110} goes back to {100, 700, 110, 705}.
PlanPageBox PlanTitleBlockReader::unturn(const PlanPageBox& box, const QString& direction, double pageWidth,
                                         double pageHeight)
{
    const auto [l, t, r, b] = box;
    if (direction == directionU)
        return {t, pageHeight - r, b, pageHeight - l};
    if (direction == directionD)
        return {pageWidth - b, l, pageWidth - t, r};
    if (direction == directionL)
        return {pageWidth - r, pageHeight - b, pageWidth - l, pageHeight - t};
    return box;
}
