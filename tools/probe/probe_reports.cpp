// Report kit and report files: a sample document in the firm's print layout and a damage
// notice with its e-mail draft.
#include "probe_clock.h"
#include "probe_project_check.h"
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/pdf/pdf_engine.h"
#include "core/platform/durable_file.h"
#include "core/reports/daily_report_pdf.h"
#include "core/reports/daily_report_pdf_loader.h"
#include "core/reports/report_files.h"
#include "core/reports/report_pdf_kit.h"
#include "core/reports/rich_template_pdf.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFile>

namespace {

using ZarnJson::str;

// Searches printReports() for the key and hands back the key itself when no report has it, so an
// unregistered report reads as its own key. kitSample puts the result into the document title, the
// page header and the name of the stored copy.
QString reportLabel(const QString& key)
{
    for (const PrintReport& report : printReports()) {
        if (report.key == key)
            return report.label;
    }
    return key;
}

// Every block of the kit, and text enough for several pages.
QList<ReportBlock> sampleContent(const ReportPdfKit& kit, const QString& label, const QString& number)
{
    // An empty project number becomes a dash in the title but goes into the facts unchanged, next
    // to a remark of two blanks, so the sample also feeds facts() an empty and a blank value. The
    // first check line holds ☒ (U+2612), a character outside Latin-1, which a Latin-only font
    // would have to deal with.
    QList<ReportBlock> content{
        kit.title(label,
                  QStringLiteral("Musterdokument · Projekt ") + (number.isEmpty() ? QStringLiteral("–") : number)),
        ReportBlock::gap(10),
        kit.facts({{QStringLiteral("Projekt"), QStringLiteral("Neubau Wohnhaus Nord")},
                   {QStringLiteral("Nummer"), number},
                   {QStringLiteral("Bauleitung"), kit.signerFor(QStringLiteral("Bauleitung"))},
                   {QStringLiteral("Wetter"), QStringLiteral("bewölkt, 12 °C")},
                   {QStringLiteral("Bemerkung"), QStringLiteral("  ")}}),
        ReportBlock::gap(8),
        ReportBlock::row({kit.kpi(QStringLiteral("Offene Mängel"), QStringLiteral("12"), QColor(0xD9, 0x4A, 0x4A)),
                          kit.kpi(QStringLiteral("Erledigt"), QStringLiteral("34"), QColor(0x27, 0x94, 0x5B)),
                          kit.kpi(QStringLiteral("Kosten"), QStringLiteral("1.234,50 €"), kit.primary())}),
        ReportBlock::gap(8),
        ReportBlock::wrap({ReportRowItem::natural(kit.chip(QStringLiteral("Offen"), QColor(0xD9, 0x4A, 0x4A))),
                           ReportRowItem::natural(kit.chip(QStringLiteral("In Bearbeitung"), QColor(0xE5, 0xA3, 0x23))),
                           ReportRowItem::natural(kit.chip(QStringLiteral("Erledigt"), QColor(0x27, 0x94, 0x5B)))},
                          6, 4),
        kit.section(QStringLiteral("Prüfpunkte")),
        kit.check(true, QStringLiteral("Baustelle gesichert ☒")),
        kit.check(false, QStringLiteral("Gerüst abgenommen")),
        kit.check(true, QStringLiteral("Pläne auf dem neuesten Stand – Rev. C")),
    };
    // Six sections of six paragraphs make 36 paragraphs, each followed by a gap of 4. This bulk
    // carries the sample over the page breaks; with only a few paragraphs it could end on the
    // first page and show none.
    for (int part = 1; part <= 6; ++part) {
        content.append(kit.section(QStringLiteral("Abschnitt %1").arg(part)));
        for (int i = 1; i <= 6; ++i) {
            // Each arg() call fills the lowest numbered marker still left, so the part goes into
            // %1 and the running number into %2. Part 2 with i = 3 reads "Absatz 2.3".
            content.append(kit.paragraph(
                QStringLiteral("Absatz %1.%2: Die Arbeiten am Rohbau gehen planmässig voran. Die Decke über dem "
                               "Erdgeschoss ist betoniert, die Schalung des ersten Obergeschosses steht. Für die "
                               "nächste Woche sind die Mauerarbeiten der Innenwände und die Lieferung der Fenster "
                               "vorgesehen; Kosten bisher 1.234,50 € – im Rahmen.")
                    .arg(part)
                    .arg(i)));
            content.append(ReportBlock::gap(4));
        }
    }
    content.append(kit.section(QStringLiteral("Unterschriften")));
    // Both signature fields are flex items of weight 1 with a gap of 24 at its natural width
    // between them. The left one asks signerFor() with an empty role, whereas the facts above ask
    // for the role "Bauleitung".
    content.append(ReportBlock::row(
        {ReportRowItem::flex(1, kit.signature(QStringLiteral("Bauleitung"), kit.signerFor(QString()))),
         ReportRowItem::natural(ReportBlock::gap(24)),
         ReportRowItem::flex(1, kit.signature(QStringLiteral("Unternehmer"), QStringLiteral("Muster Bau AG")))}));
    return content;
}

// The report key picks both the kit and the label. The pages are built in memory and saved once to
// a byte array, and that same array goes to the output path and, with a project number, to the
// project's report folder, so both copies have the same content.
ordered_json kitSample(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("report"), QStringLiteral("project-number")});
    const QString out = args.positional(0, QStringLiteral("<out.pdf>"));
    const QString key = args.requireOption(QStringLiteral("report"));
    // A number that is left out becomes an empty string, which shows in three places: the dash in
    // the title, the empty fact, and the copy in the project folder that is then not made.
    const QString number = args.option(QStringLiteral("project-number")).value_or(QString());
    const ReportPdfKit kit = ReportPdfKit::load(key);
    const QString label = reportLabel(key);
    // kit.document() starts the document and addPages() fills it. save() has to come after both,
    // because it can only turn into bytes what has been added by then.
    ReportDocument document = kit.document(label, kit.signerFor(QStringLiteral("ZARNOVA")));
    kit.addPages(document, ReportPdfKit::header(label, number, ZarnClock::nowLocal()),
                 sampleContent(kit, label, number));
    const QByteArray bytes = document.save();
    QString error;
    // The file has to be in place before PdfEngine opens it again below. On failure the reason
    // left in error goes into the message, and neither the result nor the project copy is made.
    if (!ZarnPlatform::writeFileAtomically(out, bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(out, error));
    // The page count is taken from the file just written and not from the builder, so it also
    // shows that the file can be read. If the engine gives no object, the command still succeeds
    // and reports 0 pages.
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(out, PdfEngine::Use::reader);
    ordered_json result{{"file", str(out)},
                        {"bytes", bytes.size()},
                        {"report", str(key)},
                        {"pages", pdf ? pdf->pageCount() : 0},
                        {"font", str(kit.layout().font)},
                        {"latinOnly", kit.latinOnly()},
                        {"primary", str(kit.primary().name(QColor::HexRgb).toUpper())},
                        {"firm", str(kit.profile().name)},
                        {"footerLine", str(kit.profile().footerLine())},
                        {"companyLogo", !kit.companyLogo().isEmpty()},
                        {"productLogo", !kit.productLogo().isEmpty()}};
    // The project id is passed as an empty string, so the number is all that names the project
    // here. The key "stored" appears in the result only in this case; without a number it is
    // absent, not null.
    if (!number.isEmpty())
        result["stored"] = str(ReportFiles::writeToProject(number, QString(), label, bytes));
    return result;
}

