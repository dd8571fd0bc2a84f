/*
 * Gathers a problem description, system facts and error logs into one ZIP and prepares a mail that
 * points to it. create builds the texts, passes each log through withoutSecrets and keeps the
 * archive in memory until it is finished; only then is the output folder made and the file
 * written. The path it returns is what mailto names in the mail body, so create comes first. The
 * methods are static and share no mutable state, and one clock reading dates everything in a
 * package.
 */
#include "core/help/support_package.h"

#include "core/diagnostics/error_log.h"
#include "core/files/zip_writer.h"
#include "core/platform/durable_file.h"
#include "core/util/app_version.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <QThread>
#include <QtGlobal>

namespace {

const QString crlf = QStringLiteral("\r\n");

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Every line end (CR LF, CR or LF) as CR LF.
QString crlfLines(const QString& text)
{
    // CR LF must shrink to LF before lone CRs are changed, or one line end would become two.
    // "a\r\nb\rc" goes to "a\nb\rc", then "a\nb\nc", and only the last step writes CR LF.
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.replace(QLatin1Char('\n'), crlf);
    return out;
}

// A file that cannot be opened raises an error instead of giving empty bytes, so create never
// packs an empty log in its place.
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Das Fehlerprotokoll „%1“ lässt sich nicht lesen: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    return file.readAll();
}

// The replacements run in this order: a bearer token is a JWT too, and "Bearer ***" reads better.
QString redacted(const QString& text, bool* changed)
{
    // The look-behind wants no letter or digit before the word, so it is not found inside a longer
    // one.
    static const QRegularExpression bearer(QStringLiteral("(?<![A-Za-z0-9])(bearer)(\\s+)[A-Za-z0-9._~+/=-]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jwt(QStringLiteral("eyJ[A-Za-z0-9_-]{4,}\\.[A-Za-z0-9_-]{4,}\\.[A-Za-z0-9_-]*"));
    static const QRegularExpression dpapi(QStringLiteral("(?<![A-Za-z0-9])(dpapi:)[A-Za-z0-9+/=_-]+"),
                                          QRegularExpression::CaseInsensitiveOption);
    // The name may follow an underscore but not a letter or digit, and must end where it stands:
    // "db_password=x" matches, "passwords=x" does not. Group 2 takes an optional closing quote and
    // the ":" or "=", so JSON keys match too. Group 3 is the value: quoted with its quotes, or
    // bare up to a blank or a delimiter.
    static const QRegularExpression parameter(
        QStringLiteral("(?<![A-Za-z0-9])(apikey|access_token|refresh_token|password)(?![A-Za-z0-9])"
                       "([\"']?\\s*[:=]\\s*)(\"(?:[^\"\\\\\\r\\n]|\\\\.)*\"|'[^'\\r\\n]*'|[^\\s&,;\"'}\\]]+)"),
        QRegularExpression::CaseInsensitiveOption);

    QString out = text;
    const auto replace = [&out, changed](const QRegularExpression& pattern, const QString& with) {
        const QString before = out;
        out.replace(pattern, with);
        *changed = *changed || out != before;
    };
    replace(bearer, QStringLiteral("\\1\\2***"));
    replace(jwt, QStringLiteral("***"));
    replace(dpapi, QStringLiteral("\\1***"));

    // A quoted value keeps its quotes, so JSON stays JSON.
    QString result;
    // End of the last value replaced; the text between two values is copied unchanged from here.
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = parameter.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString value = match.captured(3);
        // Each alternative of group 3 takes at least one character, so front() has something to
        // read.
        const QChar quote = value.front();
        const QString hidden = (quote == QLatin1Char('"') || quote == QLatin1Char('\''))
                                   ? QString(quote) + QStringLiteral("***") + quote
                                   : QStringLiteral("***");
        result += out.mid(from, match.capturedStart(3) - from) + hidden;
        from = match.capturedEnd(3);
        *changed = *changed || value != hidden;
    }
    // A match ends past position 0, so 0 means that no parameter was found.
    if (from == 0)
        return out;
    return result + out.mid(from);
}

} // namespace

QString SupportPackage::supportAddress(const QString& setting)
{
    // Only the setting is tested for "@"; the built-in address is handed on as it is, so callers
    // must expect an empty result.
    const QString trimmed = setting.trimmed();
    return trimmed.contains(QLatin1Char('@')) ? trimmed : builtInEmail();
}

