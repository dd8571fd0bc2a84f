/*
 * Finds a document template by trying the firm's folder, then the standard folder, then the
 * built-in text, and writes edited ones back to the same places. Reads pass through readText and
 * readTemplateFile, which turn a failure into "none" so that load and loadRich move on to the next
 * source. Failed writes and deletions end in a ZarnError instead. The loading, saving and
 * resetting methods check the id with byId before they touch a file. render works apart from the
 * disk, on a text it is handed.
 */
#include "core/templates/template_store.h"

#include "core/platform/data_folder.h"
#include "core/platform/durable_file.h"
#include "core/platform/regular_file.h"
#include "core/templates/rich_template.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <optional>

namespace {

const QString standardFolder = QStringLiteral("Standard");

} // namespace

TemplateStore::TemplateStore(QString root) : m_root(std::move(root)) {}

TemplateStore TemplateStore::inDataFolder()
{
    return TemplateStore(ZarnPath::join(ZarnPlatform::dataDirectory(), QStringLiteral("Vorlagen")));
}

QString TemplateStore::folder(const QString& company) const
{
    return ZarnPath::join(m_root, company.trimmed().isEmpty() ? standardFolder : safeFolder(company));
}

QString TemplateStore::safeFolder(const QString& company)
{
    static const QRegularExpression reserved(QStringLiteral("[\\\\/:*?\"<>|]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Windows drops trailing dots and blanks from a name, so ".. .." would name the parent.
    static const QRegularExpression dots(QStringLiteral("^[.\\s]+$"));
    QString name = company;
    // Reserved characters go first because each run of them leaves a blank that may sit beside
    // another: "A/B: C" becomes "A B  C" here and "A B C" after the next step.
    name.replace(reserved, QStringLiteral(" "));
    name.replace(blanks, QStringLiteral(" "));
    name = name.trimmed();
    // "../.." has become ".. .." by now, so the check has to follow the replacements; before them
    // the slash would keep the pattern from matching.
    if (name.isEmpty() || dots.match(name).hasMatch())
        return standardFolder;
    return name;
}

namespace {

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// The text of a template file as the store reads it: readText with CR LF as LF; none when it
// is blank.
std::optional<QString> readTemplateFile(const QString& path)
{
    std::optional<QString> text = TemplateStore::readText(path);
    if (!text)
        return std::nullopt;
    // save writes CR LF while the built-in texts have LF; one form in memory lets loadRich compare
    // texts without line endings counting as a difference.
    text->replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// Also replaces a file that is already there, so ensureDefaults asks for existence first. The text
// goes out as given; a caller that wants CR LF converts it before.
void writeNew(const QString& path, const QString& text)
{
    QString error;
    if (!ZarnPlatform::writeFileAtomically(path, text.toUtf8(), &error))
        throw ZarnError(QStringLiteral("Die Vorlage „%1“ konnte nicht geschrieben werden: %2")
                            .arg(QDir::toNativeSeparators(path), error));
}

void makeFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw ZarnError(QStringLiteral("Der Vorlagenordner „%1“ konnte nicht angelegt werden.")
                            .arg(QDir::toNativeSeparators(folder)));
}

void removeIfThere(const QString& path)
{
    QFile target(path);
    if (!target.exists())
        return;
    if (!target.remove())
        throw ZarnError(QStringLiteral("Die Vorlage „%1“ konnte nicht gelöscht werden: %2")
                            .arg(QDir::toNativeSeparators(path), target.errorString()));
}

} // namespace

// Takes the id as it comes; save, saveRich and reset check it with byId first, and a new method
// that writes or deletes has to do the same.
QString TemplateStore::file(const QString& id, const QString& company) const
{
    return ZarnPath::join(folder(company), id + QStringLiteral(".txt"));
}

QString TemplateStore::richFile(const QString& id, const QString& company) const
{
    return ZarnPath::join(folder(company), id + QStringLiteral(".json"));
}

// The ids are also file stems on disk: renaming one leaves the files saved under the old name
// unread. The list is built once on first use, so the references that byId hands out stay valid.
const QList<DocumentTemplate>& TemplateStore::builtIn()
{
    // The values follow the field order of DocumentTemplate. render looks at the text and not at
    // the placeholder names, so a name such as "Empfänger" in the first entry can be offered
    // without being used there.
    static const QList<DocumentTemplate> templates{
        {QStringLiteral("honorar_angebot_einleitung"),
         q("Honorarangebot – Einleitung"),
         QStringLiteral("Honorar"),
         QStringLiteral("Text vor der Honorartabelle im Angebot."),
         {q("Empfänger"), QStringLiteral("Projekt"), QStringLiteral("Projektnummer"), QStringLiteral("Leistung"),
          QStringLiteral("Datum"), QStringLiteral("Absender")},
         q("Sehr geehrte Damen und Herren\n\nFür das Bauvorhaben {Projekt} unterbreiten wir Ihnen gerne unser Angebot "
           "für folgende Leistungen: {Leistung}.\n\nDie Honorarberechnung und der Leistungsumfang sind nachfolgend "
           "aufgeführt.")},
        {QStringLiteral("honorar_angebot_schluss"),
         q("Honorarangebot – Schluss"),
         QStringLiteral("Honorar"),
         q("Text nach der Honorartabelle (Gültigkeit, Grundlagen, Gruss)."),
         {q("Gültig bis"), QStringLiteral("Zahlungsfrist"), QStringLiteral("Absender"), QStringLiteral("Firma")},
         q("Das Angebot ist gültig bis {Gültig bis}. Rechnungsstellung als Akonto nach Leistungsstand, zahlbar innert "
           "{Zahlungsfrist} Tagen.\n\nWir freuen uns auf die Zusammenarbeit.\n\nFreundliche "
           "Grüsse\n{Absender}\n{Firma}")},
        {QStringLiteral("honorar_rechnung_text"),
         q("Honorarrechnung – Text"),
         QStringLiteral("Honorar"),
         q("Text über der Rechnungstabelle."),
         {q("Empfänger"), QStringLiteral("Projekt"), QStringLiteral("Rechnungsart"), QStringLiteral("Rechnungsnummer"),
          QStringLiteral("Leistung")},
         q("Für unsere Leistungen ({Leistung}) beim Bauvorhaben {Projekt} stellen wir Ihnen folgende {Rechnungsart} in "
           "Rechnung.")},
        {QStringLiteral("zahlungsbedingungen"),
         QStringLiteral("Zahlungsbedingungen"),
         QStringLiteral("Honorar"),
         QStringLiteral("Unter jeder Honorarrechnung."),
         {QStringLiteral("Zahlbar bis"), QStringLiteral("Zahlungsfrist"), QStringLiteral("IBAN"),
          QStringLiteral("Firma")},
         q("Zahlbar innert {Zahlungsfrist} Tagen bis {Zahlbar bis} ohne Abzug auf IBAN {IBAN}.\n\nBesten Dank für "
           "Ihren "
           "Auftrag.")},
        {QStringLiteral("mitteilung_schadensumlage"),
         QStringLiteral("Mitteilung Schadensumlage"),
         QStringLiteral("Controlling"),
         q("Schreiben an den Verursacher bei „Nachtrag mit Schadensumlage“."),
         {QStringLiteral("Projektnummer"), QStringLiteral("Projekt"), QStringLiteral("Schadensursache"),
          q("Geschädigte Firma"), QStringLiteral("Nachtrag"), QStringLiteral("Betrag"), QStringLiteral("Belastung"),
          QStringLiteral("Absender")},
         q("Sehr geehrte Damen und Herren,\n\nbeim Bauvorhaben {Projektnummer} {Projekt} wurde folgender Schaden "
           "festgestellt, der Ihrem Leistungsbereich zugeordnet wird:\n\n{Schadensursache}\n\nDie Firma {Geschädigte "
           "Firma} hat für die Behebung den Nachtrag {Nachtrag} über {Betrag} netto gestellt.\n\nWir teilen Ihnen mit, "
           "dass dieser Betrag als Belastung {Belastung} Ihrem Auftrag zugeordnet und bei Ihrer Schlussrechnung in "
           "Abzug gebracht wird.\n\nSollten Sie Einwände haben, bitten wir um eine schriftliche Stellungnahme "
           "innerhalb von 14 Tagen ab Erhalt dieses Schreibens.\n\nMit freundlichen Grüßen\n{Absender}")},
    };
    return templates;
}

const DocumentTemplate& TemplateStore::byId(const QString& id)
{
    for (const DocumentTemplate& t : builtIn()) {
        if (t.id == id)
            return t;
    }
    throw ZarnError(QStringLiteral("Es gibt keine Vorlage „%1“.").arg(id));
}

void TemplateStore::ensureDefaults() const
{
    const QString standard = folder();
    if (!QDir().mkpath(standard))
        throw ZarnError(QStringLiteral("Der Vorlagenordner „%1“ konnte nicht angelegt werden.").arg(standard));
    const QString readme = ZarnPath::join(m_root, readmeName);
    if (!QFileInfo::exists(readme))
        writeNew(readme, q("ZARNOVA – Druckvorlagen\n\nStandard\\  gilt für alle Firmen.\n<Firmenname>\\  (gleicher "
                           "Name wie unter Administration → Firma) ersetzt einzelne Vorlagen für diese Firma.\n\n"
                           "Platzhalter stehen in geschweiften Klammern, z. B. {Projekt}. Welche es gibt, zeigt "
                           "ZARNOVA unter Administration → Vorlagen.\nDie Dateien sind UTF-8-Text und lassen sich "
                           "auch mit dem Editor bearbeiten.\n"));
    for (const DocumentTemplate& t : builtIn()) {
        const QString path = file(t.id);
        // Existence alone counts: a file the user has emptied stays empty on disk, and load then
        // answers with the built-in text.
        if (!QFileInfo::exists(path))
            writeNew(path, t.defaultText);
    }
}

RichTemplate TemplateStore::loadRich(const QString& id, const QString& company) const
{
    const DocumentTemplate& builtIn = byId(id);
    QStringList folders;
    if (!company.trimmed().isEmpty())
        folders << company;
    folders << QString();
    for (const QString& firm : folders) {
        const QString plainPath = file(id, firm);
        const QString richPath = richFile(id, firm);
        const std::optional<QString> plain = readTemplateFile(plainPath);
        const std::optional<QString> richText = readTemplateFile(richPath);
        const std::optional<RichTemplate> rich = richText ? RichTemplate::tryParse(*richText) : std::nullopt;
        if (!rich && !plain)
            continue;
        if (!rich)
            return RichTemplate::fromPlain(*plain);
        // The texts are compared before the times because saveRich writes the plain file last,
        // which can make it newer after an ordinary save. Rich at 10:00:00 and plain at 10:00:01
        // with equal text keeps the layout; a plain text changed at 10:05 wins. Trimming keeps a
        // final line break from counting as a change.
        if (plain && plain->trimmed() != rich->plainText().trimmed()) {
            const QDateTime plainTime = QFileInfo(plainPath).lastModified();
            const QDateTime richTime = QFileInfo(richPath).lastModified();
            if (plainTime.isValid() && richTime.isValid() && plainTime > richTime)
                return RichTemplate::fromPlain(*plain, rich->font(), rich->size());
        }
        return *rich;
    }
    return RichTemplate::fromPlain(builtIn.defaultText);
}

QString TemplateStore::load(const QString& id, const QString& company) const
{
    const DocumentTemplate& builtIn = byId(id);
    if (!company.trimmed().isEmpty()) {
        if (std::optional<QString> text = readTemplateFile(file(id, company)))
            return *text;
    }
    return readTemplateFile(file(id)).value_or(builtIn.defaultText);
}

// Tests for existence, not content: a blank or invalid file makes this true although load and
// loadRich pass over it.
bool TemplateStore::hasCompanyVersion(const QString& id, const QString& company) const
{
    if (company.trimmed().isEmpty())
        return false;
    return QFileInfo::exists(file(id, company)) || QFileInfo::exists(richFile(id, company));
}

// Leaves an existing rich file in place. loadRich then sees a differing, newer plain file and
// returns the new text in the rich one's font and size.
void TemplateStore::save(const QString& id, const QString& text, const QString& company) const
{
    // Only the built-in ids name files, so no id reaches outside the folder.
    byId(id);
    const QString path = file(id, company);
    makeFolderOf(path);
    QString lines = text;
    // Two steps make mixed input uniform: "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    // Replacing LF directly would turn the first break into CR CR LF.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    writeNew(path, lines);
}

void TemplateStore::saveRich(const QString& id, const RichTemplate& rich, const QString& company) const
{
    byId(id);
    const QString path = richFile(id, company);
    makeFolderOf(path);
    // If the plain file cannot be written after this, the older one stays behind and loadRich
    // still prefers the new rich file.
    writeNew(path, rich.encode());
    save(id, rich.plainText(), company);
}

void TemplateStore::reset(const QString& id, const QString& company) const
{
    const DocumentTemplate& builtIn = byId(id);
    if (!company.trimmed().isEmpty()) {
        removeIfThere(file(id, company));
        removeIfThere(richFile(id, company));
        return;
    }
    // The rich file has to go as well: if it stayed, loadRich would go on using its font and size
    // for the restored text.
    removeIfThere(richFile(id));
    save(id, builtIn.defaultText);
}

std::optional<QString> TemplateStore::readText(const QString& path)
{
    const std::optional<QByteArray> bytes = ZarnPlatform::readRegularFile(path, maxFileBytes);
    if (!bytes)
        return std::nullopt;
    // The mark is kept as a character by the decoder, so exactly the first one goes.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode returns a proxy and the bytes are converted when it becomes a QString, so hasError
    // means something only after this line. Being stateless, the decoder also reports a sequence
    // cut off at the end of the file.
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    const qsizetype mark = text.indexOf(QChar(0xFEFF));
    if (mark >= 0)
        text.remove(mark, 1);
    return text;
}

QString TemplateStore::render(const QString& text, const QHash<QString, QString>& values)
{
    // Braces are excluded inside the name, so "{{Projekt}}" matches its inner pair and keeps the
    // outer braces. The 40 characters include blanks that are trimmed off later.
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}\\n]{1,40})\\}"));
    QString result;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const auto value = values.constFind(match.captured(1).trimmed());
        // A name without a value leaves last where it was, so the placeholder is copied along with
        // the next piece. With only Projekt known, "A {X} B {Projekt}" skips the match at 2, then
        // copies 0 to 8 and appends the value. An empty value does count and removes the
        // placeholder.
        if (value == values.constEnd())
            continue;
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += *value;
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}
