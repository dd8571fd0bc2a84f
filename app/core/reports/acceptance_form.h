#pragma once

#include "core/domain/acceptance_data.h"
#include "core/domain/company_directory.h"
#include "core/domain/project_issue.h"
#include "core/reports/report_runs.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class ProjectIssueRepository;

// The typed texts of the acceptance dialog, as they stand in its fields.
struct AcceptanceFormTexts {
    QString title;
    QString location;
    QString participants;
    QString remarks;
    QString company;
    QString trade;
    QString scope;
    QString refusalReason;
    QString retention;
    QString warrantyYears;
    QString otherReservations;
    QString documents;
    QString clientSigner;
    QString contractorSigner;
};

// What the dialog opens with: the working data, whether the protocol is new, and the fields.
struct AcceptanceFormStart {
    AcceptanceData data;
    bool isNew = false;
    AcceptanceFormTexts texts;
};

// A contact and a trade a picked company brings along.
struct AcceptanceCompanyChoice {
    QString contact;
    QString trade;
};

// One linked issue's new deadline as the acceptance's save writes it.
struct AcceptanceDeadlineUpdate {
    ProjectIssue issue;
    QString action;
    QString details;
};

// The rules of the acceptance protocol dialog without its widgets: opening, the basis texts,
// what a save collects, the title proposal, the warranty end and the defect candidates.
namespace AcceptanceForm {

// The four protocol status values, in their order.
const QStringList& statuses();
// "€" for an empty text and any case of "EUR", else the text upper-cased.
QString currencyShown(const QString& currency);
// The form of a protocol: a new one (no "acceptance" in its payload) takes the template's basis
// and client signer, else the country's basis, and the project's currency; an empty location is
// the project's.
AcceptanceFormStart open(const ProjectProtocol& protocol, const std::optional<AcceptanceData>& templateData,
                         const QString& countryCode, const QString& currency, const QString& projectLocation);
// The retention as it is shown: two decimals in German form, empty for none.
QString retentionText(const std::optional<double>& retention);

// The protocol, the data and the links a save writes; a retention that is no number throws
// ZarnError "Der Einbehalt „<text>“ ist keine Zahl.".
AcceptanceProtocol collect(const ProjectProtocol& protocol, const AcceptanceData& data, const ZarnDateTime& date,
                           const QString& status, const AcceptanceFormTexts& texts, const QStringList& issueIds);
// The whole number of the years field, none for anything else.
std::optional<int> years(const QString& text);
// "Gewährleistung bis": the start (warrantyStart, else the protocol day) plus the typed years, else
// the basis's default.
ZarnDateTime warrantyEnd(const AcceptanceData& data, const ZarnDateTime& protocolDate, const QString& yearsText);
// "Vorschlag <short name>: <n> Jahre – Vertrag prüfen".
QString warrantyHint(AcceptanceBasis basis);
// The title after picking a company: none when the typed title stays.
std::optional<QString> proposedTitle(const QString& title, const QString& trade, const QString& company,
                                     AcceptanceBasis basis);

// The companies the field offers: the project's participants (a later one of the same name
// wins), then the firms named in the issues that are not there yet.
QMap<QString, AcceptanceCompanyChoice> companies(const QList<ProjectCompany>& participants,
                                                 const QList<ProjectIssue>& issues);
// The offered names sorted without case; with a text only those containing it (lower case).
QStringList offeredCompanies(const QMap<QString, AcceptanceCompanyChoice>& companies, const QString& typed);

// The rows of the defect list: the ticked ones, and the open defects (with a company: that
// company's open tasks and defects, compared exactly), by number.
QList<ProjectIssue> candidates(const QList<ProjectIssue>& issues, const QStringList& selected, const QString& company);
// "1 Mangel im Protokoll", "3 Mängel im Protokoll", "Keine Mängel verbunden.".
QString linkedText(qsizetype count);
// "Offenen Mangel übernehmen", "Alle <n> offenen übernehmen"; empty for none.
QString takeOverText(qsizetype open);
// The empty list's text for the company filter.
QString noCandidatesText(const QString& company);
// The second line of a row: company, status and deadline.
QString candidateDetails(const ProjectIssue& issue);

// The linked open issues without a due date with the acceptance's deadline, in list order.
QList<AcceptanceDeadlineUpdate> deadlineUpdates(const QList<ProjectIssue>& issues, const AcceptanceProtocol& acceptance,
                                                const QString& user, const ZarnDateTime& now);

// "<number>_<document title>[_<company>]_<protocol day>", before it is made file-name safe.
QString pdfName(const AcceptanceProtocol& acceptance, const QString& projectNumber);
// The acceptance PDF filed in the project's report folder: one renderer without a cache, released
// in every case. Synchronous; errors pass to the caller.
ReportRunFile createPdf(const AcceptanceProtocol& acceptance, const QString& location, const QString& name,
                        const QString& number, ProjectIssueRepository& issues);

} // namespace AcceptanceForm
