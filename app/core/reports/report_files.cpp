/*
 * Stores generated reports in per-project folders and builds the damage notice, a letter as PDF
 * plus a mail draft that carries it. DamageNoticeFiles::write() drives the second part: it makes
 * the letter in memory, stores it through writeToProject(), derives the mail's path from the
 * returned one and then writes the message. Folder and file names made here go through safe(), and
 * each write ends in the local writeFile(), which turns a failed write into a ZarnError. Opening
 * and revealing are left to FileOpener.
 */
#include "core/reports/report_files.h"

#include "core/format/zarn_format.h"
#include "core/platform/data_folder.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_opener.h"
#include "core/reports/pdf_fonts.h"
#include "core/reports/report_document.h"
#include "core/reports/report_pdf_kit.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString crlf = QStringLiteral("\r\n");
// The letter's own fixed colour; the colours of the print layout have no effect on it.
const QColor letterBlue(0x17, 0x69, 0xAA);

// Wraps a header value as one MIME encoded word, so umlauts survive in a header that is plain
// ASCII. Line breaks in the text end up inside the Base64 and cannot start another header line.
QString encodedWord(const QString& text)
{
    return QStringLiteral("=?utf-8?B?") + QString::fromLatin1(text.toUtf8().toBase64()) + QStringLiteral("?=");
}

// Base64 in lines of 76 characters; an empty text gives one empty line.
QString base64Lines(const QByteArray& bytes)
{
    const QString encoded = QString::fromLatin1(bytes.toBase64());
    QStringList lines;
    // 57 bytes fill one line. 100 bytes give 136 characters, so one line of 76 and one of 60.
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        lines.append(encoded.mid(at, 76));
    return lines.isEmpty() ? QString() : lines.join(crlf);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QString error;
    if (!ZarnPlatform::writeFileAtomically(path, bytes, &error)) {
        // The two-argument arg() fills both places in one pass, so a "%2" that happens to be in
        // the path is not replaced by the error text.
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2")
                            .arg(QDir::toNativeSeparators(path), error));
    }
}

// A space that belongs to the letter head: a gap at the top of a page would be dropped.
ReportBlock space(double height)
{
    return ReportBlock::box(ReportBlock::gap(height), {});
}

} // namespace

QString ReportFiles::projectDirectory(const QString& label, const QString& fallback)
{
    // Only an empty label takes the fallback. A label of blanks counts as given and becomes "_".
    const QString name = safe(label.isEmpty() ? fallback : label);
    const QString folder = ZarnPath::join({ZarnPlatform::dataDirectory(), QStringLiteral("Berichte"), name});
    // mkpath() also succeeds when the folder is already there, so repeated reports for a project
    // pass.
    if (!QDir().mkpath(folder)) {
        throw ZarnError(
            QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(QDir::toNativeSeparators(folder)));
    }
    return folder;
}

QString ReportFiles::writeToProject(const QString& label, const QString& fallback, const QString& name,
                                    const QByteArray& pdf)
{
    // The suffix is added after safe(), and the folder is created as a side effect of asking for
    // its path, before the write.
    const QString path = ZarnPath::join(projectDirectory(label, fallback), safe(name) + QStringLiteral(".pdf"));
    writeFile(path, pdf);
    return path;
}

// Takes the path as it stands: neither safe() nor the project folder applies here.
void ReportFiles::writeBytes(const QString& path, const QByteArray& bytes)
{
    writeFile(path, bytes);
}

QString ReportFiles::safe(const QString& text)
{
    // One class for both, so "2: Nord" gives one "_" and not two.
    static const QRegularExpression reserved(QStringLiteral("[\\\\/:*?\"<>|\\s]+"));
    static const QRegularExpression dots(QStringLiteral("^\\.+$"));
    QString result = text;
    result.replace(reserved, QStringLiteral("_"));
    // Checked after the replacement, on the name as it will be used: ".." gives "_", while "a..b"
    // and an empty text stay as they are.
    if (dots.match(result).hasMatch())
        return QStringLiteral("_");
    return result;
}

