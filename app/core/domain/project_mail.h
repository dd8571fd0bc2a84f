#pragma once

#include "core/util/zarn_time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The seven mail folders of a project, in declaration order; stored by name.
enum class MailCategory { allgemein, bauherr, architekt, fachplaner, gewerke, behoerden, intern };

QString name(MailCategory category);
// An unknown name reads as allgemein.
MailCategory parseMailCategory(const QString& name);
// The category of that exact name, nothing for another text.
std::optional<MailCategory> findMailCategory(const QString& name);
// The seven categories in folder order.
QList<MailCategory> mailCategories();
// The category's folder in the mail program: "01 Allgemein" … "07 Intern".
QString mailFolderName(MailCategory category);
// The category of a mail's folder path ("05 Gewerke/Elektro – Meier"): its first part, with or
// without the number; allgemein for an unknown folder and for the project folder itself.
MailCategory mailCategoryFromFolder(const QString& path);

// A link of a mail to an issue, a change order or an invoice, with the target's label.
struct ProjectMailLink {
    QString id;    // the target's id
    QString label; // empty when the target no longer exists
    QString type;  // "issue", "change" or "invoice"
};

// What the project mail page shows of one filed mail.
struct ProjectMail {
    QString id;
    QString entryId;
    QString outlookFolder;
    QString subject;
    QString senderName;
    QString senderEmail;
    QString recipients;
    ZarnDateTime receivedAt; // local time
    QStringList attachmentNames;
    QString preview;
    QString msgPath;
    std::optional<QString> companyId;
    std::optional<QString> companyName;
    bool isSent = false;
    QList<ProjectMailLink> links;
};

// Where the project's folder tree lies in the mail program and when it was last read.
struct ProjectMailSettings {
    QStringList rootFolders;
    QString rootEntryId;
    QString storeId;
    std::optional<ZarnDateTime> lastSyncAt; // local time
    QString lastNote;
};
