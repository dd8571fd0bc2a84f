/*
 * Measures, lays out, hit-tests and paints one row of the issue list. measure() settles the height
 * from the wrapped description and chips, layOut() turns that into rectangles, and both paint()
 * and hitRegions() work from those rectangles, so a click meets what was drawn as long as both get
 * the same rect, row and style. heightFor() uses the same measure(), so the height it reports is
 * the height the row is painted with. Widths, cut texts and shaped texts are cached in statics
 * shared by the rows and tied to the generation number of the fonts.
 */
#include "shell/issues/issue_row_painter.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_status.h"
#include "shell/issues/issue_center_logic.h"
#include "shell/issues/issue_form_values.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QTextLayout>
#include <algorithm>
#include <array>

namespace {

// Fixed colours of a done row: the badge's green and the box's light tint.
constexpr quint32 doneBadgeFill = 0xFF8FE3B1u;
constexpr quint32 doneBadgeBorder = 0xFF36A269u;
constexpr quint32 doneBadgeIcon = 0xFF248452u;
constexpr quint32 doneBoxFill = 0xFFF3FAF6u;
constexpr quint32 doneBoxBorder = 0xFFCBE8D6u;

// Inset of an inline text cell on all four sides. measure() adds it twice to the height and
// paintTextCell() takes it off again, so both have to use this one value.
constexpr double cellPad = 4.0;
constexpr double checkSize = 18.0;
constexpr double badgeSize = 38.0;
constexpr double badgeIcon = 21.0;
constexpr double expandSize = 24.0;
constexpr double chipPadX = 7.0;
constexpr double chipPadY = 3.0;
constexpr double chipIcon = 11.0;
constexpr double chipIconGap = 4.0;
constexpr double chipSpacing = 6.0;
constexpr double chipRunSpacing = 4.0;
constexpr double chipsTop = 4.0;
constexpr double avatarSize = 22.0;
constexpr double avatarGap = 6.0;
constexpr double deadlinePadX = 4.0;
constexpr double deadlinePadY = 2.0;
constexpr double deadlineSpacing = 1.0;
constexpr double buttonWidth = 40.0;
constexpr double buttonHeight = 32.0;
constexpr double buttonIcon = 18.0;
constexpr double countIcon = 17.0;
constexpr double countPad = 6.0;
constexpr double countGap = 3.0;
constexpr int descriptionMaxLines = 4;

// The index decides the date: 0 is the issue's dueAt, 1 "followUpDueAt", 2 "finalDueAt". layOut()
// and the region names in regionsOf() rely on this order.
const char* const deadlineLetters[] = {"H", "N", "L"};

enum class Face { number, title, cell, placeholderTitle, placeholderCell, chip, deadline, count };
// Must equal the number of Face entries, because a Face value is used as an index into an array of
// this size.
constexpr size_t faceCount = 8;

const QFont& fontOf(const IssueRowFonts& f, Face face)
{
    switch (face) {
    case Face::number:
        return f.number;
    case Face::title:
        return f.title;
    case Face::cell:
        return f.cell;
    case Face::placeholderTitle:
        return f.placeholderTitle;
    case Face::placeholderCell:
        return f.placeholderCell;
    case Face::chip:
        return f.chip;
    case Face::deadline:
        return f.deadline;
    // Left to the return below, which gives the function a result on every path.
    case Face::count:
        break;
    }
    return f.count;
}

// Shaping a text costs more than painting it, and the labels, dates and names of one row come back
// in the next: each face keeps what it shaped (painting runs on the UI thread only).
struct ShapedTexts {
    // IssueRowFonts::current() counts from 1, so the first use with its fonts does not match and
    // sets the real number.
    int generation = -1;
    QHash<QString, double> widths;
    QHash<QString, QStaticText> shaped;
    // Cut texts by the width they were cut to and the whole text.
    QHash<QString, QString> elided;
};

// Returns the cache of one face, emptied first if it was filled with fonts of another generation.
// Two styles with different generations used in turn would empty it at each change, so rows
// painted together should share one style.
ShapedTexts& shapedTexts(const IssueRowFonts& f, Face face)
{
    static std::array<ShapedTexts, faceCount> faces;
    ShapedTexts& kept = faces[static_cast<size_t>(face)];
    // The size is checked before an insert, so a map can reach 20001 entries; the next access then
    // drops all three maps of the face at once. This bounds the memory without tracking which
    // entries are still in use.
    constexpr qsizetype limit = 20000;
    if (kept.generation != f.generation || kept.widths.size() > limit || kept.shaped.size() > limit ||
        kept.elided.size() > limit) {
        kept.generation = f.generation;
        kept.widths.clear();
        kept.shaped.clear();
        kept.elided.clear();
    }
    return kept;
}

double widthOf(const IssueRowFonts& f, Face face, const QString& text)
{
    ShapedTexts& kept = shapedTexts(f, face);
    const auto it = kept.widths.constFind(text);
    if (it != kept.widths.constEnd())
        return *it;
    // insert() returns the position of the new entry, which saves a second lookup.
    return *kept.widths.insert(text, QFontMetricsF(fontOf(f, face)).horizontalAdvance(text));
}

QString elidedOf(const IssueRowFonts& f, Face face, const QString& text, double width)
{
    ShapedTexts& kept = shapedTexts(f, face);
    // Widths are keyed in quarter pixels, so tiny differences share one entry: 120.0 and 120.1
    // both give 480. The first "|" ends the number, so the key stays unique even if the text
    // itself contains that character.
    const QString key = QString::number(qRound(width * 4)) + QLatin1Char('|') + text;
    const auto it = kept.elided.constFind(key);
    if (it != kept.elided.constEnd())
        return *it;
    return *kept.elided.insert(key, QFontMetricsF(fontOf(f, face)).elidedText(text, Qt::ElideRight, width));
}

// The reference points into the cache, where a later insert or a clear can invalidate it. Use it
// at once, as drawLine() does, and do not keep it.
const QStaticText& shapedOf(const IssueRowFonts& f, Face face, const QString& text)
{
    ShapedTexts& kept = shapedTexts(f, face);
    const auto it = kept.shaped.constFind(text);
    if (it != kept.shaped.constEnd())
        return *it;
    QStaticText shaped(text);
    // By default Qt guesses whether a text is rich text; a title that contains something like
    // "<b>" has to appear as typed.
    shaped.setTextFormat(Qt::PlainText);
    shaped.setPerformanceHint(QStaticText::AggressiveCaching);
    // Prepared with the font of the face, so the painter must have that same font set when
    // drawing, or Qt lays the text out again.
    shaped.prepare(QTransform(), fontOf(f, face));
    return *kept.shaped.insert(text, shaped);
}

// "Geändert …" of an update time: the same few times stand in many rows.
QString changedText(const ProjectIssue& issue)
{
    static QHash<qint64, QString> texts;
    // The lowest bit keeps UTC and local times apart, since the same instant may carry either
    // flag: 1000 µs gives 2001 as UTC and 2000 as local time.
    const qint64 key = issue.updatedAt.microsSinceEpoch() * 2 + (issue.updatedAt.isUtc() ? 1 : 0);
    const auto it = texts.constFind(key);
    if (it != texts.constEnd())
        return *it;
    if (texts.size() > 20000)
        texts.clear();
    // Only the update time is in the key, so the label may depend on nothing else; one that also
    // used today's date or another field of the issue would go stale here.
    return *texts.insert(key, IssueCenterLogic::changedText(issue));
}

// The rectangle is filled in stages: empty from chipsOf(), relative to the chip area after
// measure(), and in the coordinates of the row after layOut().
struct Chip {
    QString icon;
    QString text;
    QRectF rect;
};

// The rectangle includes the padding around the text, as it is also the area that reacts to the
// pointer; paint() takes the side padding off again before drawing.
struct DeadlineLine {
    QString letter;
    QString text;
    QColor color;
    QRectF rect;
};

// The finished geometry of a row, in the coordinates of the rectangle passed to layOut(). Parts a
// row lacks keep an empty rectangle (expand, avatar, doneButton), so check expandable, hasAvatar
// or done before using them.
struct RowLayout {
    QRectF box;
    double contentTop = 0.0;
    double contentHeight = 0.0;
    bool done = false;
    bool expandable = false;
    bool hasAvatar = false;
    bool hasLocation = false;
    QColor accent;
    QRectF check, badge, number, title, description, expand, company, status, avatar, responsible;
    std::array<DeadlineLine, 3> deadlines;
    QRectF comments, attachments, locate, doneButton, menu;
    QList<Chip> chips;
    // The description as shown: one flattened line, or up to four wrapped lines when expanded.
    QStringList descriptionLines;
};

// Works on its own copy. The result keeps a value with line breaks inside the single line its cell
// has room for.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Up to `maxLines` lines of `text` wrapped at `width`; the last one cut with an ellipsis when
// more would follow.
QStringList wrapped(const QString& text, const QFont& font, double width, int maxLines)
{
    QString shaped = text;
    // QTextLayout does not break a line at "\n" but does at the line separator character. Both are
    // one character long, so positions in the text stay the same.
    shaped.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shaped, font);
    QTextOption option;
    // Breaks between words where it can and inside a word where it must, so a long text without
    // spaces still stays within the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line takes in its text only when it gets a width, so textLength() may be read only
        // after this.
        line.setLineWidth(width);
        const int start = line.textStart();
        const bool more = start + line.textLength() < shaped.size();
        QString part;
        // The last line is cut from all the remaining text, not just from what wrapped into it.
        // With four lines allowed, "a", "b", "c", "d", "e" on separate lines end in "d e" if that
        // fits, and in an ellipsis otherwise.
        if (lines.size() == maxLines - 1 && more)
            part = QFontMetricsF(font).elidedText(shaped.mid(start).replace(QChar::LineSeparator, QLatin1Char(' ')),
                                                  Qt::ElideRight, width);
        else
            part = shaped.mid(start, line.textLength()).remove(QChar::LineSeparator);
        lines.append(part);
    }
    layout.endLayout();
    // Callers count on at least one line: measure() multiplies the line height by their number,
    // and paintTextCell() recognises an empty value by a single empty line.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

