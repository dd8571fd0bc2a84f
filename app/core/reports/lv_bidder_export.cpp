/*
 * Prepares a tender for its bidders and turns it into an Excel, GAEB, ÖNORM or CRBX file. The
 * functions share no state: the caller collects issues with the check for its format, shows them
 * through a prompt, and hands rows, header data and stem to build, whose name and bytes go on to
 * write. The prompts only describe dialogs, and build never looks at the issues, so acting on the
 * answer is up to the caller.
 */
#include "core/reports/lv_bidder_export.h"

#include "core/ava/gaeb_export.h"
#include "core/ava/lv_excel.h"
#include "core/ava/lv_norm.h"
#include "core/ava/onorm_export.h"
#include "core/ava/sia451_writer.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_path.h"

#include <algorithm>

namespace {

constexpr int checkRows = 12;
constexpr int crbxRows = 10;

// Empty when everything fits: 15 entries with 12 shown give "… und 3 weitere", exactly 12 give no
// line.
QString moreLine(qsizetype count, int shown)
{
    return count > shown ? QStringLiteral("… und %1 weitere").arg(count - shown) : QString();
}

} // namespace

QString LvBidderExport::fileStem(const ZarnRow& tender, const ZarnDateTime& now)
{
    const QVariant code = tender.value(QStringLiteral("tender_code"));
    const QString codeText = code.isNull() ? QStringLiteral("LV") : code.toString();
    return ReportFiles::safe(codeText + QStringLiteral("_") + tender.text(QStringLiteral("title")) +
                             QStringLiteral("_") + ReportFiles::dateStamp(now));
}

LvExportMeta LvBidderExport::meta(const Source& source, const QString& moneySymbol, const ZarnDateTime& now)
{
    LvExportMeta meta;
    meta.projectNumber = source.projectNumber;
    meta.projectName = source.projectName;
    meta.tenderCode = source.tender.text(QStringLiteral("tender_code"));
    meta.tenderTitle = source.tender.text(QStringLiteral("title"));
    meta.currency = LvExportMeta::currencyOf(moneySymbol);
    meta.client = QString();
    meta.date = now;
    meta.normRules = LvNorm::of(source.tender.value(QStringLiteral("standard_profile"))).basisText();
    return meta;
}

QList<LvExportIssue> LvBidderExport::standardIssues(const ZarnRows& rows, const OzMask& mask,
                                                    const QString& profileCode)
{
    // The order matters further on, because checkPrompt lists the first 12 issues as they come and
    // does not sort them.
    QList<LvExportIssue> issues = GaebExport::check(rows, mask);
    issues << LvNorm::of(profileCode).problems(rows);
    return issues;
}

QList<LvExportIssue> LvBidderExport::onormIssues(const ZarnRows& rows, const QString& profileCode, const QString& title)
{
    QList<LvExportIssue> issues;
    // The profile's mere hints are dropped here, while the issues of OnormExport below pass
    // unfiltered, hints included.
    for (const LvExportIssue& issue : LvNorm::of(profileCode).problems(rows))
        if (issue.blocking)
            issues << issue;
    issues << OnormExport::check(rows, title);
    return issues;
}

bool LvBidderExport::anyBlocking(const QList<LvExportIssue>& issues)
{
    // An empty list counts as not blocking.
    return std::any_of(issues.cbegin(), issues.cend(), [](const LvExportIssue& issue) { return issue.blocking; });
}

LvExportPrompt LvBidderExport::checkPrompt(const QList<LvExportIssue>& issues)
{
    const bool blocking = anyBlocking(issues);
    // Offered only if renumbering clears every blocking issue; hints do not matter. Two fixable
    // blocking issues and a hint qualify, one unfixable blocking issue rules it out. The test of
    // blocking comes first because all_of is also true for a list of hints alone.
    const bool renumbering = blocking && std::all_of(issues.cbegin(), issues.cend(), [](const LvExportIssue& issue) {
                                 return !issue.blocking || issue.fixedByRenumbering;
                             });
    LvExportPrompt prompt;
    prompt.title =
        blocking ? QStringLiteral("LV noch nicht versandbereit") : QStringLiteral("Hinweise vor dem Versand");
    // Title and buttons depend on the whole list, so a blocking issue in 13th place still counts
    // although it is only part of the closing line.
    for (qsizetype i = 0; i < std::min<qsizetype>(issues.size(), checkRows); ++i)
        prompt.lines.append(
            {issues[i].message, issues[i].blocking ? LvExportPrompt::Icon::error : LvExportPrompt::Icon::info});
    prompt.more = moreLine(issues.size(), checkRows);
    prompt.buttons.append({QStringLiteral("Abbrechen"), QString(), cancel});
    if (renumbering)
        prompt.buttons.append(
            {QStringLiteral("Neu nummerieren und weiter"), QStringLiteral("lv.check.renumber"), renumber});
    // Excludes the renumber button above, which needs a blocking issue. With an unfixable one,
    // cancelling is the only answer left.
    if (!blocking)
        prompt.buttons.append({QStringLiteral("Trotzdem ausgeben"), QStringLiteral("lv.check.go"), go});
    return prompt;
}

