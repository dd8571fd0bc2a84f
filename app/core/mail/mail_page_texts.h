#pragma once

#include "core/data/site_records/project_mail_repository.h"
#include "core/domain/project_mail.h"
#include "core/mail/project_mail_sync.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The texts and rules of the project mail page, without widgets.
namespace ProjectMailTexts {

inline constexpr int listLimit = ProjectMailRepository::listLimit;
// The bridge cuts a preview at this length.
inline constexpr int previewCut = 600;

struct Banner {
    QString text;
    bool error = false;
};

// "05.03.2026 14:07" in local time.
QString dateText(const ZarnDateTime& time);
// Root names joined with " › ".
QString rootText(const QStringList& root);
QString statusLine(const QString& projectNumber, const std::optional<ProjectMailSettings>& settings);
// The fetch's banner, or none for a quiet fetch that added nothing and had no errors.
std::optional<Banner> fetchBanner(const MailSyncResult& result, bool quiet);
// The set-up view's preview: the root first (bold), then each folder of the plan, indented 22 px
// per level below its category.
struct PreviewLine {
    QString text;
    int indent = 0;
    bool bold = false;
    bool root = false;
};
inline constexpr int previewIndent = 22;
QList<PreviewLine> previewLines(const MailFolderPlan& plan);
QString ensureText(const OutlookFolderResult& result);
QString emptyListText(const std::optional<ProjectMailSettings>& settings);

QString subjectText(const ProjectMail& mail);
QString senderLine(const ProjectMail& mail);
QString recipientLine(const ProjectMail& mail);
// The date, " · Ordner " and the folder path, "(Projektordner)" for the project folder itself.
QString folderLine(const ProjectMail& mail);
QString previewText(const QString& preview);

// The three lines of a list row and its date.
struct RowLines {
    QString first;
    QString date;
    QString second;
    QString third;
};
RowLines rowLines(const ProjectMail& mail);

// "issue", "change", "invoice".
QStringList linkKinds();
QString linkMenuText(const QString& kind);
QString linkDialogTitle(const QString& kind);
QList<ProjectMailRepository::Candidate> filterCandidates(const QList<ProjectMailRepository::Candidate>& candidates,
                                                         const QString& search);
QString chipText(const ProjectMailLink& link);

// The firm choice's index: 0 for "– keine –", else 1 + the participant holding the mail's firm.
int companyChoice(const ProjectMail& mail, const QList<ProjectCompany>& participants);

// A stored archive path may come from another computer: only a ".msg" or ".eml" path below this
// device's archive folder is looked at, and only one that exists is opened.
// A path that passes may go to the cloud file store; one that is ready may be opened.
bool archivePathAllowed(const QString& path, const QString& archiveDirectory);
bool archiveFileReady(const QString& path, const QString& archiveDirectory);
// What the bridge's "open" answered: an ".eml" below its open folder that exists.
bool openedCopyAllowed(const QString& path, const QString& openDirectory);
QString archivedMissingText();

} // namespace ProjectMailTexts