ordered_json notice(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments, {QStringLiteral("code"), QStringLiteral("company"), QStringLiteral("project-number"),
                    QStringLiteral("project-id"), QStringLiteral("project-name"), QStringLiteral("to"),
                    QStringLiteral("subject"), QStringLiteral("body"), QStringLiteral("now")});
    // The returned object is kept in a named local so that it lasts until the function returns.
    // Called without the variable, it would be destroyed at the end of this statement, before the
    // notice is written.
    const auto clock = fixedClock(args);
    // No option of this command is required: one that is left out turns into an empty string and
    // is passed on as such, so an empty field and a missing option look the same to write().
    const auto value = [&](const char* name) { return args.option(QLatin1String(name)).value_or(QString()); };
    // Eight strings in a row, in another order than the option list above: body, recipient,
    // project id, name, number, company, code, subject. Two swapped arguments would still compile
    // and put the text into the wrong field.
    const DamageNoticeFiles::Written written =
        DamageNoticeFiles::write(value("body"), value("to"), value("project-id"), value("project-name"),
                                 value("project-number"), value("company"), value("code"), value("subject"));
    return {{"pdf", str(written.pdf)}, {"eml", str(written.eml)}};
}

// QDate::fromString gives an invalid date for text in another format, such as "5.3.2025", and for
// days that do not exist, such as "2025-02-30". Both end in the error that names the option.
// dailyPdf calls this in its range branch alone, so the other two ways need neither date.
QDate dateOption(const ZarnToolArgs& args, const QString& option)
{
    const QString text = args.requireOption(option);
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        throw ZarnError(QStringLiteral("--%1 ist kein Datum (JJJJ-MM-TT): %2").arg(option, text));
    return date;
}