// The order here is the order on screen and so also decides which chips wrap first. Source,
// priority and update time are always present, location and room only when they have a text, which
// makes three to five chips.
QList<Chip> chipsOf(const IssueCenterRow& row)
{
    const ProjectIssue& issue = *row.issue;
    QList<Chip> chips;
    const IssueCenterLogic::SourceChip source = IssueCenterLogic::sourceChip(issue);
    // Stays for every source that is neither a plan nor a document.
    QString sourceIcon = QStringLiteral("edit_location_alt");
    if (source == IssueCenterLogic::SourceChip::plan)
        sourceIcon = QStringLiteral("map");
    else if (source == IssueCenterLogic::SourceChip::document)
        sourceIcon = QStringLiteral("description");
    chips.append({sourceIcon, IssueCenterLogic::sourceChipLabel(source), {}});
    if (const QString location = IssueCenterLogic::locationText(issue); !location.isEmpty())
        chips.append({QStringLiteral("place"), location, {}});
    if (!row.roomText.isEmpty())
        chips.append({QStringLiteral("meeting_room"), row.roomText, {}});
    chips.append({QStringLiteral("flag"), priorityLabel(issue.priority), {}});
    chips.append({QStringLiteral("update"), changedText(issue), {}});
    return chips;
}

double chipWidth(const Chip& chip, const IssueRowFonts& f)
{
    // A label 60 wide gives 14 + 11 + 4 + 60 + 1 = 90. The spare pixel keeps rounding from cutting
    // a label that fits.
    return chipPadX * 2 + chipIcon + chipIconGap + widthOf(f, Face::chip, chip.text) + 1;
}