QString ReportFiles::dateStamp(const ZarnDateTime& time)
{
    const QDate day = time.date();
    // Month and day are padded to two digits in base 10, so names of the same year sort by date.
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

void ReportFiles::open(const QString& path)
{
    FileOpener::open(path);
}

void ReportFiles::reveal(const QString& path)
{
    QString error;
    // The folder is taken from the path alone, so it is shown even when the file itself no longer
    // exists.
    if (!FileOpener::tryOpen(QFileInfo(path).absolutePath(), &error))
        qDebug().noquote() << (QStringLiteral("Ausgabe nicht gezeigt (") + path + QStringLiteral("): ") + error);
}

DamageNoticeFiles::Written DamageNoticeFiles::write(const QString& body, const QString& recipient,
                                                    const QString& projectId, const QString& projectName,
                                                    const QString& projectNumber, const QString& company,
                                                    const QString& chargeCode, const QString& subject)
{
    // Built before anything is stored, so a letter that cannot be made leaves no file behind.
    const QByteArray letter = pdf(body, projectName, projectNumber, company, subject);
    // Still raw: writeToProject() and the attachment name below each apply safe() to it, which
    // keeps both names equal. Code "K1" and company "Bau Nord" on 5 March 2026 give
    // "Mitteilung_K1_Bau_Nord_2026-03-05".
    const QString name = QStringLiteral("Mitteilung_") + chargeCode + QLatin1Char('_') + company + QLatin1Char('_') +
                         ReportFiles::dateStamp(ZarnClock::nowLocal());
    Written written;
    written.pdf = ReportFiles::writeToProject(projectNumber, projectId, name, letter);
    // Relies on writeToProject() ending the path in ".pdf", exactly four characters, so that both
    // files share folder and stem.
    written.eml = written.pdf.chopped(4) + QStringLiteral(".eml");
    const QString mail = eml(letter, ReportFiles::safe(name) + QStringLiteral(".pdf"), body, subject, recipient);
    writeFile(written.eml, mail.toUtf8());
    return written;
}

QByteArray DamageNoticeFiles::pdf(const QString& body, const QString& projectName, const QString& projectNumber,
                                  const QString& company, const QString& subject)
{
    ReportDocument document(subject, QStringLiteral("ZARNOVA"),
                            ReportTheme::of(PdfFonts::builtInAsIs(QStringLiteral("Helvetica")), 12, Qt::black));

    ReportSection section;
    section.format = ReportPageFormat::a4();
    section.margins = QMarginsF(56, 48, 56, 48);
    section.header = [projectName, projectNumber](int, int) {
        // The empty flexible item takes the spare width and pushes the project text to the right
        // margin.
        const ReportBlock row =
            ReportBlock::row({ReportRowItem::natural(ReportBlock::text(
                                  QStringLiteral("ZARNOVA"), {.size = 18, .color = letterBlue, .bold = true})),
                              ReportRowItem::flex(1, ReportBlock()),
                              ReportRowItem::natural(
                                  ReportBlock::text(projectNumber + QStringLiteral(" · ") + projectName, {.size = 9}))},
                             ReportCross::center);
        return ReportBlock::column(
            {row, ReportBlock::gap(8), ReportBlock::box(ReportBlock::gap(1.2), {.fill = letterBlue})});
    };
    section.footer = [](int page, int count) {
        return ReportBlock::text(QStringLiteral("Erstellt mit ZARNOVA · Seite %1/%2").arg(page).arg(count),
                                 {.size = 8, .color = QColor(0x75, 0x75, 0x75)}, {.align = ReportAlign::right});
    };
    section.content = {
        space(16), ReportBlock::text(company, {.bold = true}),
        space(18), ReportBlock::text(ZarnFormat::date(ZarnClock::nowLocal()), {}, {.align = ReportAlign::right}),
        space(14), ReportBlock::text(subject, {.size = 12, .bold = true}),
        space(12)};
    // One block per paragraph, each with 8 points below it. A long body flows on to further pages
    // with the same header and footer.
    for (const QString& piece : ReportPdfKit::paragraphsOf(body))
        section.content.append(ReportBlock::text(piece, {.size = 10.5}, {.lineSpacing = 2}).padded(0, 0, 0, 8));
    document.addSection(std::move(section));
    return document.save();
}

QString DamageNoticeFiles::eml(const QByteArray& attachment, const QString& attachmentName, const QString& body,
                               const QString& subject, const QString& recipient)
{
    // Both parts are Base64, which has no hyphen, so the boundary line cannot occur inside them.
    const QString boundary = QStringLiteral("ZARNOVA-") + QString::number(ZarnClock::nowMicros());
    QString to = recipient;
    // The recipient goes into its header line unencoded, where a line break would end that line
    // early.
    to.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    QString text = body;
    // Reduced to LF first, since replacing LF directly would turn an existing CR LF into CR CR LF.
    // "a\r\nb\nc" becomes "a\r\nb\r\nc".
    text.replace(crlf, QStringLiteral("\n")).replace(QLatin1Char('\n'), crlf);
    const QString name = QLatin1Char('"') + encodedWord(attachmentName) + QLatin1Char('"');
    // The order is fixed by MIME: the empty entries are the blank lines that end the message's and
    // each part's headers, and the last one gives the closing boundary its line end. "X-Unsent: 1"
    // asks the mail program to open the message as a draft.
    const QStringList lines{
        QStringLiteral("X-Unsent: 1"),
        QStringLiteral("To: ") + to,
        QStringLiteral("Subject: ") + encodedWord(subject),
        QStringLiteral("MIME-Version: 1.0"),
        QStringLiteral("Content-Type: multipart/mixed; boundary=\"") + boundary + QLatin1Char('"'),
        QString(),
        QStringLiteral("--") + boundary,
        QStringLiteral("Content-Type: text/plain; charset=utf-8"),
        QStringLiteral("Content-Transfer-Encoding: base64"),
        QString(),
        base64Lines(text.toUtf8()),
        QStringLiteral("--") + boundary,
        QStringLiteral("Content-Type: application/pdf; name=") + name,
        QStringLiteral("Content-Disposition: attachment; filename=") + name,
        QStringLiteral("Content-Transfer-Encoding: base64"),
        QString(),
        base64Lines(attachment),
        QStringLiteral("--") + boundary + QStringLiteral("--"),
        QString(),
    };
    return lines.join(crlf);
}
