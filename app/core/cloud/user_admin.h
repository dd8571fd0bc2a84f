#pragma once

#include "core/cloud/cloud_service.h"
#include "core/cloud/local_projects.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the user administration page ("Benutzer & Projekte") shows of the cloud context and of
// its fixed role model, worked out without widgets.
namespace UserAdmin {

// The colours that carry a meaning on the page (ARGB).
inline constexpr quint32 green = 0xFF2F9E44; // success, yes, active or shared project
inline constexpr quint32 red = 0xFFD94A4A;   // error, no, delete
inline constexpr quint32 amber = 0xFFC77A0A; // open invitation, paused or deferred project
inline constexpr quint32 blue = 0xFF1F6FB2;  // other project statuses, project functions

// The line under the page title; `configured` is a complete connection.
QString statusLine(bool configured, const std::optional<CloudSession>& session,
                   const std::optional<CloudCompany>& company);

// One project a person takes part in, with the role of that membership.
struct ProjectPill {
    QString projectId;
    QString number;
    QString role;

    // The project number, " · " and the role's label.
    QString text() const;
};

// Every direct membership of the user in the shared projects, in the projects' order.
QList<ProjectPill> projectsOf(const QList<CloudProject>& projects, const QString& userId);
// What a company user without direct memberships reads in the projects column.
QString withoutProjects(const QString& companyRole);
// Role and removal may change: the viewer manages, and it is neither the own row nor the owner.
bool editable(const CloudMember& member, const QString& myId, bool mayManage);

// A person of another firm with the shared projects they take part in.
struct ExternalPerson {
    CloudMember member;
    QList<ProjectPill> projects;
};

// The members of shared projects who are not users of the own company, each once (as first
// met), sorted by their label with firm, lower-cased.
QList<ExternalPerson> externalMembers(const QList<CloudMember>& companyMembers, const QList<CloudProject>& projects);

// ---- the projects tab

// One line of the project table: a project of this PC (with its shared project when it is
// shared) or a shared project that exists only in the cloud.
struct ProjectRow {
    QString id;
    QString number;
    QString name;
    QString client;
    QString phase;
    QString status;
    std::optional<CloudProject> cloud;
    std::optional<AdminProject> local;
};

// The filter segments' keys.
inline const QString filterActive = QStringLiteral("aktiv");
inline const QString filterArchive = QStringLiteral("archiv");
inline const QString filterAll = QStringLiteral("alle");
inline const QString cloudOnlyStatus = QStringLiteral("Nur in der Cloud");

// The local rows in the shell's order, then the cloud-only ones in the service's order, after the
// filter and the search text (trimmed, without regard to case). Offline and in the archive no
// cloud-only rows.
QList<ProjectRow> projectRows(const QList<AdminProject>& local, const QList<CloudProject>& shared, bool online,
                              const QString& filter, const QString& query);
// The counts of "Laufend" and "Archiv": all local projects, whatever the search.
std::pair<int, int> filterCounts(const QList<AdminProject>& local);
// The status pill's colour; none for the muted text colour ("Archiviert").
std::optional<quint32> statusColor(const QString& status);
// "N Beteiligte · " and the own project role's label.
QString teamText(const CloudProject& project);

// ---- the rights tab: fixed text, the same for everyone

struct RightsRow {
    QString right;
    QStringList cells; // the six role columns
};
// "Recht" and the six role columns.
const QStringList& rightsHeader();
// The nine rows of the card "Wer darf was".
const QList<RightsRow>& rightsRows();
QString rightsFootnote();
QString rightsScope();

enum class RightsValue { yes, no, none };
// What a cell says once its footnote marks are taken off.
RightsValue rightsValue(const QString& cell);
// The cell's colour: green for yes, red for no, none (the muted text) otherwise.
std::optional<quint32> rightsColor(const QString& cell);

} // namespace UserAdmin