QString SupportPackage::date(const ZarnDateTime& time)
{
    const ZarnDateTime local = time.toLocal();
    // arg fills the lowest markers left: the year takes %1, then the two-argument call fills %2
    // and %3.
    return QStringLiteral("%1-%2-%3").arg(local.year()).arg(twoDigits(local.month()), twoDigits(local.day()));
}

QString SupportPackage::stamp(const ZarnDateTime& time)
{
    const ZarnDateTime local = time.toLocal();
    // Without colons the stamp can stand in a Windows file name, and names sort by time.
    return date(local) + QLatin1Char('_') + twoDigits(local.hour()) + twoDigits(local.minute()) +
           twoDigits(local.second());
}

QString SupportPackage::descriptionText(const QString& description, const QString& contact)
{
    const QString trimmed = description.trimmed();
    // An empty description gets a placeholder, while an empty contact leaves out its line and the
    // blank line before it.
    QString text = QStringLiteral("Beschreibung:") + crlf +
                   (trimmed.isEmpty() ? QStringLiteral("(keine Beschreibung)") : crlfLines(trimmed)) + crlf;
    const QString who = contact.trimmed();
    if (!who.isEmpty())
        text += crlf + QStringLiteral("Kontakt: ") + crlfLines(who) + crlf;
    return text;
}

QString SupportPackage::systemInfo(const QString& dataDirectory, const ZarnDateTime& created, const QString& page)
{
    const ZarnDateTime local = created.toLocal();
#ifdef Q_OS_WIN
    const QString system = QStringLiteral("windows ") + QSysInfo::productVersion();
#else
    const QString system = QStringLiteral("linux ") + QSysInfo::prettyProductName();
#endif
    QStringList lines{
        AppVersion::product() + QLatin1Char(' ') + AppVersion::label() + QStringLiteral(" (Build ") +
            QString::number(AppVersion::build()) + QLatin1Char(')'),
        QStringLiteral("Erstellt: ") + date(local) + QLatin1Char(' ') + twoDigits(local.hour()) + QLatin1Char(':') +
            twoDigits(local.minute()) + QLatin1Char(':') + twoDigits(local.second()),
        QStringLiteral("Seite: ") + (page.trimmed().isEmpty() ? QStringLiteral("–") : page.trimmed()),
        QStringLiteral("Betriebssystem: ") + system,
        QStringLiteral("Prozessoren: ") + QString::number(QThread::idealThreadCount()),
        QStringLiteral("Sprache: ") + QLocale::system().name(),
        QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
    };
    // The data folder is listed only when known, whereas a missing page keeps its line with a
    // dash.
    if (!dataDirectory.isEmpty())
        lines.append(QStringLiteral("Datenordner: ") + QDir::toNativeSeparators(QDir(dataDirectory).absolutePath()));
    return lines.join(crlf) + crlf;
}

QByteArray SupportPackage::withoutSecrets(const QByteArray& log)
{
    bool changed = false;
    const QString text = redacted(QString::fromUtf8(log), &changed);
    // When nothing was replaced the input itself is returned, since decoding and encoding again
    // would alter bytes that are not valid UTF-8.
    return changed ? text.toUtf8() : log;
}