// Centres vertically only; `x` is the left edge. Something taller than `span` sticks out equally
// at the top and the bottom.
QRectF centred(double x, double width, double height, double top, double span)
{
    return {x, top + (span - height) / 2, width, height};
}

// What decides a row's height: the name column (title, description, wrapped chips) against the
// fixed heights of the other columns.
struct Measure {
    bool done = false;
    bool expandable = false;
    double nameWidth = 0.0;
    // Width of the text alone, with the cell padding already taken off; layOut() adds the padding
    // back for the rectangle of the cell.
    double descriptionWidth = 0.0;
    QStringList descriptionLines;
    QList<Chip> chips; // placed relative to the chip area
    double titleHeight = 0.0;
    double descriptionHeight = 0.0;
    double nameHeight = 0.0;
    double deadlinesHeight = 0.0;
    double contentHeight = 0.0;
};

double contentWidth(const IssueRowColumns::Span& span)
{
    // Leaves the gap to the next column free. On a narrow row the flexible columns shrink to
    // nothing, and the clamp keeps their width from turning negative.
    return std::max(0.0, span.width - IssueRowGeometry::columnGap);
}

// Depends only on the columns, the row and the fonts, not on position or theme, which is why
// heightFor() can call it without painting. Chips are placed here because the number of their
// lines is part of the height.
Measure measure(const IssueRowColumns& cols, const IssueCenterRow& row, const IssueRowFonts& f)
{
    const ProjectIssue& issue = *row.issue;
    Measure m;
    m.done = IssueCenterLogic::isDone(issue);
    m.expandable = IssueCenterLogic::descriptionExpandable(issue.description);
    m.nameWidth = contentWidth(cols.name);
    // An expandable description gives up 28 for the button and its distance. With a name width of
    // 300 the text gets 300 - 28 - 8 = 264, otherwise 292.
    m.descriptionWidth = std::max(0.0, m.nameWidth - (m.expandable ? expandSize + 4 : 0.0)) - 2 * cellPad;
    // An expanded row without a description takes the other branch and gets one empty line, which
    // paints as the placeholder.
    if (row.expanded && !issue.description.isEmpty())
        m.descriptionLines = wrapped(issue.description, f.cell, m.descriptionWidth, descriptionMaxLines);
    else
        m.descriptionLines = {oneLine(issue.description)};
    m.titleHeight = f.titleLine + 2 * cellPad;
    m.descriptionHeight = f.cellLine * static_cast<double>(m.descriptionLines.size()) + 2 * cellPad;

    m.chips = chipsOf(row);
    const double chipHeight = std::max(chipIcon, f.chipLine) + 2 * chipPadY;
    double chipX = 0.0;
    int runs = 1;
    for (Chip& chip : m.chips) {
        // A chip wider than the column is limited to it; its label is then cut when painted.
        const double width = std::min(chipWidth(chip, f), m.nameWidth);
        // Chips flow from left to right and wrap when the next one does not fit. At a width of
        // 200, chips of 90, 80 and 70 start at 0, at 96 and, since 182 + 70 is too much, at 0 of
        // the second line. The test for chipX > 0 keeps a first chip from leaving an empty line
        // above it.
        if (chipX > 0 && chipX + width > m.nameWidth) {
            ++runs;
            chipX = 0.0;
        }
        chip.rect = QRectF(chipX, (runs - 1) * (chipHeight + chipRunSpacing), width, chipHeight);
        chipX += width + chipSpacing;
    }
    const double chipsHeight = runs * chipHeight + (runs - 1) * chipRunSpacing;
    m.nameHeight = m.titleHeight + m.descriptionHeight + chipsTop + chipsHeight;
    // All three lines count even when no date is set, so adding a deadline does not change the
    // height. A line height of 14 gives 3 * 18 + 2 = 56.
    m.deadlinesHeight = 3 * (f.deadlineLine + 2 * deadlinePadY) + 2 * deadlineSpacing;
    // The company and responsible cells need no entry: each is one padded cell line, and the
    // description inside nameHeight is at least that high. The checkbox and the avatar are smaller
    // than the badge.
    m.contentHeight = std::max({m.nameHeight, badgeSize, m.deadlinesHeight, buttonHeight, f.statusHeight});
    return m;
}

