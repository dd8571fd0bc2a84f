/*
 * Turns pasted text or ready table cells into LV drafts, both headings and positions. parseText()
 * cuts the text into rows and passes them to parseRows(), which can also be given cells with
 * outline levels. Each row is first judged alone by pasteDraft() and yields at most one draft;
 * only when all are collected does _fixLevels() bring the heading depths into a valid sequence,
 * since that depends on the headings before. The mask sets how many number parts still make a
 * heading.
 */
#include "core/ava/lv_paste_parser.h"

#include "core/ava/ava_import_service.h"
#include "core/ava/oz_mask.h"
#include "core/util/zarn_text.h"

#include <QRegularExpression>

namespace {

// The whole cell has to be a number: "-3" and "1’200,50" match, "12 m" does not.
const QRegularExpression& pasteNumberCell()
{
    static const QRegularExpression pattern =
        ZarnText::ecmaRegex(QStringLiteral("^-?[\\d\\s’']*[.,]?\\d+([.,]\\d+)?$"));
    return pattern;
}

// A plain number of up to six digits matches as well, so "12" in the first filled cell of a row is
// read as its ordinal number.
const QRegularExpression& pasteOzCell()
{
    static const QRegularExpression pattern =
        ZarnText::ecmaRegex(QStringLiteral("^\\d{1,6}([.\\s/-]\\d{1,6})*\\.?[A-Za-z]?$"));
    return pattern;
}

// For number and text in a single cell. The number takes as many groups as it can: "01 02 Aushub"
// splits into "01 02" and "Aushub".
const QRegularExpression& pasteOzAndText()
{
    static const QRegularExpression pattern =
        ZarnText::ecmaRegex(QStringLiteral("^(\\d{1,6}(?:[.\\s]\\d{1,6})*\\.?[A-Za-z]?)\\s+(.+)$"));
    return pattern;
}

bool pasteBlank(const QString& cell)
{
    return ZarnText::trim(cell).isEmpty();
}

bool pasteEndsWithLetter(const QString& oz)
{
    if (oz.isEmpty())
        return false;
    const QChar last = oz.back();
    return (last >= u'A' && last <= u'Z') || (last >= u'a' && last <= u'z');
}

bool pasteIsHeader(const QStringList& cells)
{
    static const QStringList ozNames{QStringLiteral("oz"), QStringLiteral("pos"), QStringLiteral("pos."),
                                     QStringLiteral("position"), QStringLiteral("ordnungszahl")};
    static const QStringList textNames{QStringLiteral("kurztext"), QStringLiteral("text"),
                                       QStringLiteral("bezeichnung"), QStringLiteral("leistung")};
    bool oz = false;
    bool text = false;
    for (const QString& cell : cells) {
        const QString lower = ZarnText::lower(ZarnText::trim(cell));
        // The number column must bear one of the names exactly, while the text column need only
        // contain one. Both are required, so a data row that merely mentions "Leistung" is not
        // taken for a header.
        oz = oz || ozNames.contains(lower);
        text = text || std::any_of(textNames.begin(), textNames.end(),
                                   [&](const QString& name) { return lower.contains(name); });
    }
    return oz && text;
}

int pasteIndentation(const QStringList& cells)
{
    // In a single cell two leading blanks make one level, so five give 2; non-breaking spaces
    // count too. With several cells each empty one at the start is a level.
    if (cells.size() == 1) {
        int spaces = 0;
        for (const QChar c : cells.first()) {
            if (c != u' ' && c != QChar(0xA0))
                break;
            ++spaces;
        }
        return spaces / 2;
    }
    int blanks = 0;
    while (blanks < cells.size() && pasteBlank(cells[blanks]))
        ++blanks;
    return blanks;
}

// The draft of one row; nothing when the row holds neither an ordinal number nor a text.
std::optional<LvDraft> pasteDraft(const QStringList& row, int indentation, const OzMask& mask)
{
    QStringList cells;
    qsizetype first = 0;
    // Empty cells at the start are indentation, which the caller has already measured, and those
    // at the end carry nothing. Empty cells in between stay, so that the text is still found right
    // after the number.
    while (first < row.size() && pasteBlank(row[first]))
        ++first;
    for (qsizetype i = first; i < row.size(); ++i)
        cells.append(ZarnText::trim(row[i]));
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();

    LvDraft draft;
    QStringList values;
    if (cells.size() == 1) {
        const QRegularExpressionMatch match = pasteOzAndText().match(cells.first());
        if (match.hasMatch()) {
            draft.positionNo = ZarnText::trim(match.captured(1));
            draft.shortText = ZarnText::trim(match.captured(2));
        } else {
            draft.shortText = cells.first();
        }
    } else if (!cells.isEmpty()) {
        qsizetype next = 0;
        // next moves on only when the first cell is a number; otherwise that same cell becomes the
        // short text.
        if (pasteOzCell().match(cells.first()).hasMatch())
            draft.positionNo = cells[next++];
        if (next < cells.size())
            draft.shortText = cells[next++];
        values = cells.mid(next);
    }
    if (draft.shortText.isEmpty() && draft.positionNo.isEmpty())
        return std::nullopt;

    QStringList longLines;
    for (const QString& cell : values) {
        if (cell.isEmpty())
            continue;
        if (pasteNumberCell().match(cell).hasMatch()) {
            // A number is the quantity only while no unit has been read. "12,5 | m² | 48" gives
            // quantity, unit and unit price, whereas "m² | 48" gives a unit and a price without a
            // quantity. Numbers after the price are passed over.
            if (!draft.quantity && draft.unit.isEmpty())
                draft.quantity = LvPasteParser::number(cell);
            else if (!draft.calculationUnitPrice)
                draft.calculationUnitPrice = LvPasteParser::number(cell);
        } else if (!draft.unit.isEmpty() || cell.size() > 8 || cell.contains(u' ') || !longLines.isEmpty() ||
                   draft.calculationUnitPrice) {
            longLines.append(cell);
        } else {
            // Reached only by a cell of at most 8 characters without a blank, before any unit,
            // long text or price. Once a long text has begun, short words join it too.
            draft.unit = cell;
        }
    }
    draft.longText = longLines.join(u'\n');

    // A quantity or unit makes the row a position, whatever its number looks like.
    if (draft.quantity || !draft.unit.isEmpty()) {
        draft.heading = false;
    } else if (!draft.positionNo.isEmpty()) {
        // A closing letter marks a position and is cut off before the parts are counted. With two
        // heading levels, "01.02" is a heading of level 1, while "01.02.0010" and "01.02A" are
        // positions.
        const bool letter = pasteEndsWithLetter(draft.positionNo);
        const qsizetype parts = mask.split(letter ? draft.positionNo.chopped(1) : draft.positionNo).size();
        draft.heading = parts <= mask.headingLevels() && !letter;
        draft.hierarchyLevel = draft.heading ? int(parts) - 1 : 0;
    } else {
        // A bare text counts as a heading at its indentation for now; _fixLevels() may still turn
        // it into text.
        draft.heading = true;
        draft.hierarchyLevel = indentation;
    }
    return draft;
}

} // namespace

