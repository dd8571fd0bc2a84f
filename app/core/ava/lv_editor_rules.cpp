/*
 * Turns one tender's rows and their heading placements into the texts, figures, indices and
 * rectangles an editor shows, and into the values an edit stores. The functions keep no state
 * between calls apart from constant name lists; callers pass the rows in and apply the results.
 * Rows and placements are matched by index, so placements must be those of the same, unchanged row
 * list. figures() makes the pass that header, totals and subtotals draw on: the variants ending in
 * "Of" take its result, the others normalize the rows and compute it themselves. Blocks of rows
 * run from first up to, but not including, end.
 */
#include "core/ava/lv_editor_rules.h"

#include "core/ava/lv_norm.h"
#include "core/ava/lv_position_kind.h"
#include "core/ava/oz_mask.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_decimal.h"

#include <algorithm>
#include <numeric>

namespace {

const QString idKey = QStringLiteral("id");

int levelAt(const QList<LvPlacement>& placements, int index)
{
    // An index without a placement counts as level 0, so a short or empty list reads as a flat
    // outline instead of being read out of bounds.
    return index >= 0 && index < int(placements.size()) ? placements[index].hierarchyLevel : 0;
}

} // namespace

namespace LvEditorRules {

int indexOfId(const ZarnRows& rows, const std::optional<QString>& id)
{
    if (!id)
        return -1;
    // Read in place: asked for the whole list at every command.
    const auto equal = [&](const ZarnRow& row) {
        const auto it = row.constFind(idKey);
        // A row lacking the key is treated as having an empty id, the same answer the conversion
        // of an invalid variant would give.
        if (it == row.cend())
            return id->isEmpty();
        // A stored QString is compared in place through the variant's data, which avoids
        // converting it for each row; other types take the conversion below.
        if (it->typeId() == QMetaType::QString)
            return *static_cast<const QString*>(it->constData()) == *id;
        return it->toString() == *id;
    };
    // When ids repeat, the first row wins.
    for (int i = 0; i < int(rows.size()); ++i) {
        if (equal(rows[i]))
            return i;
    }
    return -1;
}

QString levelName(const QString& profileCode, int level)
{
    // Keeps the subscript inside the four-entry lists below: level 7 reads entry 3, level −1 reads
    // entry 0.
    const int at = std::clamp(level, 0, 3);
    if (profileCode == u"AT_OENORM") {
        static const QStringList names = {QStringLiteral("Leistungsgruppe"), QStringLiteral("Unterleistungsgruppe"),
                                          QStringLiteral("Stufe 3"), QStringLiteral("Stufe 4")};
        return names[at];
    }
    if (profileCode == u"CH_SIA" || profileCode == u"LI_SIA") {
        static const QStringList names = {QStringLiteral("Kapitel"), QStringLiteral("Abschnitt"),
                                          QStringLiteral("Unterabschnitt"), QStringLiteral("Stufe 4")};
        return names[at];
    }
    // Any code not handled above, an empty one included, gets these names.
    static const QStringList names = {QStringLiteral("Titel"), QStringLiteral("Untertitel"),
                                      QStringLiteral("Unter-Untertitel"), QStringLiteral("Stufe 4")};
    return names[at];
}

QString newLabel(const QString& profileCode, int level)
{
    const QString name = levelName(profileCode, level);
    // The adjective's ending follows the German gender of the noun. Kapitel is the one neuter name
    // in the lists of levelName.
    if (name == u"Kapitel")
        return QStringLiteral("Neues Kapitel");
    // The feminine names: Leistungsgruppe and Unterleistungsgruppe by their ending, Stufe 3 and
    // Stufe 4 by their start. Whatever falls through is taken as masculine, so a name added to
    // levelName has to be checked against these tests.
    if (name.endsWith(QLatin1String("gruppe")) || name.startsWith(QLatin1String("Stufe")))
        return QStringLiteral("Neue ") + name;
    return QStringLiteral("Neuer ") + name;
}

QString newPositionLabel()
{
    return QStringLiteral("Neue Position");
}

QString lockMessage()
{
    return QStringLiteral("Das LV ist versendet (In Ausschreibung) – Gliederung und OZ sind gesperrt. Oben „Sperre "
                          "aufheben“, wenn es wirklich geändert werden muss.");
}

QString nothingToUndo()
{
    return QStringLiteral("Nichts mehr rückgängig zu machen.");
}

QString undone()
{
    return QStringLiteral("Rückgängig gemacht.");
}

QString shiftPositionMessage(const QString& profileCode)
{
    return QStringLiteral("Ein- und Ausrücken geht bei Gliederungen (%1, %2 …). Positionen gehören immer zur "
                          "Gliederung darüber.")
        .arg(levelName(profileCode, 0), levelName(profileCode, 1));
}

QString shiftRefused(int delta, const OzMask& mask)
{
    // Any delta below 1 is answered as outdenting. The indenting text names both conditions,
    // because the arguments alone do not tell which one failed.
    if (delta < 1)
        return QStringLiteral("Ausrücken nicht möglich: schon oberste Ebene.");
    return QStringLiteral("Einrücken nicht möglich: davor muss eine Gliederung derselben Ebene stehen, und die "
                          "OZ-Maske hat %1 Stufen.")
        .arg(mask.headingLevels());
}

QString npkMessage()
{
    return QStringLiteral(
        "NPK-Nummern (SIA 451 / CRBX) sind durch den Katalog festgelegt und werden nicht neu nummeriert.");
}

QString depthMessage(int depth, const OzMask& mask)
{
    return QStringLiteral("Das LV hat %1 Gliederungsstufen, die OZ-Maske nur %2. Bitte zuerst die OZ-Maske anpassen.")
        .arg(depth)
        .arg(mask.headingLevels());
}

QString alreadyNumbered(const OzMask& mask)
{
    return QStringLiteral("Alle Ordnungszahlen entsprechen bereits der Maske %1.").arg(mask.display());
}

QString renumbered(int count)
{
    return QStringLiteral("%1 Ordnungszahlen neu vergeben.").arg(count);
}

QString inserted(int count)
{
    return QStringLiteral("%1 Zeilen eingefügt.").arg(count);
}

QString copied(int count)
{
    // A single row can also be a heading without content, so the wording about content starts at
    // two.
    if (count == 1)
        return QStringLiteral("Zeile kopiert.");
    return QStringLiteral("%1 Zeilen kopiert (Gliederung mit Inhalt).").arg(count);
}

Question deleteQuestion(const ZarnRow& row, int level, int blockSize, const QString& profileCode)
{
    Question question;
    question.title = LvStructure::isHeading(row) ? levelName(profileCode, level) + QStringLiteral(" löschen?")
                                                 : QStringLiteral("Position löschen?");
    const QString name = QStringLiteral("„") + row.text(QStringLiteral("short_text")) + QStringLiteral("“");
    // The row itself is taken off the count: a block of 3 is announced with 2 rows below it, while
    // a size of 1 or less gets the plain sentence.
    question.text = blockSize <= 1
                        ? name + QStringLiteral(" wird gelöscht.")
                        : QStringLiteral("%1 wird mit allen %2 Zeilen darunter gelöscht.").arg(name).arg(blockSize - 1);
    question.confirmLabel = QStringLiteral("Löschen");
    question.confirmName = QStringLiteral("lv.delete.confirm");
    return question;
}

Question renumberQuestion(int changed, int total, const OzMask& mask)
{
    // Filled by position in the order of Question's members. The first four are all strings, so
    // reordering them in the struct would swap texts here without an error; width is left out and
    // keeps its 0.
    return {QStringLiteral("Neu nummerieren"),
            QStringLiteral("%1 von %2 Ordnungszahlen werden nach der Maske %3 (Beispiel %4, Schritt %5) neu "
                           "vergeben.\n\nAchtung bei LV, die schon an Bieter gegangen sind: Angebote und Preisspiegel "
                           "beziehen sich auf die alten OZ.")
                .arg(changed)
                .arg(total)
                .arg(mask.display(), mask.example())
                .arg(mask.step()),
            QStringLiteral("Nummerieren"), QStringLiteral("lv.renumber.confirm")};
}

Question unlockQuestion()
{
    return {QStringLiteral("Sperre aufheben?"),
            QStringLiteral("Das LV ist bereits an Bieter gegangen. Änderungen an OZ, Mengen oder Gliederung passen "
                           "dann nicht mehr zu den Angeboten.\n\nDas LV wird wieder auf „Entwurf“ gesetzt."),
            QStringLiteral("Sperre aufheben"), QStringLiteral("lv.unlock.confirm")};
}

QList<LvDraft> draftsOf(const ZarnRows& rows, const QList<LvPlacement>& placements, int first, int end)
{
    QList<LvDraft> drafts;
    // A start outside the list gives no drafts, whereas an end beyond the list is merely cut off
    // by the loop.
    if (first < 0 || first >= int(rows.size()))
        return drafts;
    // Levels are made relative to the block's first heading, so the block can be placed at another
    // depth: headings on levels 2, 3, 3 become 0, 1, 1.
    const int baseLevel = LvStructure::isHeading(rows[first]) ? levelAt(placements, first) : 0;
    for (int i = first; i < std::min(end, int(rows.size())); ++i) {
        const ZarnRow& row = rows[i];
        LvDraft draft;
        draft.heading = LvStructure::isHeading(row);
        // A heading above the base is held at 0 instead of going negative: level 1 with base 2
        // gives 0. Positions carry no level of their own.
        draft.hierarchyLevel = draft.heading ? std::max(0, levelAt(placements, i) - baseLevel) : 0;
        draft.positionNo = row.text(QStringLiteral("position_no"));
        draft.shortText = row.text(QStringLiteral("short_text"));
        draft.longText = row.text(QStringLiteral("long_text"));
        draft.unit = row.text(QStringLiteral("unit"));
        // An absent quantity or price stays absent in the draft, so it remains distinct from 0.
        draft.quantity = row.optReal(QStringLiteral("quantity"));
        draft.calculationUnitPrice = row.optReal(QStringLiteral("calculation_unit_price"));
        drafts << draft;
    }
    return drafts;
}

QString clipboardText(const ZarnRows& rows, const QList<LvPlacement>& placements, int first, int end)
{
    QStringList lines;
    if (first < 0 || first >= int(rows.size()))
        return {};
    const int baseLevel = levelAt(placements, first);
    for (int i = first; i < std::min(end, int(rows.size())); ++i) {
        const ZarnRow& row = rows[i];
        QStringList cells;
        QString number = row.text(QStringLiteral("position_no"));
        // Each level below the first row adds a leading tab, which moves the heading one column to
        // the right when pasted into a spreadsheet. Position rows are not indented.
        if (LvStructure::isHeading(row))
            number.prepend(QString(std::max(0, levelAt(placements, i) - baseLevel), QLatin1Char('\t')));
        cells << number << row.text(QStringLiteral("short_text"));
        if (!LvStructure::isHeading(row)) {
            const std::optional<double> quantity = row.optReal(QStringLiteral("quantity"));
            const std::optional<double> price = row.optReal(QStringLiteral("calculation_unit_price"));
            // An absent number still adds its empty cell; without it the unit or price would slip
            // into the wrong column.
            cells << (quantity ? ZarnFormat::number(quantity, 3) : QString()) << row.text(QStringLiteral("unit"))
                  << (price ? ZarnFormat::number(price, 2) : QString());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QStringLiteral("\r\n"));
}

QList<int> visibleIndices(const ZarnRows& rows, const QList<LvPlacement>& placements, const QSet<QString>& collapsed)
{
    // Nothing folded: every row shows, and no row needs to be read (asked at every step of the cursor).
    if (collapsed.isEmpty()) {
        QList<int> all(rows.size());
        std::iota(all.begin(), all.end(), 0);
        return all;
    }
    QList<int> shown;
    shown.reserve(rows.size());
    // The level of the folded heading whose block is being skipped; empty while rows are shown.
    std::optional<int> hidingLevel;
    for (int i = 0; i < int(rows.size()); ++i) {
        const bool heading = LvStructure::isHeading(rows[i]);
        const int level = levelAt(placements, i);
        if (hidingLevel) {
            // Only a heading on the same or a higher level ends the hidden block; a position never
            // does, whatever level it is placed on. Below a folded level 1 heading, a level 2
            // heading is skipped and the next level 1 or 0 heading ends the block.
            if (!heading || level > *hidingLevel)
                continue;
            // The heading that ends the block runs on through the code below, so it is shown and
            // can itself start the next hidden block.
            hidingLevel.reset();
        }
        shown << i;
        // Reached for shown rows only. A folded heading inside a hidden block is passed over but
        // stays in the set, so it still hides its own rows once the outer heading opens.
        if (heading && collapsed.contains(rows[i].value(idKey).toString()))
            hidingLevel = level;
    }
    return shown;
}

int currentHeadingLevel(const ZarnRows& rows, const QList<LvPlacement>& placements, int selectedIndex)
{
    if (selectedIndex < 0 || selectedIndex >= int(rows.size()))
        return 0;
    if (LvStructure::isHeading(rows[selectedIndex]))
        return levelAt(placements, selectedIndex);
    // The level is derived from the number of headings above the position: two of them put the
    // innermost on level 1.
    const QList<int> chain = LvStructure::headingChain(rows, selectedIndex);
    return chain.isEmpty() ? 0 : int(chain.size()) - 1;
}

int draftBaseLevel(const ZarnRows& rows, const QList<LvPlacement>& placements, std::optional<int> reference,
                   bool firstIsHeading, const OzMask& mask)
{
    // Rows that start with a position need no heading level, and a missing or out-of-range
    // reference offers nothing to place them beside.
    if (!firstIsHeading || !reference || *reference < 0 || *reference >= int(rows.size()))
        return 0;
    if (LvStructure::isHeading(rows[*reference]))
        return levelAt(placements, *reference);
    const QList<int> chain = LvStructure::headingChain(rows, *reference);
    if (chain.isEmpty())
        return 0;
    // One level below the innermost heading, but not past the mask's last one: a heading on level
    // 2 under a mask of three levels gives min(3, 2) = 2. The outer max keeps the result at 0
    // should the mask have no levels.
    return std::max(0, std::min(levelAt(placements, chain.back()) + 1, mask.headingLevels() - 1));
}

double netTotal(const ZarnRows& rows)
{
    // Summed as decimals, because adding many doubles lets binary rounding errors build up. The
    // net gathered in figures() has to stay equal to this sum, so a change in what counts belongs
    // in both.
    ZarnDecimal sum;
    for (const ZarnRow& row : rows) {
        if (!LvStructure::isHeading(row))
            sum = sum + ZarnDecimal::fromDouble(lvTotalOf(row));
    }
    return sum.toDouble();
}

Figures figures(const ZarnRows& rows, const QList<LvPlacement>& placements)
{
    Figures figures;
    ZarnDecimal net;
    // The ids of the headings enclosing the current row, outermost first.
    QList<QString> open;
    const QString kindKey = QStringLiteral("position_kind");
    const QString totalKey = QStringLiteral("calculation_total");
    // The placements tell the headings without reading the rows again.
    const bool placed = placements.size() == rows.size();
    for (int i = 0; i < int(rows.size()); ++i) {
        const ZarnRow& row = rows[i];
        // Placements of another length cannot be matched to the rows by index, so the row itself
        // is asked then.
        if (placed ? placements[i].nodeType != u"position" : LvStructure::isHeading(row)) {
            ++figures.headings;
            const int level = levelAt(placements, i);
            // Closes the headings on this level and deeper, leaving only ancestors. After headings
            // on levels 0 and 1, another one on level 0 empties the list before it is added.
            while (open.size() > level)
                open.removeLast();
            const QString id = row.value(idKey).toString();
            open << id;
            // Entered right away, so a heading without positions still has a subtotal of 0.
            figures.subtotals.insert(id, 0.0);
            continue;
        }
        ++figures.positions;
        // As lvTotalOf, with the kind read once for the count too.
        const bool counts = LvPositionKind::of(row.value(kindKey)).counts();
        if (!counts)
            ++figures.excluded;
        // A kind outside the sums stays in the position count but adds 0 to the net and subtotals;
        // so does a counting position without a total.
        const double amount = counts ? row.optReal(totalKey).value_or(0.0) : 0.0;
        net = net + ZarnDecimal::fromDouble(amount);
        // Every enclosing heading receives the amount: a position of 100 under a level 0 and a
        // level 1 heading raises both subtotals by 100. With no heading open it reaches the net
        // alone.
        for (const QString& id : std::as_const(open))
            figures.subtotals[id] += amount;
    }
    figures.net = net.toDouble();
    return figures;
}

QString headerFigures(const ZarnRows& rows, const QString& profileCode)
{
    // Normalizes and reads all rows on each call; a caller that already holds the figures gets the
    // same text from headerFiguresOf.
    return headerFiguresOf(figures(rows, LvStructure::normalize(rows)), profileCode);
}

QString headerFiguresOf(const Figures& figures, const QString& profileCode)
{
    const LvNorm norm = LvNorm::of(profileCode);
    QString text =
        QStringLiteral("%1 Positionen · %2 netto").arg(figures.positions).arg(ZarnFormat::money(figures.net));
    if (norm.family() == LvNormFamily::neutral)
        text += QStringLiteral(" · noch ohne Normenkreis");
    else
        text += QStringLiteral(" · ") + norm.basisText();
    return text;
}

QStringList normChoices(const QString& profileCode, bool hasContent, const QStringList& offered)
{
    const LvNorm current = LvNorm::of(profileCode);
    QStringList codes;
    for (const LvNorm& norm : current.switchable(hasContent)) {
        // The order is that of switchable(). The current profile passes even when it is not
        // offered, so the selector can still show what the LV uses.
        if (norm == current || offered.contains(norm.code()))
            codes << norm.code();
    }
    return codes;
}

bool normFixed(const QString& profileCode, bool hasContent)
{
    // Content does not fix a neutral profile, so an LV begun without a norm can still be given one
    // later.
    return hasContent && LvNorm::of(profileCode).family() != LvNormFamily::neutral;
}

QString normTooltip(bool fixed)
{
    return fixed ? QStringLiteral("Der Normenkreis ist fest, sobald das LV Positionen hat – ÖNORM, DIN/VOB und SIA "
                                  "werden nicht vermischt. Für ein anderes Land ein neues LV anlegen.")
                 : QStringLiteral("Normenkreis des LV: bestimmt Gliederung, Nummern, Einheiten und Datenformat für "
                                  "die Bieter.");
}

QHash<QString, double> subtotals(const ZarnRows& rows)
{
    return figures(rows, LvStructure::normalize(rows)).subtotals;
}

QString qtyText(double quantity)
{
    // A small negative value rounds to zero, shown without its sign.
    const QString text = ZarnFormat::compact(quantity, 3);
    return text == u"-0" ? QStringLiteral("0") : text;
}

Totals totals(const ZarnRows& rows, const OzMask& mask, bool locked, double vatPercent)
{
    return totalsOf(figures(rows, LvStructure::normalize(rows)), mask, locked, vatPercent);
}

Totals totalsOf(const Figures& figures, const OzMask& mask, bool locked, double vatPercent)
{
    QStringList parts = {QStringLiteral("%1 Positionen").arg(figures.positions),
                         QStringLiteral("%1 Gliederungen").arg(figures.headings)};
    if (figures.excluded > 0)
        parts << QStringLiteral("%1 nicht in der Summe").arg(figures.excluded);
    parts << QStringLiteral("Maske ") + mask.display()
          << (locked ? QStringLiteral("Gesperrt (versendet)") : QStringLiteral("Entwurf"));
    Totals result;
    result.summary = parts.join(QStringLiteral(" · "));
    const ZarnDecimal net = ZarnDecimal::fromDouble(figures.net);
    // vatPercent is a percentage, not a fraction: a net of 200 at 20 gives 200 × 20 / 100 = 40 and
    // a gross of 240. Gross adds the decimals, not the doubles already converted.
    const ZarnDecimal vat = net * ZarnDecimal::fromDouble(vatPercent) / ZarnDecimal::fromInt(100);
    result.net = net.toDouble();
    result.vat = vat.toDouble();
    result.gross = (net + vat).toDouble();
    result.vatLabel = QStringLiteral("MwSt ") + ZarnFormat::percent(vatPercent, 1);
    result.netAmount = ZarnFormat::money(result.net);
    result.vatAmount = ZarnFormat::money(result.vat);
    result.grossAmount = ZarnFormat::money(result.gross);
    return result;
}

QStringList Totals::fields() const
{
    const QString gap = QStringLiteral("  ");
    return {QStringLiteral("Netto") + gap + netAmount, vatLabel + gap + vatAmount,
            QStringLiteral("Brutto") + gap + grossAmount};
}

QString inlineText(const ZarnRow& row, const QString& column)
{
    // The caller has to keep the returned string and hand it to inlineValue as openedText, where
    // it marks an untouched cell. An absent value opens as an empty text.
    const std::optional<double> value = row.optReal(column);
    if (!value)
        return {};
    return column == u"quantity" ? qtyText(*value) : ZarnFormat::number(*value, 2);
}

std::optional<std::optional<double>> inlineValue(const ZarnRow& row, const QString& column, const QString& text,
                                                 const QString& openedText, const QString& profileCode)
{
    // Compared before parsing, because the text may be rounded: a stored price of 12.345 opens
    // with two decimals, and storing that text again would lose the third.
    if (text == openedText)
        return std::nullopt;
    std::optional<double> value = ZarnFormat::parseNumber(text);
    const LvNorm norm = LvNorm::of(profileCode);
    // Rounded before the comparison below, so a typed quantity that rounds to the stored one
    // counts as no change.
    if (value && column == u"quantity" && norm.family() != LvNormFamily::neutral)
        value = norm.roundQty(*value);
    // Two absent values also compare equal, so clearing an already empty cell stores nothing.
    if (value == row.optReal(column))
        return std::nullopt;
    // An absent value is returned inside a filled outer optional. That is how clearing a cell
    // differs from the empty outer optional, which means there is nothing to store.
    return value;
}

int stepIndex(int current, int delta, int count)
{
    // Has to come before the clamp, whose upper bound count − 1 would otherwise lie below its
    // lower bound 0.
    if (count <= 0)
        return -1;
    if (current < 0)
        return 0;
    return std::clamp(current + delta, 0, count - 1);
}

WorkLayout workLayout(int width, int height, bool treeShown, bool panelOpen)
{
    constexpr int gap = 8;
    WorkLayout layout;
    int left = 0;
    // While hidden, the tree keeps its null rectangle and the grid starts at x = 0 without a gap.
    if (treeShown) {
        const int treeWidth = width >= 1500 ? 250 : 200;
        layout.tree = QRect(0, 0, treeWidth, height);
        left = treeWidth + gap;
    }
    const int right = std::max(0, width - left);
    // The detail editor takes its height first and the grid gets the rest. A height of 1000 gives
    // 450, cut to 320, and a grid of 1000 − 8 − 320 = 672; at a height of 150 the detail keeps 200
    // and the grid ends at 0, not below.
    const int detail = std::clamp(int(height * 0.45), 200, 320);
    const int grid = std::max(0, height - gap - detail);
    layout.grid = QRect(left, 0, right, grid);
    layout.detail = QRect(left, grid + gap, right, detail);
    if (panelOpen) {
        // The grid and detail keep their width beneath the panel. A width of 1200 gives 600, cut
        // to 480, so the panel starts at x = 720.
        const int panel = std::clamp(width / 2, 340, 480);
        layout.panel = QRect(width - panel, 0, panel, height);
    }
    return layout;
}

std::optional<int> scrollToRow(int visibleIndex, int offset, int viewport, int maxOffset)
{
    if (visibleIndex < 0)
        return std::nullopt;
    const int top = rowHeight * visibleIndex;
    // A row above the view is aligned with its top edge. The inner max keeps the clamp's bounds in
    // order should maxOffset be negative.
    if (top < offset)
        return std::clamp(top, 0, std::max(0, maxOffset));
    // A row cut off at the bottom moves up just far enough to show whole: row 10 ends at 352, so
    // with offset 0 and a viewport of 200 the new offset is 152.
    if (top + rowHeight > offset + viewport)
        return std::clamp(top + rowHeight - viewport, 0, std::max(0, maxOffset));
    return std::nullopt;
}

DetailFields detailFields(const std::optional<ZarnRow>& row)
{
    DetailFields fields;
    if (!row)
        return fields;
    fields.oz = row->text(QStringLiteral("position_no"));
    fields.shortText = row->text(QStringLiteral("short_text"));
    fields.longText = row->text(QStringLiteral("long_text"));
    fields.unit = row->text(QStringLiteral("unit"));
    const std::optional<double> quantity = row->optReal(QStringLiteral("quantity"));
    fields.quantity = quantity ? qtyText(*quantity) : QString();
    const std::optional<double> price = row->optReal(QStringLiteral("calculation_unit_price"));
    // The caller keeps this text as loadedEp, by which detailChange recognises an untouched price.
    fields.ep = price ? ZarnFormat::number(*price, 2) : QString();
    fields.kind = LvPositionKind::of(row->value(QStringLiteral("position_kind")));
    return fields;
}

DetailChange detailChange(const ZarnRow& row, const DetailFields& fields, const QString& loadedEp,
                          const QString& profileCode)
{
    DetailChange change;
    change.changes.insert(QStringLiteral("position_no"), fields.oz.trimmed());
    change.changes.insert(QStringLiteral("short_text"), fields.shortText.trimmed());
    change.changes.insert(QStringLiteral("long_text"), fields.longText.trimmed());
    // For a heading the map ends here, so it holds no entry for quantity, unit, price or kind.
    if (LvStructure::isHeading(row))
        return change;
    const LvNorm norm = LvNorm::of(profileCode);
    std::optional<double> quantity = ZarnFormat::parseNumber(fields.quantity);
    if (quantity && norm.family() != LvNormFamily::neutral)
        quantity = norm.roundQty(*quantity);
    // An absent number becomes an invalid QVariant under its key, so the map says "no value"
    // instead of leaving the field out.
    const auto orNull = [](std::optional<double> value) { return value ? QVariant(*value) : QVariant(); };
    change.changes.insert(QStringLiteral("quantity"), orNull(quantity));
    // Normalized before the check, so a spelling the norm can map to one of its units is not
    // refused.
    QString unit = norm.normalizeUnit(fields.unit.trimmed());
    if (norm.strictUnits() && norm.unitUnknown(unit)) {
        // The three-string arg fills all markers in one pass, so a typed unit that itself looks
        // like a marker is left as it is.
        change.unitMessage = QStringLiteral("Einheit „%1“ gibt es in %2 nicht – bitte aus der Liste wählen (%3).")
                                 .arg(unit, norm.label(), norm.units().join(QStringLiteral(", ")));
        // Only the unit falls back to the stored one; the other typed fields are still part of the
        // change.
        unit = row.text(QStringLiteral("unit"));
    }
    change.changes.insert(QStringLiteral("unit"), unit);
    // The field shows two decimals: while its text is the loaded one the stored price stays.
    const QString priceKey = QStringLiteral("calculation_unit_price");
    // An emptied field differs from a loaded price text and parses to no value, so it clears the
    // price.
    change.changes.insert(priceKey, fields.ep == loadedEp ? orNull(row.optReal(priceKey))
                                                          : orNull(ZarnFormat::parseNumber(fields.ep)));
    change.changes.insert(QStringLiteral("position_kind"), fields.kind.code());
    return change;
}

QString detailTitle(const ZarnRow& row, int level, const QString& profileCode)
{
    // Levels count from 0 inside and from 1 on screen: level 1 in the default naming reads
    // "Untertitel · Stufe 2".
    if (LvStructure::isHeading(row))
        return QStringLiteral("%1 · Stufe %2").arg(levelName(profileCode, level)).arg(level + 1);
    // Trimming drops the blank left behind when the position has no number.
    return (QStringLiteral("Position ") + row.text(QStringLiteral("position_no"))).trimmed();
}

QString detailTotal(const DetailFields& fields)
{
    // Works on the typed texts and not on the row, so the total can follow the input before
    // anything is saved.
    const double quantity = ZarnFormat::parseNumber(fields.quantity).value_or(0.0);
    const double price = ZarnFormat::parseNumber(fields.ep).value_or(0.0);
    const QString total = QStringLiteral("GP ") + ZarnFormat::money(quantity * price);
    return fields.kind.counts() ? total : total + QStringLiteral(" · zählt nicht in die Summe");
}

QString kindItem(LvPositionKind kind, LvNormFamily family)
{
    return kind.letter() + QStringLiteral(" · ") + kind.label(family);
}

QString kindExplanation(LvPositionKind kind)
{
    // The sentences about the sum have to agree with LvPositionKind::counts(), which decides what
    // the totals include. A value without a case here gets an empty text.
    switch (kind.value()) {
    case LvPositionKind::normal:
        return QStringLiteral("Wird ausgeführt und zählt in die Summe.");
    case LvPositionKind::eventual:
        return QStringLiteral("Wird nur bei Bedarf ausgeführt. Mit Preis angeboten, zählt nicht in die Summe.");
    case LvPositionKind::alternative:
        return QStringLiteral(
            "Wird statt einer anderen Position ausgeführt. Mit Preis angeboten, zählt nicht in die Summe.");
    case LvPositionKind::lump:
        return QStringLiteral("Fester Preis für die ganze Leistung, Menge meist 1.");
    case LvPositionKind::daywork:
        return QStringLiteral("Abrechnung nach Aufwand (Stunden, Material).");
    }
    return {};
}

QList<std::pair<QString, QString>> keyboardHelp()
{
    // These are texts only and bind no keys, so a changed shortcut has to be carried over here by
    // hand.
    return {
        {QStringLiteral("↑ ↓"), QStringLiteral("Zeile wählen")},
        {QStringLiteral("← →"), QStringLiteral("Gliederung zu-/aufklappen")},
        {QStringLiteral("Enter / F2"), QStringLiteral("Kurztext bearbeiten")},
        {QStringLiteral("Einfg"), QStringLiteral("neue Position unter der Markierung")},
        {QStringLiteral("Strg+Einfg"), QStringLiteral("Gliederung beginnt an der Markierung")},
        {QStringLiteral("Tab / Umschalt+Tab"), QStringLiteral("Gliederung ein-/ausrücken")},
        {QStringLiteral("Strg+↑ / Strg+↓"), QStringLiteral("mit Inhalt verschieben")},
        {QStringLiteral("Strg+C / Strg+V"), QStringLiteral("kopieren / einfügen (auch aus Excel)")},
        {QStringLiteral("Entf"), QStringLiteral("löschen")},
        {QStringLiteral("Strg+Enter"), QStringLiteral("Bearbeitung übernehmen")},
    };
}

QString quantityLabel(int lineCount)
{
    // A line count above 0 marks the quantity as calculated from measurement lines. The chip, info
    // line and button below use the same limit, so all four switch together.
    return lineCount > 0 ? QStringLiteral("Menge (ermittelt)") : QStringLiteral("Menge");
}

QString quantityChip(int lineCount)
{
    return lineCount > 0 ? QStringLiteral("Mengenermittlung (%1)").arg(lineCount) : QStringLiteral("Mengenermittlung");
}

QString quantityTabInfo(int lineCount)
{
    return lineCount > 0 ? QStringLiteral("%1 Zeilen, Summe ist die LV-Menge.").arg(lineCount)
                         : QStringLiteral("Noch keine Mengenermittlung. Die Menge ist von Hand eingegeben.");
}

QString quantityTabButton(int lineCount, bool locked)
{
    if (lineCount <= 0)
        return QStringLiteral("Mengenermittlung anlegen");
    return locked ? QStringLiteral("Ansehen") : QStringLiteral("Bearbeiten");
}

QString costLink(const QString& zarnId)
{
    // Trimmed for the test only; an id that is present is shown as passed in.
    return zarnId.trimmed().isEmpty() ? QStringLiteral("Keiner Kostenposition zugeordnet")
                                      : QStringLiteral("ZARNOVA-ID ") + zarnId;
}

QString quantityWithUnit(std::optional<double> quantity, const QString& unit)
{
    // Trimming removes the separating blank when the unit is empty.
    return quantity ? (qtyText(*quantity) + QLatin1Char(' ') + unit).trimmed() : QString();
}

} // namespace LvEditorRules