// Turns the measured heights into rectangles. Most parts are centred on the content height, so
// they line up however tall the name column grows.
RowLayout layOut(const QRectF& rect, const IssueCenterRow& row, const IssueRowStyle& style)
{
    const ProjectIssue& issue = *row.issue;
    const IssueRowFonts& f = style.fonts;
    const IssueRowColumns cols = IssueRowGeometry::columns(rect.width());
    const double left = rect.left();
    Measure m = measure(cols, row, f);

    RowLayout l;
    l.done = m.done;
    // Done wins over any kind colour; a row without a valid colour of its own takes the standard
    // one of its kind.
    l.accent = l.done ? IssueCenterLogic::doneColor
                      : (row.kindColor.isValid() ? row.kindColor : IssueCenterLogic::kindColor(issue.kind));
    l.expandable = m.expandable;
    // A name of nothing but spaces gets no avatar, and the text cell then starts at the left edge
    // of the column.
    l.hasAvatar = !issue.responsible.trimmed().isEmpty();
    l.hasLocation = !issue.locations.isEmpty();
    l.contentHeight = m.contentHeight;
    // Moves the lists out of `m`; only its sizes may be used from here on.
    l.descriptionLines = std::move(m.descriptionLines);
    l.chips = std::move(m.chips);
    // The height comes from the content, and rect.height() is not read. A rectangle made with
    // heightFor() at the same width is filled exactly.
    l.box = QRectF(left, rect.top(), rect.width(), l.contentHeight + 2 * IssueRowGeometry::topInset);
    l.contentTop = rect.top() + IssueRowGeometry::topInset;
    const double top = l.contentTop;
    const double span = l.contentHeight;

    l.check = centred(left + cols.select.x, checkSize, checkSize, top, span);
    l.badge = centred(left + cols.badge.x, badgeSize, badgeSize, top, span);
    l.number = centred(left + cols.number.x, contentWidth(cols.number), f.titleLine, top, span);

    const double nameX = left + cols.name.x;
    // Title, description and chips are centred as one block, which matters when another column is
    // the taller one.
    const double nameTop = top + (span - m.nameHeight) / 2;
    l.title = QRectF(nameX, nameTop, m.nameWidth, m.titleHeight);
    l.description = QRectF(nameX, nameTop + m.titleHeight, m.descriptionWidth + 2 * cellPad, m.descriptionHeight);
    // Aligned with the first description line, so the button stays in place when the row expands.
    // The distance of 4 is the one measure() set aside. At a cell line of 14 the offset is (22 -
    // 24) / 2 = -1, one pixel above the cell.
    if (l.expandable)
        l.expand = QRectF(l.description.right() + 4, l.description.top() + (f.cellLine + 2 * cellPad - expandSize) / 2,
                          expandSize, expandSize);
    const double chipsY = l.description.bottom() + chipsTop;
    for (Chip& chip : l.chips)
        chip.rect.translate(nameX, chipsY);

    const double cellHeight = f.cellLine + 2 * cellPad;
    l.company = centred(left + cols.company.x, contentWidth(cols.company), cellHeight, top, span);
    const QSizeF statusSize = ZarnStatusChip::naturalSize(statusLabel(issue.status), true);
    // A label wider than its column gets a rectangle limited to the column, so it does not reach
    // into the next one.
    const double statusWidth = std::min(statusSize.width(), contentWidth(cols.status));
    l.status = centred(left + cols.status.x, statusWidth, statusSize.height(), top, span);

    double responsibleX = left + cols.responsible.x;
    const double responsibleRight = responsibleX + contentWidth(cols.responsible);
    if (l.hasAvatar) {
        l.avatar = centred(responsibleX, avatarSize, avatarSize, top, span);
        // The name moves 28 to the right to make room for the avatar, while the right edge of the
        // cell stays where it was.
        responsibleX += avatarSize + avatarGap;
    }
    l.responsible = centred(responsibleX, std::max(0.0, responsibleRight - responsibleX), cellHeight, top, span);

    const QColor muted = zarn().textMuted.toQColor();
    const double deadlineLine = f.deadlineLine + 2 * deadlinePadY;
    double lineTop = top + (span - m.deadlinesHeight) / 2;
    for (int i = 0; i < 3; ++i) {
        DeadlineLine& line = l.deadlines[static_cast<size_t>(i)];
        line.letter = QString::fromLatin1(deadlineLetters[i]);
        // The main deadline is a field of the issue itself; the other two exist only in its
        // payload.
        const std::optional<ZarnDateTime> date =
            i == 0 ? issue.dueAt : IssueCenterLogic::payloadDate(issue, i == 1 ? "followUpDueAt" : "finalDueAt");
        line.text = IssueCenterLogic::deadlineText(line.letter, date);
        line.color = IssueCenterLogic::deadlineColor(issue, date, style.today, muted);
        // The area hugs the text instead of filling the column. A text 60 wide gives 60 + 8 + 1 =
        // 69, of which paint() leaves 61 for drawing, so rounding does not cut it.
        const double width =
            std::min(widthOf(f, Face::deadline, line.text) + 2 * deadlinePadX + 1, contentWidth(cols.deadlines));
        line.rect = QRectF(left + cols.deadlines.x, lineTop, width, deadlineLine);
        lineTop += deadlineLine + deadlineSpacing;
    }

    // The actions stand right-aligned, from the menu leftwards.
    double x = left + cols.actions.right();
    // Each call moves `x` further left, so the order of the calls is the order on screen from
    // right to left.
    auto slot = [&](double width) {
        x -= width;
        return centred(x, width, buttonHeight, top, span);
    };
    l.menu = slot(buttonWidth);
    // The place is taken even when the row is done and shows no button, so the icons to its left
    // stand in the same position in open and done rows.
    const QRectF doneSlot = slot(buttonWidth);
    if (!l.done)
        l.doneButton = doneSlot;
    l.locate = slot(buttonWidth);
    // Without a count only the icon has room: 12 + 17 = 29. A number 7 wide makes it 29 + 3 + 7 =
    // 39. paintCount() draws by the same rule.
    auto countWidth = [&](int count) {
        return countPad * 2 + countIcon + (count > 0 ? countGap + widthOf(f, Face::count, QString::number(count)) : 0);
    };
    l.attachments = slot(countWidth(row.attachments));
    l.comments = slot(countWidth(row.comments));
    return l;
}