QList<QStringList> LvPasteParser::splitText(const QString& text)
{
    QString unified = text;
    // The pair has to go first: replacing a lone "\r" before it would make two line breaks out of
    // "\r\n".
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = unified.split(u'\n');
    const bool tabs = unified.contains(u'\t');
    // Tabs take precedence, and semicolons separate cells only if every line that is not blank has
    // one. A single semicolon in running text therefore splits nothing.
    const bool semicolons = !tabs && std::all_of(lines.begin(), lines.end(), [](const QString& line) {
        return ZarnText::trim(line).isEmpty() || line.contains(u';');
    });
    QList<QStringList> rows;
    rows.reserve(lines.size());
    for (const QString& line : lines) {
        if (tabs) {
            rows.append(line.split(u'\t'));
        } else if (semicolons) {
            QStringList cells = line.split(u';');
            for (QString& cell : cells) {
                if (cell.startsWith(u'"'))
                    cell.remove(0, 1);
                if (cell.endsWith(u'"'))
                    cell.chop(1);
            }
            rows.append(cells);
        } else {
            // The line stays untrimmed because pasteIndentation() reads the level from its leading
            // blanks.
            rows.append(QStringList{line});
        }
    }
    return rows;
}

std::optional<double> LvPasteParser::number(const QString& text)
{
    // Apostrophes group thousands; the rest are the import's number rules.
    QString value = text;
    value.remove(QChar(0x2019)).remove(u'\'');
    return AvaImportService::_number(value);
}

QList<LvDraft> LvPasteParser::parseRows(const QList<QStringList>& rows, const OzMask& mask,
                                        const std::optional<QList<int>>& outlineLevels)
{
    QList<LvDraft> drafts;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        if (std::all_of(row.begin(), row.end(), pasteBlank))
            continue;
        // Header rows are skipped only until the first draft exists; a similar row further down is
        // treated as content.
        if (drafts.isEmpty() && pasteIsHeader(row))
            continue;
        int indentation = pasteIndentation(row);
        // r counts the incoming rows, including skipped ones, so the outline levels stay aligned.
        // Rows beyond the end of that list keep their own indentation.
        if (outlineLevels && r < outlineLevels->size())
            indentation = outlineLevels->at(r);
        if (std::optional<LvDraft> draft = pasteDraft(row, indentation, mask))
            drafts.append(std::move(*draft));
    }
    _fixLevels(drafts, mask);
    return drafts;
}

QList<LvDraft> LvPasteParser::parseText(const QString& text, const OzMask& mask)
{
    return parseRows(splitText(text), mask);
}

void LvPasteParser::_fixLevels(QList<LvDraft>& drafts, const OzMask& mask)
{
    const int levels = mask.headingLevels();
    // The deepest level the next heading may have: 0 at the start, then one below the last
    // heading. Positions do not change it.
    int limit = 0;
    for (LvDraft& draft : drafts) {
        if (!draft.heading)
            continue;
        if (draft.hierarchyLevel < levels && draft.hierarchyLevel <= limit) {
            limit = draft.hierarchyLevel + 1;
        } else if (draft.positionNo.isEmpty() && draft.hierarchyLevel >= levels) {
            // An unnumbered heading deeper than the mask allows is replaced by a fresh draft that
            // takes over only the two texts. The limit stays as it was.
            LvDraft text;
            text.shortText = draft.shortText;
            text.longText = draft.longText;
            draft = text;
        } else {
            // Pulls a heading that skips a level back up: with three levels and a limit of 1,
            // level 2 becomes 1 and the next limit is 2. The outer max keeps the result at 0 when
            // the mask has no heading levels and levels - 1 is −1.
            draft.hierarchyLevel = std::max(0, std::min({draft.hierarchyLevel, limit, levels - 1}));
            limit = draft.hierarchyLevel + 1;
        }
    }
}
