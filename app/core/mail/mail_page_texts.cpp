/*
 * Builds the German texts of a project's mail page and decides which mail files on disk may be
 * used. The functions keep no state: they take mails, settings or results and return strings or
 * small structs. dateText supplies the dates for the status line, the folder line and the rows, so
 * all three look alike. The path checks come in two strengths: archivePathAllowed judges the
 * path's text alone, while archiveFileReady and openedCopyAllowed also require an existing file
 * whose resolved target lies below the folder.
 */
#include "core/mail/mail_page_texts.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace ProjectMailTexts {

QString dateText(const ZarnDateTime& time)
{
    // An invalid time gives an empty text, so callers need no test of their own.
    if (!time.isValid())
        return {};
    // One conversion to local time: each of the time's own field getters converts anew. The list
    // gives a date to every row, so the digits are put down by hand rather than through arg().
    const QDateTime local = time.toLocal().toQDateTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    QString text;
    // Room for "dd.mm.yyyy hh:mm": 10 + 1 + 5 characters.
    text.reserve(16);
    // Writes a number with two digits and then the separator; 7 with a dot gives "07.". Values
    // outside 0 to 99 are written as they are, since the digit arithmetic would yield other
    // characters. A separator of 0 means none follows.
    const auto two = [&text](int value, char16_t after) {
        if (value >= 0 && value < 100) {
            text += QChar(char16_t(u'0' + value / 10));
            text += QChar(char16_t(u'0' + value % 10));
        } else {
            text += QString::number(value);
        }
        if (after)
            text += QChar(after);
    };
    two(date.day(), u'.');
    two(date.month(), u'.');
    text += QString::number(date.year());
    text += QLatin1Char(' ');
    two(clock.hour(), u':');
    two(clock.minute(), 0);
    return text;
}

QString rootText(const QStringList& root)
{
    return root.join(QStringLiteral(" › "));
}

QString statusLine(const QString& projectNumber, const std::optional<ProjectMailSettings>& settings)
{
    // Without settings no root folder is known, so the line describes the source in general words.
    if (!settings)
        return projectNumber + QStringLiteral(" · Mails aus dem Projektordner im E-Mail-Postfach");
    QString text = projectNumber + QStringLiteral(" · E-Mail-Postfach: ") + rootText(settings->rootFolders);
    if (settings->lastSyncAt) {
        text += QStringLiteral(" · zuletzt abgeholt ") + dateText(*settings->lastSyncAt);
        // The note appears only together with a fetch time; on its own it is not shown.
        if (!settings->lastNote.isEmpty())
            text += QStringLiteral(" (") + settings->lastNote + QLatin1Char(')');
    }
    return text;
}

std::optional<Banner> fetchBanner(const MailSyncResult& result, bool quiet)
{
    const bool errors = !result.errors.isEmpty();
    // A quiet fetch speaks up only when it brought mails or met errors. Any other fetch gets its
    // banner even when nothing was new.
    if (quiet && result.added == 0 && !errors)
        return std::nullopt;
    return Banner{QStringLiteral("Abgeholt: ") + result.summary(), errors};
}

QList<PreviewLine> previewLines(const MailFolderPlan& plan)
{
    QList<PreviewLine> lines{{rootText(plan.root), 0, true, true}};
    for (const MailFolderNode& node : plan.nodes)
        lines.append({node.path.isEmpty() ? QString() : node.path.last(),
                      previewIndent * int(std::max<qsizetype>(0, node.path.size() - 1)), node.path.size() <= 1, false});
    return lines;
}

QString ensureText(const OutlookFolderResult& result)
{
    if (result.created > 0)
        return QStringLiteral("%1 Ordner im E-Mail-Postfach angelegt: %2").arg(result.created).arg(result.root);
    return QStringLiteral("Die Ordner im E-Mail-Postfach sind vollständig: ") + result.root;
}

QString emptyListText(const std::optional<ProjectMailSettings>& settings)
{
    // Names just the project folder, the last entry of the root. The list is tested first because
    // last() must not be called on an empty one.
    const QString last = settings && !settings->rootFolders.isEmpty() ? settings->rootFolders.last() : QString();
    return QStringLiteral("Noch keine Mails. Im E-Mail-Postfach Mails in den Projektordner „") + last +
           QStringLiteral("“ (oder einen Unterordner) ziehen – ZARNOVA holt sie beim Öffnen dieser Seite und alle "
                          "10 Minuten ab.");
}

QString subjectText(const ProjectMail& mail)
{
    // A subject of blanks alone counts as missing.
    const QString subject = mail.subject.trimmed();
    return subject.isEmpty() ? QStringLiteral("(ohne Betreff)") : subject;
}

QString senderLine(const ProjectMail& mail)
{
    QString text = QStringLiteral("Von: ") + mail.senderName;
    if (!mail.senderEmail.isEmpty())
        text += QStringLiteral(" <") + mail.senderEmail + QLatin1Char('>');
    return text;
}

QString recipientLine(const ProjectMail& mail)
{
    return QStringLiteral("An: ") + mail.recipients;
}

QString folderLine(const ProjectMail& mail)
{
    // An empty folder stands for a mail lying in the project folder itself.
    const QString folder = mail.outlookFolder.isEmpty() ? QStringLiteral("(Projektordner)") : mail.outlookFolder;
    return dateText(mail.receivedAt) + QStringLiteral(" · Ordner ") + folder;
}

QString previewText(const QString& preview)
{
    const QString trimmed = preview.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("–");
    // Measures the untrimmed text: a preview cut at the limit may end in blanks, and its trimmed
    // length would then hide the cut.
    return preview.size() >= previewCut ? trimmed + QStringLiteral(" …") : trimmed;
}