// Names the parts of a row that react to the pointer. The names are shared: fieldOf() and partOf()
// use the same words for the editable cells, and hoveredPart is compared with them, so rename them
// together. The number and the chips have no region.
QList<IssueRowRegion> regionsOf(const RowLayout& l, const IssueCenterRow& row, const IssueRowStyle& style)
{
    QList<IssueRowRegion> regions;
    // The most a row can have: 14 fixed parts plus expand, avatar and done.
    regions.reserve(17);
    auto add = [&regions](const char* part, const QRectF& rect, const QString& tooltip = {}, bool enabled = true) {
        regions.append({QString::fromLatin1(part), rect, enabled, tooltip});
    };
    add("select", l.check);
    add("badge", l.badge);
    add("title", l.title);
    add("description", l.description);
    if (l.expandable)
        add("expand", l.expand,
            row.expanded ? QStringLiteral("Beschreibung einklappen") : QStringLiteral("Beschreibung aufklappen"));
    add("company", l.company);
    add("status", l.status, QStringLiteral("Status ändern"));
    // Takes the trimmed name and the company just as paint() does, so the tooltip belongs to the
    // avatar that is drawn.
    if (l.hasAvatar)
        add("avatar", l.avatar, style.avatarOf(row.issue->responsible.trimmed(), row.issue->company()).tooltip());
    add("responsible", l.responsible);
    add("deadlineH", l.deadlines[0].rect, QStringLiteral("Hauptfrist"));
    add("deadlineN", l.deadlines[1].rect, QStringLiteral("Nachfrist"));
    add("deadlineL", l.deadlines[2].rect, QStringLiteral("Letzte Frist"));
    add("comments", l.comments, QStringLiteral("Kommentare"));
    add("attachments", l.attachments, QStringLiteral("Fotos und Dateien"));
    // Without a location the region is still there but disabled; paint() then shows no hover and a
    // paler icon.
    add("locate", l.locate, QStringLiteral("Fundstelle öffnen"), l.hasLocation);
    if (!l.done)
        add("done", l.doneButton, QStringLiteral("Erledigt setzen"));
    add("menu", l.menu);
    return regions;
}

void drawIcon(QPainter& p, const QRectF& box, const QString& name, double px, const QColor& color)
{
    // The icon is drawn at `px` around the centre of the box; the size of the box itself does not
    // limit it.
    const int size = qRound(px);
    // Asks for a pixmap in the resolution of the target, so the icon is sharp on scaled screens;
    // without a device the ratio is 1.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap& icon = ZarnIcons::cached(name, size, color, ratio);
    p.drawPixmap(QPointF(box.center().x() - size / 2.0, box.center().y() - size / 2.0), icon);
}

// One line of text centred in `box` from its left edge, cut with an ellipsis when it is too wide.
void drawLine(QPainter& p, const QRectF& box, const QString& text, const IssueRowFonts& f, Face face,
              const QColor& color)
{
    if (text.isEmpty() || box.width() <= 0)
        return;
    const QFont& font = fontOf(f, face);
    const double height = QFontMetricsF(font).height();
    // Only a text that is too wide goes through the elided cache; the rest are shaped as they are.
    const QString shown = widthOf(f, face, text) <= box.width() ? text : elidedOf(f, face, text, box.width());
    // The font has to match the one shapedOf() prepared the text with. The colour comes from the
    // pen, so one shaped text serves every colour.
    p.setFont(font);
    p.setPen(color);
    p.drawStaticText(QPointF(box.left(), box.top() + (box.height() - height) / 2), shapedOf(f, face, shown));
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// An inline text cell while it is not edited: the value, or the placeholder when it is empty.
void paintTextCell(QPainter& p, const QRectF& cell, const QStringList& lines, const QString& placeholder,
                   const IssueRowFonts& f, Face face, Face placeholderFace, double lineHeight, const QColor& color)
{
    const QRectF box = cell.adjusted(cellPad, cellPad, -cellPad, -cellPad);
    if (box.width() <= 0)
        return;
    // A single empty line is how measure() and oneLine() hand over an empty value.
    if (lines.size() == 1 && lines.first().isEmpty()) {
        // The theme's on-surface-variant colour is its muted text colour.
        drawLine(p, QRectF(box.left(), box.top(), box.width(), lineHeight), placeholder, f, placeholderFace,
                 withAlpha(zarn().textMuted.toQColor(), 0.72));
        return;
    }
    // Lines are stacked from the top with the same line height measure() counted with, so they
    // fill the cell exactly.
    for (qsizetype i = 0; i < lines.size(); ++i)
        drawLine(p, QRectF(box.left(), box.top() + static_cast<double>(i) * lineHeight, box.width(), lineHeight),
                 lines[i], f, face, color);
}

void paintCheck(QPainter& p, const QRectF& box, bool selected)
{
    const ZarnThemeTokens& t = zarn();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the one pixel wide outline, which is centred on its path, lies
    // fully inside the box.
    const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(selected ? t.accent.toQColor() : t.borderStrong.toQColor(), 1.0));
    p.setBrush(selected ? t.accent.toQColor() : t.surface.toQColor());
    p.drawRoundedRect(inner, 3, 3);
    if (selected)
        drawIcon(p, box, QStringLiteral("check"), 15, Qt::white);
}

