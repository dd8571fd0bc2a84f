/*
 * Holds the logic of the acceptance protocol dialog as functions without shared state. open turns
 * a stored protocol into working data and field texts; collect goes the other way, merging the
 * edited texts into the data and the protocol record for saving. In between, other functions
 * supply the warranty date, the title proposal, the company choices and the selectable issues.
 * After that, deadlineUpdates prepares the issue changes and createPdf writes the report; apart
 * from createPdf, nothing here stores anything itself.
 */
#include "core/reports/acceptance_form.h"

#include "core/data/controlling/master_classification_service.h"
#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/format/zarn_format.h"
#include "core/reports/acceptance_report.h"
#include "core/reports/plan_excerpt_renderer.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QFileInfo>
#include <algorithm>

namespace AcceptanceForm {

const QStringList& statuses()
{
    static const QStringList values = {QStringLiteral("Entwurf"), QStringLiteral("Offen"),
                                       QStringLiteral("Freigegeben"), QStringLiteral("Abgeschlossen")};
    return values;
}

QString currencyShown(const QString& currency)
{
    // The text is not trimmed, so "chf" becomes "CHF" but "EUR" with a blank around it stays as it
    // is.
    const QString upper = currency.toUpper();
    if (upper.isEmpty() || upper == QLatin1String("EUR"))
        return QStringLiteral("€");
    return upper;
}

QString retentionText(const std::optional<double>& retention)
{
    return retention ? ZarnFormat::number(*retention, 2) : QString();
}

AcceptanceFormStart open(const ProjectProtocol& protocol, const std::optional<AcceptanceData>& templateData,
                         const QString& countryCode, const QString& currency, const QString& projectLocation)
{
    AcceptanceFormStart start;
    start.data = AcceptanceProtocolRepository::dataOf(protocol);
    start.isNew = !(protocol.payload.is_object() && protocol.payload.contains("acceptance"));
    // Defaults apply only to a new protocol, so reopening a saved one does not overwrite its
    // basis, signer or currency. A template wins over the country; with neither, the basis from
    // dataOf stays.
    if (start.isNew) {
        AcceptanceDataChanges changes;
        if (templateData) {
            changes.basis = templateData->basis;
            changes.clientSigner = templateData->clientSigner;
        } else if (!countryCode.isEmpty()) {
            changes.basis = AcceptanceBasisText::forCountry(countryCode);
        }
        changes.currency = currencyShown(currency);
        start.data = start.data.copyWith(changes);
    }
    // Taken after the defaults are merged, so a signer from the template also appears in its
    // field.
    const AcceptanceData& data = start.data;
    AcceptanceFormTexts& texts = start.texts;
    texts.title = protocol.title;
    texts.participants = protocol.participants;
    texts.remarks = protocol.summary;
    // The project's location is only a proposal in the field, but collect stores whatever the
    // field holds, so an untouched proposal becomes the protocol's own location.
    texts.location = protocol.location.isEmpty() ? projectLocation : protocol.location;
    texts.company = data.company;
    texts.trade = data.trade;
    texts.scope = data.scope;
    texts.refusalReason = data.refusalReason;
    texts.otherReservations = data.otherReservations;
    texts.documents = data.documents;
    texts.clientSigner = data.clientSigner;
    texts.contractorSigner = data.contractorSigner;
    texts.retention = retentionText(data.retention);
    texts.warrantyYears = data.warrantyYears ? QString::number(*data.warrantyYears) : QString();
    return start;
}

std::optional<int> years(const QString& text)
{
    bool ok = false;
    // "5" and " 5 " give 5; an empty text, "5 Jahre", "2,5" and a number too large for int give
    // none.
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

AcceptanceProtocol collect(const ProjectProtocol& protocol, const AcceptanceData& data, const ZarnDateTime& date,
                           const QString& status, const AcceptanceFormTexts& texts, const QStringList& issueIds)
{
    AcceptanceDataChanges changes;
    const QString retention = texts.retention.trimmed();
    if (retention.isEmpty()) {
        // Emptying the field has to remove a stored retention; the flag says so, as an unset value
        // alone would not tell removal from no change.
        changes.clearRetention = true;
    } else {
        changes.retention = ZarnFormat::parseNumber(retention);
        // Throws before any result exists, so a mistyped amount is reported instead of being saved
        // as no retention. The years field is more lenient: unreadable text there clears the
        // value.
        if (!changes.retention)
            throw ZarnError(QStringLiteral("Der Einbehalt „%1“ ist keine Zahl.").arg(retention));
    }
    changes.warrantyYears = years(texts.warrantyYears);
    changes.clearWarrantyYears = !changes.warrantyYears;
    // The text fields are always set, even when empty, so a cleared field also clears the stored
    // text.
    changes.company = texts.company.trimmed();
    changes.trade = texts.trade.trimmed();
    changes.scope = texts.scope.trimmed();
    changes.refusalReason = texts.refusalReason.trimmed();
    changes.otherReservations = texts.otherReservations.trimmed();
    changes.documents = texts.documents.trimmed();
    changes.clientSigner = texts.clientSigner.trimmed();
    changes.contractorSigner = texts.contractorSigner.trimmed();
    AcceptanceProtocol result;
    result.acceptance = data.copyWith(changes);

    ProjectProtocolChanges record;
    const QString title = texts.title.trimmed();
    // Uses the basis of the merged data, which is why result.acceptance has to be built before the
    // record.
    record.title = title.isEmpty() ? AcceptanceBasisText::documentTitle(result.acceptance.basis) : title;
    record.protocolDate = date;
    record.status = status;
    record.location = texts.location.trimmed();
    record.participants = texts.participants.trimmed();
    record.summary = texts.remarks.trimmed();
    result.protocol = protocol.copyWith(record);
    result.issueIds = issueIds;
    return result;
}

ZarnDateTime warrantyEnd(const AcceptanceData& data, const ZarnDateTime& protocolDate, const QString& yearsText)
{
    AcceptanceDataChanges changes;
    // Reads the years just as collect does, so the date shown while typing matches what a save
    // would lead to. The protocol below is a temporary that carries only the date.
    changes.warrantyYears = years(yearsText);
    changes.clearWarrantyYears = !changes.warrantyYears;
    ProjectProtocol protocol;
    protocol.protocolDate = protocolDate;
    return data.copyWith(changes).warrantyEndFor(protocol);
}

QString warrantyHint(AcceptanceBasis basis)
{
    return QStringLiteral("Vorschlag %1: %2 Jahre – Vertrag prüfen")
        .arg(AcceptanceBasisText::shortLabel(basis))
        .arg(AcceptanceBasisText::defaultWarrantyYears(basis));
}

std::optional<QString> proposedTitle(const QString& title, const QString& trade, const QString& company,
                                     AcceptanceBasis basis)
{
    const QString noun = AcceptanceBasisText::acceptanceWord(basis);
    const QString typed = title.trimmed();
    // Replaces a title only if it is empty, the plain default or starts like an earlier proposal.
    // If the noun were "Abnahme", "Abnahme Dach" would be replaced, while "Abnahmeprotokoll Nord"
    // would stay because no blank follows the noun. The noun belongs to the current basis, so a
    // proposal made with another noun counts as typed.
    if (!typed.isEmpty() && typed != QLatin1String("Abnahmeprotokoll") && !typed.startsWith(noun + QLatin1Char(' ')))
        return std::nullopt;
    return noun + QLatin1Char(' ') + (trade.trimmed().isEmpty() ? company : trade.trimmed());
}

QMap<QString, AcceptanceCompanyChoice> companies(const QList<ProjectCompany>& participants,
                                                 const QList<ProjectIssue>& issues)
{
    QMap<QString, AcceptanceCompanyChoice> map;
    for (const ProjectCompany& participant : participants)
        map.insert(participant.company.name,
                   {participant.contactName, participant.trade ? participant.trade->name : QString()});
    for (const ProjectIssue& issue : issues) {
        const QString firm = issue.company().trimmed();
        // A participant's entry is kept because it may carry a contact, which an issue cannot
        // supply. Among issues, the first one naming a firm decides its trade.
        if (!firm.isEmpty() && !map.contains(firm))
            map.insert(firm, {QString(), issue.trade});
    }
    return map;
}

QStringList offeredCompanies(const QMap<QString, AcceptanceCompanyChoice>& companies, const QString& typed)
{
    const QString wanted = typed.trimmed().toLower();
    QStringList names;
    for (const QString& name : companies.keys())
        if (wanted.isEmpty() || name.toLower().contains(wanted))
            names << name;
    // The map's keys arrive sorted with case; the stable sort keeps that order for names differing
    // only in case, so "ABC" stays before "abc".
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QList<ProjectIssue> candidates(const QList<ProjectIssue>& issues, const QStringList& selected, const QString& company)
{
    const QString filter = company.trimmed();
    QList<ProjectIssue> shown;
    for (const ProjectIssue& issue : issues) {
        // Tested first, so a ticked issue stays visible even when it is finished or belongs to
        // another company; otherwise a linked row could vanish when the filter changes.
        if (selected.contains(issue.id))
            shown << issue;
        else if (isFinished(issue.status))
            continue;
        else if (!filter.isEmpty() ? issue.company().trimmed() == filter : issue.kind == ProjectIssueKind::defect)
            shown << issue;
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const ProjectIssue& a, const ProjectIssue& b) { return a.number < b.number; });
    return shown;
}

QString linkedText(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("Keine Mängel verbunden.");
    return QStringLiteral("%1 %2 im Protokoll")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("Mangel") : QStringLiteral("Mängel"));
}

QString takeOverText(qsizetype open)
{
    if (open <= 0)
        return {};
    return open == 1 ? QStringLiteral("Offenen Mangel übernehmen")
                     : QStringLiteral("Alle %1 offenen übernehmen").arg(open);
}

QString noCandidatesText(const QString& company)
{
    const QString filter = company.trimmed();
    return filter.isEmpty() ? QStringLiteral("Firma wählen, um ihre offenen Mängel zu sehen.")
                            : QStringLiteral("Keine offenen Mängel für %1.").arg(filter);
}

QString candidateDetails(const ProjectIssue& issue)
{
    // Joining only the parts that exist avoids a stray separator when the company or the deadline
    // is missing.
    QStringList parts;
    if (!issue.company().isEmpty())
        parts << issue.company();
    parts << statusLabel(issue.status);
    if (issue.dueAt)
        parts << QStringLiteral("Frist ") + ZarnFormat::date(*issue.dueAt);
    return parts.join(QStringLiteral(" · "));
}

QList<AcceptanceDeadlineUpdate> deadlineUpdates(const QList<ProjectIssue>& issues, const AcceptanceProtocol& acceptance,
                                                const QString& user, const ZarnDateTime& now)
{
    QList<AcceptanceDeadlineUpdate> updates;
    const std::optional<ZarnDateTime>& deadline = acceptance.acceptance.defectDeadline;
    if (!deadline)
        return updates;
    const QString action =
        QStringLiteral("Frist aus ") + AcceptanceBasisText::acceptanceWord(acceptance.acceptance.basis);
    // Both values go into one arg call, so a "%1" inside the protocol title stays as typed.
    const QString details =
        QStringLiteral("Frist %1 aus „%2“").arg(ZarnFormat::date(*deadline), acceptance.protocol.title);
    for (const ProjectIssue& issue : issues) {
        // A due date already set on an issue is never replaced, and finished issues are left
        // alone. The result holds changed copies; storing them is up to the caller.
        if (!acceptance.issueIds.contains(issue.id) || issue.dueAt || isFinished(issue.status))
            continue;
        ProjectIssueChanges changes;
        changes.dueAt = *deadline;
        changes.updatedAt = now;
        changes.updatedBy = user;
        updates << AcceptanceDeadlineUpdate{issue.copyWith(changes), action, details};
    }
    return updates;
}

QString pdfName(const AcceptanceProtocol& acceptance, const QString& projectNumber)
{
    QStringList parts{projectNumber, AcceptanceBasisText::documentTitle(acceptance.acceptance.basis)};
    const QString company = acceptance.acceptance.company.trimmed();
    // Skipping an empty company avoids a double underscore: the name then has three parts instead
    // of four.
    if (!company.isEmpty())
        parts << company;
    parts << ReportFiles::dateStamp(acceptance.protocol.protocolDate);
    return parts.join(QLatin1Char('_'));
}

ReportRunFile createPdf(const AcceptanceProtocol& acceptance, const QString& location, const QString& name,
                        const QString& number, ProjectIssueRepository& issues)
{
    PlanExcerptRenderer renderer;
    // The destructor disposes of the renderer on return and also when loading, building or writing
    // throws. Being declared after the renderer, the guard is destroyed before it, so its
    // reference is still valid then.
    struct Release {
        PlanExcerptRenderer& renderer;
        ~Release() { renderer.dispose(); }
    } release{renderer};
    const QList<DefectReportEntry> entries =
        AcceptanceReport::loadEntries(issues, acceptance, DefectReportLoader::excerptsFrom(renderer));
    const QString author = CurrentUser::load();
    const QByteArray pdf =
        AcceptanceReport::build(acceptance, author, ZarnClock::nowLocal(), entries, location, name, number);
    const QString path =
        ReportFiles::writeToProject(number, acceptance.protocol.projectId, pdfName(acceptance, number), pdf);
    // The file name is read back from the written path, since it may differ from pdfName once made
    // fit for a file system.
    return {path, QFileInfo(path).fileName()};
}

} // namespace AcceptanceForm
