#pragma once

#include "core/domain/company_directory.h"
#include "core/domain/project_mail.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One folder of a project's mail tree: a category folder (one name) or a firm's folder below
// "04 Fachplaner" or "05 Gewerke" (two names).
struct MailFolderNode {
    QStringList path;
    MailCategory category = MailCategory::allgemein;
    std::optional<QString> companyId;
    // The path's names joined with "/".
    QString relative;
};

// The folder tree of a project in the mail program, computed from its number, name and
// participants, and read backwards from the folder a mail lies in. Pure.
struct MailFolderPlan {
    // From the mailbox root down to the project folder.
    QStringList root;
    // Each category folder directly followed by its firms' folders.
    QList<MailFolderNode> nodes;

    // Participants in the directory's order (trade, then firm name).
    static MailFolderPlan build(const QList<ProjectCompany>& participants, const QString& projectName,
                                const QString& projectNumber);
    // A text fit for a folder name of the mail program.
    static QString clean(const QString& text);
    // "[code ]trade – firm" or the firm alone; empty when the firm gets no folder.
    static QString companyFolder(const ProjectCompany& participant);
    static MailCategory categoryOf(const ProjectCompany& participant);
    // The firm whose folder holds a mail of this folder path (also in deeper folders below it).
    std::optional<QString> companyForFolder(const QString& folderPath) const;
};

// The firm an address belongs to: an exact participant address first, then, outside the large
// free-mail services, the first participant of the address's domain.
std::optional<QString> matchCompanyByEmail(const QString& address, const QList<ProjectCompany>& participants);

// The public free-mail domains whose addresses say nothing about a firm.
const QStringList& freeMailDomains();
