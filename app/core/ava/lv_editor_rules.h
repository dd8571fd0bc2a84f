#pragma once

#include "core/ava/lv_position_kind.h"
#include "core/ava/lv_structure.h"
#include "core/data/zarn_row.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <utility>

class OzMask;

// What the LV editor decides and says about one tender's rows without a screen: level names,
// refusals, questions, what a copy gives, which rows show and where new rows go. Levels are the
// placement levels of `LvStructure::normalize`.
namespace LvEditorRules {

// The index of the row with that id; −1 for none or an id that is not among the rows.
int indexOfId(const ZarnRows& rows, const std::optional<QString>& id);

// The name of a heading level under the profile (level clamped to 0 … 3).
QString levelName(const QString& profileCode, int level);
// The short text of a new heading on that level: "Neuer Titel", "Neue Leistungsgruppe", "Neues Kapitel" …
QString newLabel(const QString& profileCode, int level);
QString newPositionLabel();

QString lockMessage();
QString nothingToUndo();
QString undone();
// Tab on a position: shifting is for headings.
QString shiftPositionMessage(const QString& profileCode);
QString shiftRefused(int delta, const OzMask& mask);
QString npkMessage();
QString depthMessage(int depth, const OzMask& mask);
QString alreadyNumbered(const OzMask& mask);
QString renumbered(int count);
QString inserted(int count);
QString copied(int count);

// A question before a change: its title, text, the confirming button's label and key.
struct Question {
    QString title;
    QString text;
    QString confirmLabel;
    QString confirmName;
    // The text's width in pixels; 0 leaves it to the message box.
    int width = 0;
};
// `blockSize` counts the row itself.
Question deleteQuestion(const ZarnRow& row, int level, int blockSize, const QString& profileCode);
Question renumberQuestion(int changed, int total, const OzMask& mask);
Question unlockQuestion();

// The drafts and the clipboard text of the rows first … end − 1 (a block).
QList<LvDraft> draftsOf(const ZarnRows& rows, const QList<LvPlacement>& placements, int first, int end);
QString clipboardText(const ZarnRows& rows, const QList<LvPlacement>& placements, int first, int end);

// Indices of the rows shown while the headings of `collapsed` (ids) hide their blocks.
QList<int> visibleIndices(const ZarnRows& rows, const QList<LvPlacement>& placements, const QSet<QString>& collapsed);
// 0 without a selection; a heading's own level; for a position that of its innermost heading.
int currentHeadingLevel(const ZarnRows& rows, const QList<LvPlacement>& placements, int selectedIndex);
// The level prepared rows come in on when the caller leaves it open:
// 0, or beside a selected heading, or one below a selected position's innermost heading.
int draftBaseLevel(const ZarnRows& rows, const QList<LvPlacement>& placements, std::optional<int> reference,
                   bool firstIsHeading, const OzMask& mask);

// What the header, the totals bar and the heading rows show of the whole LV, from one pass over
// its rows: the counts, the net total (`netTotal`) and the heading subtotals (`subtotals`).
struct Figures {
    int positions = 0;
    int headings = 0;
    // Positions whose kind does not count in the sum.
    int excluded = 0;
    double net = 0.0;
    QHash<QString, double> subtotals;
};
// `placements` are the rows' (`LvStructure::normalize`).
Figures figures(const ZarnRows& rows, const QList<LvPlacement>& placements);

// The header's figures: "<n> Positionen · <net> netto", then " · noch ohne Normenkreis" or " · "
// and the profile's basis text. Net: the rows' `lvTotalOf`, summed as decimals.
QString headerFigures(const ZarnRows& rows, const QString& profileCode);
QString headerFiguresOf(const Figures& figures, const QString& profileCode);
double netTotal(const ZarnRows& rows);
// The codes the norm selector offers: the switchable profiles the caller offers, the LV's own always.
QStringList normChoices(const QString& profileCode, bool hasContent, const QStringList& offered);
// The profile is fixed once the LV has positions, unless it is the neutral one.
bool normFixed(const QString& profileCode, bool hasContent);
QString normTooltip(bool fixed);

// Heading id -> the sum of the counting positions of its block (sub-headings' included); positions
// before the first heading belong to none.
QHash<QString, double> subtotals(const ZarnRows& rows);
// A quantity with up to three decimals: 12,5; 1.000; 0.
QString qtyText(double quantity);

// The totals bar: the counts on the left, net, VAT and gross on the right.
struct Totals {
    QString summary;
    double net = 0.0;
    double vat = 0.0;
    double gross = 0.0;
    // Each field as label and amount; shown with two blanks between ("Netto  50,00 €").
    QString vatLabel;
    QString netAmount;
    QString vatAmount;
    QString grossAmount;
    QStringList fields() const;
};
Totals totals(const ZarnRows& rows, const OzMask& mask, bool locked, double vatPercent);
Totals totalsOf(const Figures& figures, const OzMask& mask, bool locked, double vatPercent);

// The text an inline cell ("quantity" or "calculation_unit_price") opens with.
QString inlineText(const ZarnRow& row, const QString& column);
// What committing the inline text stores: nothing when the text is the one the cell opened with
// (the cell shows a rounded price) or the value equals the stored one; else the parsed value
// (none for an empty or non-numeric text), a quantity rounded by the profile unless neutral.
std::optional<std::optional<double>> inlineValue(const ZarnRow& row, const QString& column, const QString& text,
                                                 const QString& openedText, const QString& profileCode);
// The visible index ↓ (+1) or ↑ (−1) goes to from `current` (−1: none selected): the first
// visible row without a selection, clamped at the ends; −1 for an empty list.
int stepIndex(int current, int delta, int count);

// Where the work area's parts go: the heading tree on the left (250 wide from a width of 1500,
// else 200, then a gap of 8) while shown, the grid over the detail editor (45 % of the height kept
// within 200 … 320, a gap of 8 between) on the right, and the library panel while open over the
// right edge (half the width kept within 340 … 480).
struct WorkLayout {
    QRect tree;
    QRect grid;
    QRect detail;
    QRect panel;
};
WorkLayout workLayout(int width, int height, bool treeShown, bool panelOpen);

// The grid's new scroll offset that brings the row at `visibleIndex` (32 high) into the
// viewport of `viewport` height at `offset`, clamped to 0 … maxOffset; nothing when it is in view.
std::optional<int> scrollToRow(int visibleIndex, int offset, int viewport, int maxOffset);
inline constexpr int rowHeight = 32;

// ---- the position detail editor below the grid

// The detail editor's fields as text, as loaded from a row or as typed, and the chosen kind.
struct DetailFields {
    QString oz;
    QString shortText;
    QString longText;
    QString quantity;
    QString unit;
    QString ep;
    LvPositionKind kind;
    bool operator==(const DetailFields&) const = default;
};
// The fields of the row (all empty for none): the quantity by `qtyText`, the EP with two decimals.
DetailFields detailFields(const std::optional<ZarnRow>& row);
// What saving the fields writes on the row: a heading its number, text and long text (trimmed);
// a position also the quantity (rounded by the profile unless neutral, none when unreadable), the
// unit in the profile's vocabulary, the EP and the kind. The EP keeps the stored price while its
// text is `loadedEp` (the field shows two decimals). A unit the strict profile does not know keeps
// the stored one, and `unitMessage` says so.
struct DetailChange {
    QVariantMap changes;
    QString unitMessage;
};
DetailChange detailChange(const ZarnRow& row, const DetailFields& fields, const QString& loadedEp,
                          const QString& profileCode);
// The header's title: "<Stufe> · Stufe <n>" for a heading, "Position <OZ>" for a position.
QString detailTitle(const ZarnRow& row, int level, const QString& profileCode);
// "GP <money>" of the typed quantity and EP (unreadable counts 0), with " · zählt nicht in die
// Summe" for a kind outside the sums.
QString detailTotal(const DetailFields& fields);
// "N · Normalposition", "E · Bedarfsposition" …
QString kindItem(LvPositionKind kind, LvNormFamily family);
QString kindExplanation(LvPositionKind kind);
// The ten rows of the keyboard help card: key and meaning.
QList<std::pair<QString, QString>> keyboardHelp();
// The quantity field's label, the tab chip and the quantity tab's info line and button.
QString quantityLabel(int lineCount);
QString quantityChip(int lineCount);
QString quantityTabInfo(int lineCount);
QString quantityTabButton(int lineCount, bool locked);
// The cost-position line: "ZARNOVA-ID <id>" or "Keiner Kostenposition zugeordnet".
QString costLink(const QString& zarnId);
// A quantity by `qtyText`, a blank and the unit, trimmed; empty without a quantity.
QString quantityWithUnit(std::optional<double> quantity, const QString& unit);

} // namespace LvEditorRules