RowLines rowLines(const ProjectMail& mail)
{
    RowLines lines;
    // A sent mail shows its recipients, since its sender says little in the list. A received one
    // shows the sender's name, or the address when the name is blank.
    if (mail.isSent)
        lines.first = QStringLiteral("An: ") + mail.recipients;
    else
        lines.first = mail.senderName.trimmed().isEmpty() ? mail.senderEmail : mail.senderName;
    lines.date = dateText(mail.receivedAt);
    lines.second = subjectText(mail);
    lines.third = mail.outlookFolder;
    if (mail.companyName && !mail.companyName->isEmpty())
        lines.third += QStringLiteral(" · ") + *mail.companyName;
    return lines;
}

QStringList linkKinds()
{
    // These keys are what linkMenuText and linkDialogTitle compare with. A kind added here without
    // a branch there would get the wording for "issue".
    return {QStringLiteral("issue"), QStringLiteral("change"), QStringLiteral("invoice")};
}

QString linkMenuText(const QString& kind)
{
    if (kind == QLatin1String("change"))
        return QStringLiteral("Nachtrag");
    if (kind == QLatin1String("invoice"))
        return QStringLiteral("Rechnung");
    // Reached by "issue" and by any unknown kind.
    return QStringLiteral("Mangel / Aufgabe / RFI");
}

QString linkDialogTitle(const QString& kind)
{
    if (kind == QLatin1String("change"))
        return QStringLiteral("Mit Nachtrag verknüpfen");
    if (kind == QLatin1String("invoice"))
        return QStringLiteral("Mit Rechnung verknüpfen");
    return QStringLiteral("Mit Mangel / Aufgabe verknüpfen");
}

QList<ProjectMailRepository::Candidate> filterCandidates(const QList<ProjectMailRepository::Candidate>& candidates,
                                                         const QString& search)
{
    // Both sides are lowered, so case does not matter. An empty search returns the full list, and
    // matches keep their order.
    const QString query = search.toLower();
    if (query.isEmpty())
        return candidates;
    QList<ProjectMailRepository::Candidate> shown;
    for (const ProjectMailRepository::Candidate& candidate : candidates)
        if (candidate.label.toLower().contains(query))
            shown.append(candidate);
    return shown;
}

QString chipText(const ProjectMailLink& link)
{
    // The id stands in when the label is empty, so the chip is not left blank.
    return link.label.isEmpty() ? link.id : link.label;
}

int companyChoice(const ProjectMail& mail, const QList<ProjectCompany>& participants)
{
    if (!mail.companyId)
        return 0;
    // The result is shifted by one because 0 means no firm: the third participant gives 3. A
    // company that is no longer among the participants also gives 0.
    for (qsizetype i = 0; i < participants.size(); ++i)
        if (participants[i].company.id == *mail.companyId)
            return int(i) + 1;
    return 0;
}

namespace {

bool existingFileBelow(const QString& path, const QString& directory, const QStringList& suffixes)
{
    if (path.isEmpty() || directory.isEmpty())
        return false;
    bool suffixOk = false;
    for (const QString& suffix : suffixes)
        suffixOk |= path.endsWith(suffix, Qt::CaseInsensitive);
    if (!suffixOk)
        return false;
    // Both paths are made absolute and their ".." parts resolved before the comparison:
    // "/archiv/../x.msg" becomes "/x.msg" and fails the test against "/archiv".
    const QString base = QDir::cleanPath(QDir(directory).absolutePath());
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash matters: without it "/archiv2/x.msg" would pass as lying below "/archiv".
    if (!cleaned.startsWith(base + QLatin1Char('/')))
        return false;
    // A link may point anywhere: its target must lie below the folder too.
    const QFileInfo info(cleaned);
    // canonicalFilePath follows links and is empty for a path that does not exist, so this step
    // also tests existence. The folder is resolved as well, so one that is itself reached through
    // a link still matches its files.
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    return !canonical.isEmpty() && !canonicalBase.isEmpty() && canonical.startsWith(canonicalBase + QLatin1Char('/'));
}

} // namespace

bool archivePathAllowed(const QString& path, const QString& archiveDirectory)
{
    if (path.isEmpty() || archiveDirectory.isEmpty())
        return false;
    if (!path.endsWith(QStringLiteral(".msg"), Qt::CaseInsensitive) &&
        !path.endsWith(QStringLiteral(".eml"), Qt::CaseInsensitive))
        return false;
    const QString base = QDir::cleanPath(QDir(archiveDirectory).absolutePath());
    // Compares text only and does not ask whether the file exists, so it also answers for an
    // archived mail that is not on this device. Links are not followed here; archiveFileReady does
    // that.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(base + QLatin1Char('/'));
}

bool archiveFileReady(const QString& path, const QString& archiveDirectory)
{
    // isFile excludes a folder whose name happens to end in one of the suffixes.
    return existingFileBelow(path, archiveDirectory, {QStringLiteral(".msg"), QStringLiteral(".eml")}) &&
           QFileInfo(path).isFile();
}

bool openedCopyAllowed(const QString& path, const QString& openDirectory)
{
    // Stricter than the archive in one point: only ".eml" is accepted, so a ".msg" in the open
    // folder is refused.
    return existingFileBelow(path, openDirectory, {QStringLiteral(".eml")}) && QFileInfo(path).isFile();
}

QString archivedMissingText()
{
    return QStringLiteral("Die archivierte Mail liegt nicht auf diesem Gerät und ist noch nicht in der Cloud.");
}

} // namespace ProjectMailTexts
