/*
 * Turns a finished import result into the decisions and German texts needed around storing it. The
 * norm has to be determined first, because both the conflict check and the confirmation take it as
 * an argument. The position count feeds the confirmation as well as the closing message, so the
 * two agree for the same result. Arguments are only read, and nothing is kept between calls except
 * the constant extension list.
 */
#include "core/ava/ava_lv_import.h"

#include <algorithm>

namespace AvaLvImport {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Entries are lower case and have no leading dot.
const QStringList& fileExtensions()
{
    static const QStringList list = {QStringLiteral("onlv"), QStringLiteral("onlb"), QStringLiteral("onpr"),
                                     QStringLiteral("onre"), QStringLiteral("xml"),  QStringLiteral("x80"),
                                     QStringLiteral("x81"),  QStringLiteral("x82"),  QStringLiteral("x83"),
                                     QStringLiteral("x84"),  QStringLiteral("x85"),  QStringLiteral("x86"),
                                     QStringLiteral("x87"),  QStringLiteral("crbx"), QStringLiteral("crb"),
                                     QStringLiteral("01s"),  QStringLiteral("02s"),  QStringLiteral("03s"),
                                     QStringLiteral("01a"),  QStringLiteral("e1s"),  QStringLiteral("dta")};
    return list;
}

// A project without a country passes an invalid QVariant, which differs from a country that is set
// but empty.
LvNorm importNorm(const AvaImportResult& result, const std::optional<QString>& projectCountry)
{
    return LvNorm::forImport(result.standardProfileCode, projectCountry ? QVariant(*projectCountry) : QVariant());
}

int positionCount(const AvaImportResult& result)
{
    return int(std::count_if(result.nodes.begin(), result.nodes.end(),
                             [](const AvaImportNode& node) { return node.node_type == u"position"; }));
}

AvaLvImportSummary summary(const QString& fileName, const AvaImportResult& result, const LvNorm& norm, bool intoTender)
{
    AvaLvImportSummary out;
    out.positions = positionCount(result);
    // Whatever is not a position counts as a heading, so titles and subtitles are taken together:
    // eight nodes with five positions give three headings.
    out.headings = int(result.nodes.size()) - out.positions;
    out.title = result.formatLabel + QStringLiteral(" einlesen");
    out.fileLine = QStringLiteral("Datei: ") + fileName;
    out.countsLine =
        QStringLiteral("%1 Positionen · %2 Gliederungszeilen erkannt.").arg(out.positions).arg(out.headings);
    out.normLine = QStringLiteral("Normenkreis: ") + norm.label();
    if (intoTender) {
        out.normLine += QStringLiteral(" – das LV wird ersetzt");
        out.replaceWarning = QStringLiteral("Achtung: Die vorhandenen Zeilen dieses LV werden durch den Dateiinhalt "
                                            "ersetzt.");
    }
    // The status comes from all findings, not just those listed below. With nine findings of which
    // only the eighth is an error, this line says "Prüfung: Fehler" although that error is not
    // among the six shown.
    const QString status = result.validationStatus();
    out.checkLine = status == u"ok"        ? QStringLiteral("Prüfung: OK")
                    : status == u"warning" ? QStringLiteral("Prüfung: Warnungen")
                                           : QStringLiteral("Prüfung: Fehler");
    // Findings keep their order and are not sorted by severity; the loop stops once the limit is
    // reached. A severity other than "warning" or "error" gets the information sign.
    for (const AvaImportDiagnostic& finding : result.diagnostics) {
        if (out.diagnostics.size() >= shownDiagnostics)
            break;
        const QString symbol = finding.severity == u"warning" ? QStringLiteral("⚠")
                               : finding.severity == u"error" ? QStringLiteral("✕")
                                                              : QStringLiteral("ℹ");
        out.diagnostics << symbol + QLatin1Char(' ') + finding.message;
    }
    out.note = result.note.value_or(QString());
    return out;
}

std::optional<QString> normConflict(const AvaImportResult& result, const LvNorm& norm, const LvNorm& target,
                                    const ZarnRows& targetNodes)
{
    const bool positions = std::any_of(targetNodes.begin(), targetNodes.end(), [](const ZarnRow& node) {
        return node.text(QStringLiteral("node_type")) == u"position";
    });
    // No value means the file may go in. A target with headings only accepts any norm, and so does
    // a neutral one. The reverse does not hold: a neutral import into a target with positions and
    // another family is a conflict.
    if (!positions || target.family() == LvNormFamily::neutral || target.family() == norm.family())
        return std::nullopt;
    return QStringLiteral("Die Datei ist ") + result.formatLabel + QStringLiteral(" (") + norm.label() +
           QStringLiteral("), dieses LV gehört zu ") + target.label() +
           QStringLiteral(".\n\nNormenkreise werden nicht vermischt. Lies die Datei als neues LV ein (AVA → "
                          "Leistungsverzeichnisse → Einlesen).");
}

QString offersRefusal()
{
    return QStringLiteral("Für dieses LV sind bereits Angebote erfasst. Lies die Datei als neues LV ein (AVA → "
                          "Leistungsverzeichnisse → Einlesen).");
}

QString newTenderTitle(const AvaImportResult& result, const QString& fileName)
{
    // Trimming first makes a title of blanks count as missing, so the file name takes its place. A
    // title that is used loses its outer white space.
    const QString title = result.title.trimmed();
    return title.isEmpty() ? fileName : title;
}

QString newTenderDescription(const AvaImportResult& result, const QString& fileName)
{
    QString description = QStringLiteral("Import ") + result.formatLabel + QStringLiteral(" · ") + fileName;
    if (!result.details.isEmpty())
        description += QLatin1Char('\n') + result.details;
    return description;
}

ordered_json diagnosticsJson(const AvaImportResult& result)
{
    // Starting from an explicit array makes a result without findings come out as [] and not as
    // null.
    ordered_json list = ordered_json::array();
    for (const AvaImportDiagnostic& finding : result.diagnostics)
        list.push_back({{"severity", ZarnJson::str(finding.severity)},
                        {"code", ZarnJson::str(finding.code)},
                        {"message", ZarnJson::str(finding.message)}});
    return list;
}

QString storedSnack(const AvaImportResult& result)
{
    // The call to arg applies to the literal alone, before the label is put in front, so a percent
    // sign in the label is not taken for a placeholder.
    return result.formatLabel + QStringLiteral(": %1 Positionen erfolgreich eingelesen.").arg(positionCount(result));
}

} // namespace AvaLvImport