void paintBadge(QPainter& p, const RowLayout& l, ProjectIssueKind kind)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The icon comes from the same table as in the issue forms, so a kind looks the same in both
    // places.
    const QString icon = IssueFormValues::kindLook(kind).icon;
    if (l.done) {
        const ZarnColor fill = zarnArgb(doneBadgeFill).withAlpha(0.38);
        p.setPen(QPen(QColor::fromRgba(doneBadgeBorder), 1.0));
        p.setBrush(fill.toQColor());
        p.drawEllipse(l.badge.adjusted(0.5, 0.5, -0.5, -0.5));
        // The dark green icon disappears on the tint over a dark surface: lightened there.
        ZarnColor ink = zarnArgb(doneBadgeIcon);
        // The fill is translucent, so the contrast is worked out against the colour that results
        // from laying it over the background of a done row, not against the fill itself.
        if (zarnIsDark())
            ink = ZarnThemeFactory::readableOn(
                ink, ZarnColor::compose(fill, zarnArgb(IssueRowPainter::doneBackground().rgba())));
        drawIcon(p, l.badge, icon, badgeIcon, ink.toQColor());
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(l.accent);
    p.drawEllipse(l.badge);
    drawIcon(p, l.badge, icon, badgeIcon, Qt::white);
}

void paintChip(QPainter& p, const Chip& chip, const IssueRowFonts& f)
{
    const ZarnThemeTokens& t = zarn();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.background.toQColor());
    p.drawRoundedRect(chip.rect, 5, 5);
    const QColor muted = t.textMuted.toQColor();
    const QRectF icon(chip.rect.left() + chipPadX, chip.rect.center().y() - chipIcon / 2, chipIcon, chipIcon);
    drawIcon(p, icon, chip.icon, chipIcon, muted);
    const double textLeft = icon.right() + chipIconGap;
    // Adds back the spare pixel from chipWidth(): a chip 90 wide leaves its 60 wide label 62. A
    // chip limited to the column leaves less, and drawLine() cuts the label.
    drawLine(p, QRectF(textLeft, chip.rect.top(), chip.rect.right() - chipPadX - textLeft + 1, chip.rect.height()),
             chip.text, f, Face::chip, muted);
}

void paintCount(QPainter& p, const QRectF& slot, const QString& icon, int count, const IssueRowFonts& f)
{
    const QColor muted = zarn().textMuted.toQColor();
    const QRectF iconBox(slot.left() + countPad, slot.center().y() - countIcon / 2, countIcon, countIcon);
    drawIcon(p, iconBox, icon, countIcon, muted);
    // A count of zero shows the icon alone. The number may also use the right padding: a slot of
    // 39 leaves 13 for digits 7 wide.
    if (count > 0)
        drawLine(
            p, QRectF(iconBox.right() + countGap, slot.top(), slot.right() - iconBox.right() - countGap, slot.height()),
            QString::number(count), f, Face::count, muted);
}

} // namespace

// ---- row ------------------------------------------------------------------------

namespace {

// Compares field by field, so a field added to ProjectIssueLocation has to be added here, or a
// change in it would leave two rows equal.
bool sameLocation(const ProjectIssueLocation& a, const ProjectIssueLocation& b)
{
    return a.id == b.id && a.sourceType == b.sourceType && a.planId == b.planId &&
           a.planRevisionId == b.planRevisionId && a.planPath == b.planPath && a.documentId == b.documentId &&
           a.documentRevisionId == b.documentRevisionId && a.pageNumber == b.pageNumber && a.x == b.x && a.y == b.y &&
           a.roomId == b.roomId && a.label == b.label && a.payload == b.payload;
}

} // namespace

bool IssueCenterRow::operator==(const IssueCenterRow& other) const
{
    // The cheap values of the row itself come first, so many changed rows are told apart without
    // comparing texts and payloads of the issue.
    if (id != other.id || kindColor != other.kindColor || selected != other.selected || expanded != other.expanded ||
        comments != other.comments || attachments != other.attachments || roomText != other.roomText)
        return false;
    // The same snapshot's issue: equal without a look inside.
    if (issue == other.issue)
        return true;
    // Every field of the issue, not only the painted ones: the row's issue is what the row's
    // actions pass on, so it must never lag behind the list it came from.
    const ProjectIssue& a = *issue;
    // Two different pointers are both followed here, so each row must carry an issue.
    const ProjectIssue& b = *other.issue;
    // Two due dates must agree in their UTC flag as well as in their value, as the flag affects
    // how a date reads. std::equal gets both ends, so lists of different length are unequal. A new
    // field of ProjectIssue belongs in this list.
    return a.id == b.id && a.projectId == b.projectId && a.kind == b.kind && a.number == b.number &&
           a.title == b.title && a.description == b.description && a.status == b.status && a.priority == b.priority &&
           a.responsible == b.responsible && a.trade == b.trade && a.dueAt == b.dueAt &&
           (a.dueAt && b.dueAt ? a.dueAt->isUtc() == b.dueAt->isUtc() : true) && a.createdBy == b.createdBy &&
           a.createdAt == b.createdAt && a.updatedBy == b.updatedBy && a.updatedAt == b.updatedAt &&
           a.legacySource == b.legacySource && a.legacyId == b.legacyId && a.payload == b.payload &&
           std::equal(a.locations.begin(), a.locations.end(), b.locations.begin(), b.locations.end(), sameLocation);
}

