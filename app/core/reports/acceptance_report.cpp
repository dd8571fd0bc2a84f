/*
 * Turns one acceptance with its linked defects into a German PDF. Control runs in two stages:
 * loadEntries reads the linked issues and puts them in order, then build stacks title, facts,
 * result box, deadlines, reservations and signatures as blocks and renders them to bytes. The
 * entry list ties the stages together, since its length decides the wording of the result
 * sentence, whether defect tables appear and whether an appendix follows, so it must come from the
 * same acceptance. Words such as the title follow the contract basis stored with the acceptance.
 */
#include "core/reports/acceptance_report.h"

#include "core/format/zarn_format.h"
#include "core/reports/report_pdf_kit.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

// Blocks take the kit's own green, so two reports built at once keep their colours.
QColor resultColorWith(AcceptanceResult result, const QColor& green)
{
    // There is no default branch, so a compiler that checks enum coverage can point out a newly
    // added result. A value outside the three cases leaves the switch and gets amber.
    switch (result) {
    case AcceptanceResult::accepted:
        return green;
    case AcceptanceResult::acceptedWithDefects:
        return ReportColours::amber;
    case AcceptanceResult::refused:
        return ReportColours::red;
    }
    return ReportColours::amber;
}

// The test and the output both use the trimmed text: "  " becomes "–" and " Dach " becomes "Dach".
QString orDash(const QString& text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("–") : text.trimmed();
}

// Blank parts are dropped before joining, so no separator is left dangling: {"", "B"} with ", "
// gives "B", not ", B".
QString joinPresent(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty())
            kept.append(part.trimmed());
    }
    return kept.join(separator);
}

// The flag changes the meaning of the same list. With "Pläne" it reads "Unterlagen übergeben:
// Pläne" when handed over and "Unterlagen noch nicht übergeben (ausstehend: Pläne)" otherwise; a
// blank list leaves just the bare phrase.
QString documentsText(const AcceptanceData& data)
{
    const QString documents = data.documents.trimmed();
    if (data.documentsHanded)
        return QStringLiteral("Unterlagen übergeben") +
               (documents.isEmpty() ? QString() : QStringLiteral(": ") + documents);
    return QStringLiteral("Unterlagen noch nicht übergeben") +
           (documents.isEmpty() ? QString() : QStringLiteral(" (ausstehend: ") + documents + QLatin1Char(')'));
}

} // namespace

QList<DefectReportEntry> AcceptanceReport::loadEntries(ProjectIssueRepository& issues,
                                                       const AcceptanceProtocol& acceptance,
                                                       const DefectReportLoader::RenderExcerpt& renderExcerpt)
{
    // Leaving here also means the loader is never given an empty id set as its filter.
    if (acceptance.issueIds.isEmpty())
        return {};
    DefectReportOptions options;
    // The link alone should decide what belongs to the protocol, so a linked issue is not left out
    // for being a task or already done.
    options.includeTasks = true;
    options.includeDone = true;
    // The set loses the link order and any duplicates, which is why the entries are sorted again
    // after loading.
    options.onlyIssueIds = QSet<QString>(acceptance.issueIds.begin(), acceptance.issueIds.end());
    options.planExcerpts = true;
    options.photos = true;
    options.confirmation = true;
    QList<DefectReportEntry> entries =
        DefectReportLoader(issues, renderExcerpt).load(acceptance.protocol.projectId, options);

    // Maps each id to its place in the link list. insert overwrites, so an id linked twice keeps
    // its last place: [A, B, A] gives A 2 and B 1, and B is then printed first.
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < acceptance.issueIds.size(); ++i)
        position.insert(acceptance.issueIds[i], i);
    // With links [B, A] the positions are 0 and 1, so B comes first whatever order the loader
    // used. An id missing from the hash would read as 0, and the stable sort keeps the loader's
    // order among equals.
    std::stable_sort(entries.begin(), entries.end(), [&](const DefectReportEntry& a, const DefectReportEntry& b) {
        return position.value(a.issue.id) < position.value(b.issue.id);
    });
    return entries;
}