// Gives the local midnight at which the day begins. For the last day of a range this is also its
// start, not its end, so loadRange() receives both limits as days in the same form.
ZarnDateTime localDay(const QDate& date)
{
    return ZarnDateTime::local(date.year(), date.month(), date.day());
}

// The daily or weekly report of chosen reports, a date range or an ISO week, written into the
// folder under the name the report pages give it.
ordered_json dailyPdf(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments, {QStringLiteral("project"), QStringLiteral("reports"), QStringLiteral("from"), QStringLiteral("to"),
                    QStringLiteral("week"), QStringLiteral("number"), QStringLiteral("name"),
                    QStringLiteral("location"), QStringLiteral("author"), QStringLiteral("now")});
    const auto clock = fixedClock(args);
    const QString outDir = args.positional(0, QStringLiteral("<out dir>"));
    const QString projectId = args.requireOption(QStringLiteral("project"));
    // Named by the stored number and name unless the call gives others.
    const StoredProject project = storedProject(projectId);
    // The number is trimmed, so one made of blanks counts as not given and the stored number is
    // used. The name is taken as it stands and replaces the stored name even when it is empty.
    const QString number = args.option(QStringLiteral("number")).value_or(QString()).trimmed();
    const QString label = number.isEmpty() ? project.number : number;
    const QString projectName = args.option(QStringLiteral("name")).value_or(project.name);
    const QString author = args.option(QStringLiteral("author")).value_or(QStringLiteral("Bauleitung"));

    DailyReportRepository repository;
    DailyReportPdfLoader loader(repository);
    // One of the three branches below fills the days and the file name. They are tried in the
    // order reports, week, date range, and the first that applies wins, so --week is ignored
    // beside --reports. The title stays unset for chosen reports and is passed to build() as an
    // empty optional.
    QList<DailyReportDay> days;
    std::optional<QString> title;
    QString name;
    if (const std::optional<QString> ids = args.option(QStringLiteral("reports"))) {
        const QStringList wanted = ids->split(QLatin1Char(','), Qt::SkipEmptyParts);
        QList<DailyReport> chosen;
        // The walk goes over the project's own reports, so the chosen ones keep the repository's
        // order and not that of the call, and an id from another project finds no match.
        for (const DailyReport& report : repository.listForProject(projectId)) {
            if (wanted.contains(report.id))
                chosen.append(report);
        }
        // The two counts differ as soon as an id is unknown: "a,b,x" without a report x gives 2 of
        // 3 and stops the command before a PDF is built. Ids have to be distinct, since a repeated
        // one counts twice in wanted but once in chosen.
        if (chosen.size() != wanted.size())
            throw ZarnError(QStringLiteral("Nicht alle Tagesberichte wurden im Projekt gefunden."));
        days = loader.loadReports(projectId, chosen);
        name = DailyReportPdf::fileNameForDays(label, days);
    } else if (const std::optional<QString> week = args.option(QStringLiteral("week"))) {
        const QStringList parts = week->split(QLatin1Char('-'));
        bool yearOk = false;
        bool weekOk = false;
        // value() returns an empty string for a part that is not there, so "2025" fails in toInt()
        // instead of reading past the list. "2025-W10" fails because W10 is no number, and
        // "2025-10-3" because it has three parts.
        const int year = parts.value(0).toInt(&yearOk);
        const int weekNumber = parts.value(1).toInt(&weekOk);
        if (parts.size() != 2 || !yearOk || !weekOk || weekNumber < 1 || weekNumber > 53)
            throw ZarnError(QStringLiteral("--week erwartet JJJJ-WW: %1").arg(*week));
        // 4 January lies in ISO week 1 of its year, so going back to that week's Monday gives the
        // base. For 2025-10 it is a Saturday, day 6: 1 - 6 = -5 leads to 30 December 2024, and 7 *
        // 9 = 63 days more to Monday, 3 March 2025.
        const QDate fourth(year, 1, 4);
        const QDate monday = fourth.addDays(1 - fourth.dayOfWeek() + 7 * (weekNumber - 1));
        const QDate sunday = monday.addDays(6);
        days = loader.loadRange(projectId, localDay(monday), localDay(sunday));
        title = DailyReportPdf::weekTitle(weekNumber, monday, sunday);
        name = DailyReportPdf::fileNameForWeek(label, year, weekNumber);
    } else {
        const QDate from = dateOption(args, QStringLiteral("from"));
        const QDate to = dateOption(args, QStringLiteral("to"));
        days = loader.loadRange(projectId, localDay(from), localDay(to));
        title = DailyReportPdf::rangeTitle(from, to);
        name = DailyReportPdf::fileNameForRange(label, from, to);
    }

    // The PDF is built completely before the folder is created, so an error while building leaves
    // no empty folder behind.
    const QByteArray bytes = DailyReportPdf::build(
        author, days, args.option(QStringLiteral("location")).value_or(QString()), projectName, label, title);
    // mkpath() creates missing parent folders too and returns true when the folder already exists,
    // so a second run into the same folder is no error.
    if (!QDir().mkpath(outDir))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(outDir));
    const QString file = ZarnPath::join(outDir, ReportFiles::safe(name) + QStringLiteral(".pdf"));
    QString error;
    if (!ZarnPlatform::writeFileAtomically(file, bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(file, error));
    // The two arrays run in step with the days: the entries at one position give the number and
    // the photo count of the same day.
    ordered_json numbers = ordered_json::array();
    ordered_json photos = ordered_json::array();
    for (const DailyReportDay& day : days) {
        numbers.push_back(day.number);
        photos.push_back(day.photos.size());
    }
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(file, PdfEngine::Use::reader);
    return {{"file", str(file)},
            {"bytes", bytes.size()},
            {"pages", pdf ? pdf->pageCount() : 0},
            {"days", numbers},
            {"photos", photos}};
}