// ---- geometry -------------------------------------------------------------------

IssueRowColumns IssueRowGeometry::columns(double rowWidth)
{
    IssueRowColumns c;
    const double fixed = 2 * sideInset + selectWidth + badgeWidth + numberWidth + deadlineWidth + actionsWidth;
    // What the fixed columns leave is split into six shares, three for the name and one each for
    // company, status and responsible: 600 left over gives 300, 100, 100 and 100. On a row
    // narrower than the fixed columns the shares are 0 and the last columns run past its right
    // edge.
    const double share = std::max(0.0, rowWidth - fixed) / 6.0;
    double x = sideInset;
    // Each call starts where the previous one ended, so the calls below must stay in the order of
    // the columns.
    auto next = [&x](double width) {
        const IssueRowColumns::Span span{x, width};
        x += width;
        return span;
    };
    c.select = next(selectWidth);
    c.badge = next(badgeWidth);
    c.number = next(numberWidth);
    c.name = next(3 * share);
    c.company = next(share);
    c.status = next(share);
    c.responsible = next(share);
    c.deadlines = next(deadlineWidth);
    c.actions = next(actionsWidth);
    return c;
}

// ---- style ----------------------------------------------------------------------

IssueRowFonts IssueRowFonts::current()
{
    IssueRowFonts f;
    f.number = zarnFont(11.5, 900);
    f.title = zarnFont(12.5, 700);
    f.cell = zarnFont(10.5);
    f.placeholderTitle = zarnFont(12.5, 500);
    f.placeholderCell = zarnFont(10.5, 500);
    f.chip = zarnFont(8.5);
    f.deadline = zarnFont(9.5, 700);
    f.count = zarnFont(9.5, 800);
    // Line heights are taken once with the fonts, so measuring a row needs no metrics for them.
    // Whoever replaces a font has to renew its height too.
    f.titleLine = QFontMetricsF(f.title).height();
    f.cellLine = QFontMetricsF(f.cell).height();
    f.chipLine = QFontMetricsF(f.chip).height();
    f.deadlineLine = QFontMetricsF(f.deadline).height();
    // One sample label stands for all statuses, so the row height does not depend on the status.
    f.statusHeight = ZarnStatusChip::naturalSize(QStringLiteral("Offen"), true).height();
    static int generations = 0;
    // Each set of fonts gets a new number, which makes shapedTexts() drop whatever was shaped with
    // an earlier one.
    f.generation = ++generations;
    return f;
}

// Brings new fonts and with them a new generation, so building a style for each row or each paint
// would defeat the text caches. Keep one and set hoveredPart on it.
IssueRowStyle IssueRowStyle::current(const QDate& today)
{
    IssueRowStyle style;
    style.today = today;
    style.fonts = IssueRowFonts::current();
    return style;
}

PersonAvatarLook IssueRowStyle::avatarOf(const QString& name, const QString& firm) const
{
    // Without a callback the look is resolved from the name and the firm alone.
    return avatar ? avatar(name, firm) : PersonAvatarLook::resolve(name, QString(), QString(), firm);
}

// ---- painter --------------------------------------------------------------------

QColor IssueRowPainter::doneBackground()
{
    // The fixed tint would glare on a dark surface: there it is the done green mixed into it.
    const ZarnThemeTokens& t = zarn();
    if (zarnIsDark())
        return ZarnColor::blend(t.surface, zarnArgb(IssueCenterLogic::doneColor.rgba()), 0.08).toQColor();
    return QColor::fromRgba(doneBoxFill);
}

QColor IssueRowPainter::doneBorder()
{
    const ZarnThemeTokens& t = zarn();
    // The same mix as the background but with a share of 0.3 instead of 0.08, so the border stands
    // out from the fill.
    if (zarnIsDark())
        return ZarnColor::blend(t.surface, zarnArgb(IssueCenterLogic::doneColor.rgba()), 0.3).toQColor();
    return QColor::fromRgba(doneBoxBorder);
}

QString IssueRowPainter::key(const QString& part, const ProjectIssue& issue)
{
    return QStringLiteral("issue.") + part + QLatin1Char('.') + issue.displayId();
}

// Tells whether a part is an editable text cell: "company" is, "badge" is not. `field` may be null
// when only the answer matters, and it is left untouched when the answer is no.
bool IssueRowPainter::fieldOf(const QString& part, IssueRowField* field)
{
    static const std::pair<const char*, IssueRowField> fields[] = {{"title", IssueRowField::title},
                                                                   {"description", IssueRowField::description},
                                                                   {"company", IssueRowField::company},
                                                                   {"responsible", IssueRowField::responsible}};
    for (const auto& [name, value] : fields)
        if (part == QLatin1String(name)) {
            if (field)
                *field = value;
            return true;
        }
    return false;
}

// The reverse of fieldOf(); the words in both have to match. A value outside the enum gives an
// empty text.
QString IssueRowPainter::partOf(IssueRowField field)
{
    switch (field) {
    case IssueRowField::title:
        return QStringLiteral("title");
    case IssueRowField::description:
        return QStringLiteral("description");
    case IssueRowField::company:
        return QStringLiteral("company");
    case IssueRowField::responsible:
        return QStringLiteral("responsible");
    }
    return {};
}