// Each result has its own sentence, worded for the contract basis. The defect count is used only
// for acceptance with defects.
QString AcceptanceReport::statement(const AcceptanceProtocol& acceptance, qsizetype defects)
{
    const AcceptanceData& data = acceptance.acceptance;
    switch (data.result) {
    case AcceptanceResult::refused: {
        QString sentence = QStringLiteral("Die ") + AcceptanceBasisText::acceptanceWord(data.basis) +
                           QStringLiteral(" wird verweigert.");
        const QString reason = data.refusalReason.trimmed();
        // A blank reason ends the sentence after "verweigert." instead of printing an empty
        // "Grund:".
        if (!reason.isEmpty())
            sentence += QStringLiteral(" Grund: ") + reason;
        return sentence;
    }
    case AcceptanceResult::acceptedWithDefects: {
        QString sentence =
            QStringLiteral("Die Leistung wird ") + AcceptanceBasisText::participle(data.basis) + QStringLiteral(". ");
        // Article, noun and verb all change with the number: 1 gives "Der nachstehend aufgeführte
        // Mangel ist", 3 gives "Die nachstehend aufgeführten 3 Mängel sind". A count of 0 takes
        // the plural without a figure.
        if (defects == 1) {
            sentence += QStringLiteral("Der nachstehend aufgeführte Mangel ist");
        } else {
            sentence += QStringLiteral("Die nachstehend aufgeführten ");
            if (defects != 0)
                sentence += QString::number(defects) + QLatin1Char(' ');
            sentence += QStringLiteral("Mängel sind");
        }
        // Either phrase begins with a space and must fit in front of " zu beheben". Without a
        // common deadline the sentence points to the deadlines stated elsewhere.
        sentence += data.defectDeadline ? QStringLiteral(" bis ") + ZarnFormat::date(*data.defectDeadline)
                                        : QStringLiteral(" innerhalb der angegebenen Fristen");
        return sentence + QStringLiteral(" zu beheben; die Behebung ist schriftlich anzuzeigen.");
    }
    // Breaks to the return below the switch, which also gives an unknown enum value a result, so
    // no path ends without one.
    case AcceptanceResult::accepted:
        break;
    }
    return QStringLiteral("Die Leistung wird ") + AcceptanceBasisText::participle(data.basis) +
           QStringLiteral(". Bei der Begehung wurden keine Mängel festgestellt.");
}

// Serves callers that have no loaded kit. build does not use it, because it passes the accent of
// its own kit instead.
QColor AcceptanceReport::resultColor(AcceptanceResult result)
{
    return resultColorWith(result, ReportPdfKit::green());
}