QString SupportPackage::create(const QString& contact, const QString& dataDirectory, const QString& description,
                               bool withLogs, const std::optional<QString>& logFolder, const QString& outputFolder,
                               const QString& page)
{
    // Read once, so the file name, the creation time in system.txt and the choice of log days
    // agree even when midnight passes meanwhile.
    const ZarnDateTime now = ZarnClock::nowLocal();
    ZipWriter zip;
    zip.addFile(QStringLiteral("beschreibung.txt"), descriptionText(description, contact).toUtf8());
    zip.addFile(QStringLiteral("system.txt"), systemInfo(dataDirectory, now, page).toUtf8());
    if (withLogs) {
        int added = 0;
        if (logFolder && !logFolder->isEmpty()) {
            const QDir folder(*logFolder);
            // Today comes first, then the time 24 hours earlier. That is 86,400,000,000
            // microseconds, more than a 32-bit int holds, hence the LL on the first factor.
            for (const ZarnDateTime& day : {now, now.addMicros(-24LL * 3600 * 1000 * 1000)}) {
                const QString name = ErrorLog::fileNameFor(day.toQDateTime());
                const QString path = folder.filePath(name);
                // A day without a log is normal and skipped, but a log that exists and cannot be
                // opened ends the whole package with an error.
                if (!QFile::exists(path))
                    continue;
                // Secrets go before the cut, so none is left half at its start.
                QByteArray bytes = withoutSecrets(readWhole(path));
                // A longer log keeps its last 2,097,152 bytes and loses its beginning.
                if (bytes.size() > maxLogBytes)
                    bytes = bytes.right(maxLogBytes);
                zip.addFile(QStringLiteral("protokoll/") + name, bytes);
                ++added;
            }
        }
        // Also reached without a log folder, so a package with logs requested has at least one
        // entry under "protokoll/".
        if (added == 0)
            zip.addFile(QStringLiteral("protokoll/KEIN_PROTOKOLL.txt"),
                        (QStringLiteral("Für heute und gestern gibt es kein Fehlerprotokoll.") + crlf).toUtf8());
    }
    // An error up to here leaves neither a folder nor a file behind, as the archive exists only in
    // memory.
    const QByteArray archive = zip.finish();
    if (!QDir().mkpath(outputFolder))
        throw ZarnError(
            QStringLiteral("Der Ordner „%1“ lässt sich nicht anlegen.").arg(QDir::toNativeSeparators(outputFolder)));
    const QString path =
        QDir(outputFolder).absoluteFilePath(QStringLiteral("ZARNOVA_Support_") + stamp(now) + QStringLiteral(".zip"));
    QString error;
    if (!ZarnPlatform::writeFileAtomically(path, archive, &error))
        throw ZarnError(
            QStringLiteral("Die Datei „%1“ lässt sich nicht schreiben: %2").arg(QDir::toNativeSeparators(path), error));
    return path;
}

QString SupportPackage::summary(const QString& description)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString text = description.trimmed();
    // Line breaks and runs of blanks become one blank, which keeps the mail subject on one line.
    text.replace(blanks, QStringLiteral(" "));
    if (text.isEmpty())
        return QStringLiteral("Problem");
    // A text of 60 UTF-16 units stays whole. One of 61 keeps 57 and gains the ellipsis, 58 in all,
    // or one fewer when the cut would split a surrogate pair.
    if (text.size() > 60) {
        qsizetype keep = 57;
        // Never half a character outside the basic plane.
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text = text.left(keep) + QStringLiteral("…");
    }
    return text;
}

QString SupportPackage::encodeComponent(const QString& text)
{
    static const QByteArray kept = QByteArrayLiteral("-_.!~*'()");
    QString out;
    for (const char byte : text.toUtf8()) {
        // Where char is signed, bytes from 0x80 up are negative and would not print as two hex
        // digits. "ü" is the bytes C3 BC and becomes "%C3%BC".
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || kept.contains(byte))
            out += QLatin1Char(byte);
        else
            out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString SupportPackage::mailto(const QString& description, const QString& page, const QString& address,
                               const QString& packagePath)
{
    // The subject always ends in some text, because summary answers "Problem" for an empty
    // description.
    const QString subject =
        AppVersion::product() + QLatin1Char(' ') + AppVersion::label() + QStringLiteral(" – ") + summary(description);
    const QString trimmed = description.trimmed();
    QStringList body{QStringLiteral("Hallo ZARNOVA-Support,"), QString(),
                     trimmed.isEmpty() ? QStringLiteral("(Bitte beschreiben Sie das Problem.)") : crlfLines(trimmed),
                     QString()};
    if (!page.trimmed().isEmpty())
        body.append(QStringLiteral("Seite: ") + page.trimmed());
    body.append(QStringLiteral("Version: ") + AppVersion::label());
    body.append(QStringLiteral("Support-Paket (bitte anhängen): ") + QDir::toNativeSeparators(packagePath));
    // The address stays readable; only what would start a header or a fragment is encoded.
    QString to;
    // The characters encoded here fit in one UTF-16 unit, so passing them singly is enough; the
    // halves of a surrogate pair both take the other branch and stay together. "%" is encoded too,
    // so an escape already in the address is taken literally.
    for (const QChar c : address.trimmed()) {
        if (c == QLatin1Char('?') || c == QLatin1Char('&') || c == QLatin1Char('#') || c == QLatin1Char('%') ||
            c.isSpace() || c.category() == QChar::Other_Control)
            to += encodeComponent(QString(c));
        else
            to += c;
    }
    // The body is joined first and encoded as a whole, which turns its line ends into %0D%0A and
    // keeps an "&" in the description from starting a new field.
    return QStringLiteral("mailto:") + to + QStringLiteral("?subject=") + encodeComponent(subject) +
           QStringLiteral("&body=") + encodeComponent(body.join(crlf));
}