// A rich template file laid out on A4 pages with its own faces, headings in #102A43.
ordered_json richPdf(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {});
    const QString in = args.positional(0, QStringLiteral("<template.json>"));
    const QString out = args.positional(1, QStringLiteral("<out.pdf>"));
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht gelesen werden.").arg(in));
    const std::optional<RichTemplate> rich = RichTemplate::tryParse(QString::fromUtf8(file.readAll()));
    if (!rich)
        throw ZarnError(QStringLiteral("Die Datei „%1“ ist keine gültige Textvorlage.").arg(in));
    // The template is prepared first because the document's theme is made from its base font set
    // together with the template's own size. The same object then supplies the blocks, so text and
    // theme rest on the same faces.
    const RichTemplatePdf pdf = RichTemplatePdf::prepare(*rich);
    ReportDocument document(QStringLiteral("Textvorlage"), QStringLiteral("ZARNOVA"),
                            ReportTheme::of(pdf.baseSet(), rich->size()));
    ReportSection section;
    section.content = pdf.blocks(QColor(0x10, 0x2A, 0x43));
    document.addSection(section);
    const QByteArray bytes = document.save();
    QString error;
    if (!ZarnPlatform::writeFileAtomically(out, bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(out, error));
    // Lists each key of the font sets with the name of its regular face. "base" in the result
    // names the regular face of the set that the document's theme was made from.
    ordered_json fonts = ordered_json::object();
    for (auto it = pdf.fontSets().cbegin(); it != pdf.fontSets().cend(); ++it)
        fonts[ZarnJson::toStd(it.key())] = str(it->regular.name);
    const std::unique_ptr<PdfEngine> reader = PdfEngine::open(out, PdfEngine::Use::reader);
    return {{"file", str(out)},
            {"bytes", bytes.size()},
            {"pages", reader ? reader->pageCount() : 0},
            {"lines", rich->lines().size()},
            {"formatted", rich->isFormatted()},
            {"base", str(pdf.baseSet().regular.name)},
            {"fonts", fonts}};
}

} // namespace

// Each entry holds the command word, its usage line, a description and the handler. The handlers
// sit in the unnamed namespace, so other files reach them through this list. The usage lines are
// written by hand: a new option has to be added both here and in the handler's parse call.
QList<ZarnToolCommand> probeReportCommands()
{
    return {{QStringLiteral("kit-sample"), QStringLiteral("kit-sample --report KEY [--project-number N] <out.pdf>"),
             QStringLiteral("writes a sample document in the firm's print layout with every block of the report kit"),
             kitSample},
            {QStringLiteral("notice"),
             QStringLiteral("notice [--code C] [--company F] [--project-number N] [--project-id ID] [--project-name P] "
                            "[--to ADDR] [--subject S] [--body TEXT] [--now ISO]"),
             QStringLiteral("writes a damage notice letter and its unsent e-mail into the project's report folder"),
             notice},
            {QStringLiteral("daily-pdf"),
             QStringLiteral("daily-pdf --project ID (--reports ID,… | --from YYYY-MM-DD --to YYYY-MM-DD | --week "
                            "YYYY-WW) [--number N] [--name P] [--location L] [--author A] [--now ISO] <out dir>"),
             QStringLiteral("writes the daily or weekly report PDF of the project's site diary into the folder"),
             dailyPdf},
            {QStringLiteral("rich-pdf"), QStringLiteral("rich-pdf <template.json> <out.pdf>"),
             QStringLiteral("lays out a rich text template file as PDF with the faces of its fonts"), richPdf}};
}
