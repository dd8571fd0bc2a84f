#pragma once

#include "core/ava/lv_structure.h"
#include "core/data/zarn_row.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What the LV editor's library panel decides without a screen: which libraries an LV is offered,
// which rows of a library show, the ticks by block, the take button, what a drag carries, and
// the panel's texts. Places are indices into the library's rows in stored order; levels come from
// the rows' placements (`LvStructure::normalize`), blocks from the stored heading levels.
namespace LvLibraryRules {

// A search collects rows until it holds more than this many.
inline constexpr int searchLimit = 3000;

// A library is offered to a neutral LV, and to any LV when its own profile (an unknown code
// counting as neutral) is neutral or of the LV's family.
bool offered(const QString& lvProfile, const QString& libraryProfile);
ZarnRows offeredLibraries(const ZarnRows& libraries, const QString& lvProfile);
// The drop-down entry: title, " · ", position count, " Pos.".
QString libraryLabel(const ZarnRow& library);
// The process-wide last library when it is offered, else the first offered; empty without one.
QString pickLibrary(const ZarnRows& offered, const QString& last);

// The places shown: with a search text (trimmed, lower case) every hit and its enclosing
// headings in row order, stopping once more than `searchLimit` rows are collected; without one
// the rows that no collapsed heading hides (a heading is collapsed unless it is in `expanded`).
// `texts` are the rows' `searchText`s (made once per library); a row past their end is made on the way.
QList<int> visible(const ZarnRows& rows, const QList<LvPlacement>& placements, const QSet<QString>& expanded,
                   const QString& search, const QStringList& texts = {});
// What a search looks in: number, short text and long text, joined by blanks, in lower case.
QString searchText(const ZarnRow& row);
QStringList searchTexts(const ZarnRows& rows);

enum class Check { off, on, mixed };
// A position's tick; a heading's state over its block, the heading itself included.
Check checkState(const ZarnRows& rows, int index, const QSet<QString>& ticked);
// Ticks the row's block, or unticks it when every row of it is ticked already.
QSet<QString> toggleCheck(const ZarnRows& rows, int index, QSet<QString> ticked);
// "<n> übernehmen" with the ticked positions, "Übernehmen" without one.
QString takeLabel(const ZarnRows& rows, const QSet<QString>& ticked);

// What dragging the row at `index` carries: every ticked row when it is ticked and more are, with
// the label "<n> Zeilen"; else its block with its number and short text.
struct DragRows {
    QSet<QString> ids;
    QString label;
};
DragRows dragRows(const ZarnRows& rows, int index, const QSet<QString>& ticked);

// The library row ids the LV already holds: its rows' `source_library_node_id`.
QSet<QString> heldIds(const ZarnRows& lvRows);

QString emptyText();
QString structureHint(bool withStructure);
QString taken(int count);
// After a neutral LV took the profile of its source.
QString adopted(const QString& profileCode);
// Whether a neutral LV takes over the library's profile: only a neutral LV, only from a library
// of another family.
bool adopts(const QString& lvProfile, const QString& libraryProfile);

} // namespace LvLibraryRules
