#pragma once

#include "core/ava/ava_import_service.h"
#include "core/ava/lv_norm.h"
#include "core/data/zarn_row.h"
#include "core/format/zarn_json.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the confirmation of an LV file import shows, line by line.
struct AvaLvImportSummary {
    // "<Formatname> einlesen"
    QString title;
    // "Datei: <Name>", in bold.
    QString fileLine;
    // "<n> Positionen · <m> Gliederungszeilen erkannt."
    QString countsLine;
    // "Normenkreis: <Profil>", with " – das LV wird ersetzt" into an LV.
    QString normLine;
    // Into an LV: the warning that its rows are replaced, in bold; else empty.
    QString replaceWarning;
    // "Prüfung: OK", "Prüfung: Warnungen" or "Prüfung: Fehler", in bold.
    QString checkLine;
    // The first findings at most, each "⚠", "✕" or "ℹ", a blank and its message.
    QStringList diagnostics;
    // The reader's note in small type; empty without one.
    QString note;
    int positions = 0;
    int headings = 0;
};

// The rules of reading an LV exchange file into a project's LV list: the file dialog's
// extensions, the norm check against an LV the file goes into, the confirmation's lines, the new
// LV's title and description and the archive's findings. No database, no widgets.
namespace AvaLvImport {

inline constexpr int shownDiagnostics = 6;

// The extensions of the file dialog, in their order.
const QStringList& fileExtensions();
// The norm profile of the import: the file's profile, a SIA file following the project's country.
LvNorm importNorm(const AvaImportResult& result, const std::optional<QString>& projectCountry);

int positionCount(const AvaImportResult& result);
AvaLvImportSummary summary(const QString& fileName, const AvaImportResult& result, const LvNorm& norm, bool intoTender);

// The text of "Anderer Normenkreis" when the file may not go into the LV: the LV has positions and
// a norm family that is not neutral and differs from the import's; none when it may.
std::optional<QString> normConflict(const AvaImportResult& result, const LvNorm& norm, const LvNorm& target,
                                    const ZarnRows& targetNodes);
// Why a file does not go into an LV that has offers: replacing its rows would delete their prices.
QString offersRefusal();

// The new LV's title before its code is split off: the file's title, or the file name when the
// file has none.
QString newTenderTitle(const AvaImportResult& result, const QString& fileName);
// "Import <Formatname> · <Datei>", and the reader's extra text on a second line.
QString newTenderDescription(const AvaImportResult& result, const QString& fileName);
// Every finding as {"severity", "code", "message"}.
ordered_json diagnosticsJson(const AvaImportResult& result);
// "<Formatname>: <n> Positionen erfolgreich eingelesen."
QString storedSnack(const AvaImportResult& result);

} // namespace AvaLvImport