QString IssueRowPainter::fieldValue(const IssueCenterRow& row, IssueRowField field)
{
    switch (field) {
    case IssueRowField::title:
        return row.issue->title;
    case IssueRowField::description:
        return row.issue->description;
    case IssueRowField::company: {
        // An issue without a company shows its trade in this cell, which is why the placeholder
        // names both.
        const QString company = row.issue->company();
        return company.isEmpty() ? row.issue->trade : company;
    }
    case IssueRowField::responsible:
        return row.issue->responsible;
    }
    return {};
}

QString IssueRowPainter::placeholder(IssueRowField field)
{
    switch (field) {
    case IssueRowField::title:
        return QStringLiteral("Name ergänzen");
    case IssueRowField::description:
        return QStringLiteral("+ Beschreibung");
    case IssueRowField::company:
        return QStringLiteral("Firma / Gewerk");
    case IssueRowField::responsible:
        return QStringLiteral("Person ergänzen");
    }
    return {};
}

double IssueRowPainter::heightFor(double width, const IssueCenterRow& row, const IssueRowStyle& style)
{
    // The same sum as the box in layOut(). Pass the width the row will be painted with, as another
    // width can wrap the description and chips differently.
    return measure(IssueRowGeometry::columns(width), row, style.fonts).contentHeight + 2 * IssueRowGeometry::topInset;
}

QList<IssueRowRegion> IssueRowPainter::hitRegions(const QRectF& rect, const IssueCenterRow& row,
                                                  const IssueRowStyle& style)
{
    // The layout is worked out anew on each call and nothing is kept from painting, so the result
    // is current even before the first paint.
    return regionsOf(layOut(rect, row, style), row, style);
}

void IssueRowPainter::paint(QPainter& p, const QRectF& rect, const IssueCenterRow& row, const IssueRowStyle& style)
{
    const ProjectIssue& issue = *row.issue;
    const IssueRowFonts& f = style.fonts;
    const ZarnThemeTokens& t = zarn();
    const RowLayout l = layOut(rect, row, style);
    const QColor muted = t.textMuted.toQColor();
    const QColor text = t.text.toQColor();

    // The helpers change pen, brush, font and antialiasing without resetting them; the restore at
    // the end gives the caller its painter back as it was.
    p.save();
    ZarnStripeStyle box;
    box.tone = IssueCenterLogic::tone(issue, style.today);
    box.color = l.done ? zarnArgb(doneBackground().rgba()) : t.surface;
    // Selection wins over done, and done over the normal border. A selected done row has a green
    // border, because its accent is the done colour.
    box.borderColor = row.selected ? zarnArgb(l.accent.rgba()) : l.done ? zarnArgb(doneBorder().rgba()) : t.border;
    box.borderWidth = row.selected ? 1.5 : 1.0;
    ZarnStripeBox::paint(p, l.box, box);

    // Painted after the box and before the content, so the mark lies behind texts and icons. The
    // regions are built only while a part is hovered.
    if (!style.hoveredPart.isEmpty()) {
        for (const IssueRowRegion& region : regionsOf(l, row, style))
            if (region.part == style.hoveredPart && region.enabled && region.part != QLatin1String("badge")) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(t.surfaceAlt.toQColor());
                p.drawRoundedRect(region.rect, 5, 5);
                break;
            }
    }

    paintCheck(p, l.check, row.selected);
    paintBadge(p, l, issue.kind);
    drawLine(p, l.number, issue.displayId(), f, Face::number, l.accent);

    paintTextCell(p, l.title, {oneLine(issue.title)}, placeholder(IssueRowField::title), f, Face::title,
                  Face::placeholderTitle, f.titleLine, text);
    paintTextCell(p, l.description, l.descriptionLines, placeholder(IssueRowField::description), f, Face::cell,
                  Face::placeholderCell, f.cellLine, muted);
    if (l.expandable)
        drawIcon(p, l.expand, row.expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 18, muted);
    for (const Chip& chip : l.chips)
        paintChip(p, chip, f);

    // Uses fieldValue() for the fallback to the trade; the avatar below is given the company
    // alone.
    paintTextCell(p, l.company, {oneLine(fieldValue(row, IssueRowField::company))}, placeholder(IssueRowField::company),
                  f, Face::cell, Face::placeholderCell, f.cellLine, text);
    ZarnStatusChip::paint(p, l.status, statusLabel(issue.status), box.tone, true);
    if (l.hasAvatar)
        PersonAvatarPainter::paint(p, l.avatar, style.avatarOf(issue.responsible.trimmed(), issue.company()));
    paintTextCell(p, l.responsible, {oneLine(issue.responsible)}, placeholder(IssueRowField::responsible), f,
                  Face::cell, Face::placeholderCell, f.cellLine, text);

    // Takes off the side padding that layOut() included in the rectangle.
    for (const DeadlineLine& line : l.deadlines)
        drawLine(p, line.rect.adjusted(deadlinePadX, 0, -deadlinePadX, 0), line.text, f, Face::deadline, line.color);

    paintCount(p, l.comments, QStringLiteral("chat_bubble_outline"), row.comments, f);
    paintCount(p, l.attachments, QStringLiteral("attach_file"), row.attachments, f);
    drawIcon(p, l.locate, QStringLiteral("gps_fixed"), buttonIcon, l.hasLocation ? l.accent : withAlpha(muted, 0.5));
    // A done row has an empty rectangle here, so the icon must be skipped; its place stays blank.
    if (!l.done)
        drawIcon(p, l.doneButton, QStringLiteral("check_circle_outline"), buttonIcon, IssueCenterLogic::doneColor);
    drawIcon(p, l.menu, QStringLiteral("more_vert"), 20, muted);
    p.restore();
}