// Prints the entries in the order received and sorts nothing itself. The result is the finished
// PDF as bytes; writing it to a file is left to the caller.
QByteArray AcceptanceReport::build(const AcceptanceProtocol& acceptance, const QString& creator,
                                   const ZarnDateTime& now, const QList<DefectReportEntry>& entries,
                                   const QString& location, const QString& projectName, const QString& projectNumber)
{
    const ProjectProtocol& protocol = acceptance.protocol;
    const AcceptanceData& data = acceptance.acceptance;
    const AcceptanceBasis basis = data.basis;
    const QString word = AcceptanceBasisText::acceptanceWord(basis);
    const QString title = AcceptanceBasisText::documentTitle(basis);
    // Steers three places below: the heading of the deadlines section, the warranty rows and the
    // note that stands in for them.
    const bool refused = data.result == AcceptanceResult::refused;

    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("abnahme"));
    ReportDocument document = kit.document(title + QLatin1Char(' ') + projectNumber, creator);
    const QColor colour = resultColorWith(data.result, kit.accent());

    QList<ReportBlock> body;
    QStringList subtitle{projectNumber, projectName};
    if (!location.trimmed().isEmpty())
        subtitle.append(location);
    body.append(kit.title(title, subtitle.join(QStringLiteral(" · "))));
    body.append(ReportBlock::gap(10));

    // "Ort" is the place recorded in the protocol, while the subtitle above uses the location
    // parameter; the two can differ.
    body.append(kit.facts({{QStringLiteral("Datum der ") + word, ZarnFormat::date(protocol.protocolDate)},
                           {QStringLiteral("Ort"), protocol.location},
                           {QStringLiteral("Art"), AcceptanceKindText::label(data.kind, basis)},
                           {QStringLiteral("Vertragsgrundlage"), AcceptanceBasisText::shortLabel(basis)},
                           {QStringLiteral("Firma (Auftragnehmer)"), data.company},
                           {QStringLiteral("Gewerk"), data.trade},
                           {QStringLiteral("Protokoll"), protocol.status},
                           {QStringLiteral("Erstellt von"), creator}},
                          4));

    body.append(ReportBlock::gap(8));
    // The sentence counts the entries passed in, not the linked ids, so its number agrees with the
    // tables and the appendix.
    const ReportBlock result = ReportBlock::column(
        {kit.label(QStringLiteral("Ergebnis")), ReportBlock::gap(2),
         ReportBlock::text(kit.t(AcceptanceResultText::label(data.result, basis)),
                           {.size = 13, .color = colour, .bold = true}),
         ReportBlock::gap(4), kit.paragraph(statement(acceptance, entries.size()), std::nullopt, 9)});
    // One colour serves the result text, the stripe and, at 0.08, the background, so all three
    // change together with the result.
    body.append(ReportBlock::box(result, {.fill = ReportPdfKit::tint(colour, 0.08),
                                          .stripe = colour,
                                          .stripeWidth = 3,
                                          .insets = QMarginsF(10, 8, 10, 8)}));

    // This section is always printed, with a dash for a blank scope, whereas participants and
    // remarks disappear completely when blank.
    body.append(kit.section(QStringLiteral("Gegenstand der ") + word));
    body.append(kit.paragraph(orDash(data.scope)));

    if (!protocol.participants.trimmed().isEmpty()) {
        body.append(kit.section(QStringLiteral("Teilnehmer")));
        body.append(kit.paragraph(protocol.participants.trimmed(), std::nullopt, 9));
    }

    // Only the overview tables go here. The full blocks for the same entries follow after the
    // signatures.
    if (!entries.isEmpty()) {
        body.append(kit.section(entries.size() == 1 ? QStringLiteral("Festgestellter Mangel")
                                                    : QStringLiteral("Festgestellte Mängel (%1)").arg(entries.size())));
        body.append(DefectReportPdf::overviewTables(kit, entries, now));
    }

    body.append(
        kit.section(refused ? QStringLiteral("Fristen") : QStringLiteral("Fristen, Einbehalt und Gewährleistung")));
    // A missing retention and a retention of 0 both count as none. The value is dereferenced only
    // after the presence test.
    const bool retained = data.retention && *data.retention != 0;
    // These two rows stay even when their value is empty; the warranty rows are added only when
    // the work was not refused.
    QList<std::pair<QString, QString>> deadlines{
        {QStringLiteral("Frist Mängelbehebung"),
         data.defectDeadline ? ZarnFormat::date(*data.defectDeadline) : QString()},
        {QStringLiteral("Einbehalt"), retained ? ZarnFormat::money(data.retention, data.currency) : QString()}};
    if (!refused) {
        // Without an explicit start the warranty runs from the protocol date.
        deadlines.append({QStringLiteral("Gewährleistung ab"),
                          ZarnFormat::date(data.warrantyStart.value_or(protocol.protocolDate))});
        deadlines.append(
            {QStringLiteral("Gewährleistung bis"), QStringLiteral("%1 (%2 Jahre)")
                                                       .arg(ZarnFormat::date(data.warrantyEndFor(protocol)))
                                                       .arg(data.effectiveWarrantyYears())});
    }
    body.append(kit.facts(deadlines, 4));
    // Explains why the warranty rows are missing after a refusal.
    if (refused) {
        body.append(kit.paragraph(QStringLiteral("Die Gewährleistung beginnt erst mit der ") + word + QLatin1Char('.'),
                                  ReportColours::grey, 8.5));
    }

    body.append(kit.section(QStringLiteral("Vorbehalte")));
    // Ticked only when there are entries, because the sentence speaks of the listed defects. An
    // unticked line is still printed, while the free-text reservation appears only if it has text.
    body.append(kit.check(data.reserveKnownDefects && !entries.isEmpty(),
                          QStringLiteral("Die Rechte wegen der aufgeführten Mängel bleiben vorbehalten.")));
    body.append(kit.check(data.reservePenalty,
                          QStringLiteral("Der Anspruch auf eine vereinbarte Vertragsstrafe bleibt vorbehalten.")));
    if (!data.otherReservations.trimmed().isEmpty())
        body.append(kit.check(true, data.otherReservations.trimmed()));

    body.append(kit.section(QStringLiteral("Unterlagen")));
    // The same flag sets the tick and chooses the wording, so the two cannot contradict each
    // other.
    body.append(kit.check(data.documentsHanded, documentsText(data)));

    if (!protocol.summary.trimmed().isEmpty()) {
        body.append(kit.section(QStringLiteral("Bemerkungen")));
        body.append(kit.paragraph(protocol.summary.trimmed(), std::nullopt, 9));
    }

    body.append(ReportBlock::gap(10));
    // Two equal halves with a fixed gap of 24. The contractor side reads "signer, company", or
    // just the one that is filled in.
    const ReportBlock signatures = ReportBlock::row(
        {ReportRowItem::flex(1, kit.signature(QStringLiteral("Auftraggeber / Bauleitung"), data.clientSigner)),
         ReportRowItem::fixed(24, ReportBlock::gap(24)),
         ReportRowItem::flex(1,
                             kit.signature(QStringLiteral("Auftragnehmer"),
                                           joinPresent({data.contractorSigner, data.company}, QStringLiteral(", "))))});
    // The heading goes into the same block as the signature lines, so that a page change does not
    // part them.
    body.append(DefectReportPdf::keepTogether(
        ReportBlock::column({kit.section(QStringLiteral("Unterschriften")), signatures})));

    // The page break is inside the condition; otherwise a protocol without defects would end on an
    // empty page.
    if (!entries.isEmpty()) {
        body.append(ReportBlock::pageBreak());
        body.append(kit.section(QStringLiteral("Anhang: Mängel im Einzelnen")));
        for (const DefectReportEntry& entry : entries)
            body.append(DefectReportPdf::entryBlocks(kit, entry, now));
    }

    // The header carries the protocol date, not the time of printing. The pages must be added
    // before the document is saved.
    kit.addPages(document, ReportPdfKit::header(title, projectNumber, protocol.protocolDate), body);
    return document.save();
}