LvExportPrompt LvBidderExport::crbxPrompt(const QStringList& problems)
{
    LvExportPrompt prompt;
    prompt.title = QStringLiteral("CRBX noch nicht möglich");
    prompt.text = QStringLiteral("CRBX / SIA 451 braucht NPK-Kapitel als Titel und NPK-Nummern für die Positionen "
                                 "(OZ-Maske „NPK / SIA 451“).");
    // Keeps the dialog from having no rows when the caller passes no problems.
    if (problems.isEmpty())
        prompt.lines.append({QStringLiteral("• Keine Kapitel gefunden.")});
    for (qsizetype i = 0; i < std::min<qsizetype>(problems.size(), crbxRows); ++i)
        prompt.lines.append({QStringLiteral("• ") + problems[i]});
    prompt.more = moreLine(problems.size(), crbxRows);
    prompt.buttons.append({QStringLiteral("OK"), QString(), cancel});
    return prompt;
}

LvExportPrompt LvBidderExport::sentPrompt()
{
    LvExportPrompt prompt;
    prompt.title = QStringLiteral("LV als versendet markieren?");
    prompt.text = QStringLiteral("Status „In Ausschreibung“: Gliederung, OZ, Mengen und Texte werden gesperrt, damit "
                                 "die Angebote der Bieter dazu passen.");
    prompt.width = 0;
    // The answers here are plain 0 and 1, not the Answer enum, in which 1 means renumber.
    prompt.buttons.append({QStringLiteral("Noch nicht"), QString(), 0});
    prompt.buttons.append({QStringLiteral("Als versendet markieren"), QStringLiteral("lv.markSent"), 1});
    return prompt;
}

// Works in memory only. The mask matters just to GAEB, the chapters and VAT rate just to CRBX,
// which takes its content from the chapters and ignores the rows.
LvBidderExport::File LvBidderExport::build(Format format, const ZarnRows& rows, const OzMask& mask,
                                           const LvExportMeta& meta, const QString& stem, const QString& company,
                                           double vatPercent, const QList<Sia451Chapter>& chapters)
{
    File file;
    switch (format) {
    case Format::excel:
        file.name = stem + QStringLiteral("_Bieter.xlsx");
        file.bytes = LvExcel::forBidders(rows, meta);
        file.message = QStringLiteral("Excel gespeichert: ");
        break;
    case Format::gaeb:
        file.name = stem + QStringLiteral(".X83");
        file.bytes = GaebExport::build(rows, mask, meta).toUtf8();
        file.message = QStringLiteral("GAEB X83 gespeichert: ");
        break;
    case Format::onorm:
        file.name = stem + QStringLiteral(".onlv");
        // The writer receives the file name too, so file.name has to be set before this call.
        file.bytes = OnormExport::build(rows, meta, file.name, company).toUtf8();
        file.message = QStringLiteral("ÖNORM-LV gespeichert: ");
        break;
    case Format::crbx:
        file.name = stem + QStringLiteral(".crbx");
        file.bytes = Sia451Writer::crbx(Sia451Writer::build(chapters, meta.tenderCode, meta.tenderTitle,
                                                            meta.projectName, meta.projectNumber, company, vatPercent));
        file.message = QStringLiteral("CRBX gespeichert: ");
        break;
    }
    return file;
}

QString LvBidderExport::write(const QString& projectNumber, const QString& projectId, const QString& name,
                              const QByteArray& bytes)
{
    // Only the name is made safe, not the joined path, whose separators must survive. The stored
    // name can therefore differ from the one passed in, so use the returned path.
    const QString path =
        ZarnPath::join(ReportFiles::projectDirectory(projectNumber, projectId), ReportFiles::safe(name));
    ReportFiles::writeBytes(path, bytes);
    return path;
}
