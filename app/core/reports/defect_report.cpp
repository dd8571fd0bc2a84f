/*
 * Collects a project's issues with their pictures, plan excerpts and comments, and lays them out
 * as a PDF defect report. DefectReportLoader::load does the reading: it filters and sorts the
 * issues, renders the plan excerpts grouped by plan and returns one entry for each issue kept.
 * DefectReportPdf::build takes those entries and adds the title, the counts, an optional letter
 * text, the overview tables, a detailed part for each entry and an optional confirmation to sign.
 * The layout works from the entries alone and does no database or plan file access for them.
 * Status colours and the overdue test are shared by the overview and the details, so both judge an
 * issue by the same moment passed in.
 */
#include "core/reports/defect_report.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/format/zarn_format.h"
#include "core/format/zarn_json.h"
#include "core/reports/daily_report_pdf_loader.h"
#include "core/reports/plan_excerpt_renderer.h"
#include "core/reports/report_pdf_kit.h"
#include "core/reports/report_photo.h"
#include "core/util/zarn_error.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace {

constexpr qsizetype maxPhotos = 6;
constexpr qsizetype maxComments = 5;
// Rows in one overview table: 95 entries give tables of 40, 40 and 15 rows.
constexpr qsizetype tableRows = 40;

// A payload that is not a JSON object gives an empty text, so callers can ask for a key without
// checking first.
QString payloadText(const ordered_json& payload, const char* key)
{
    return payload.is_object() ? ZarnJson::readText(payload, key) : QString();
}

// Blank parts are dropped before joining, so no separator is left standing without text beside it.
QString joinPresent(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty())
            kept.append(part);
    }
    return kept.join(QStringLiteral(" · "));
}

// The pointer refers into the issue's own location list. It holds only while that issue lives and
// its locations are not changed.
const ProjectIssueLocation* firstPlanLocation(const ProjectIssue& issue)
{
    for (const ProjectIssueLocation& location : issue.locations) {
        if (location.sourceType == QLatin1String("plan"))
            return &location;
    }
    return nullptr;
}

QString planLabel(const ProjectIssue& issue)
{
    const ProjectIssueLocation* location = firstPlanLocation(issue);
    if (!location)
        return {};
    // The location's label serves as the plan's revision: " B " becomes "Rev B", and a blank label
    // adds nothing.
    const QString revision =
        location->label.trimmed().isEmpty() ? QString() : QStringLiteral("Rev ") + location->label.trimmed();
    return joinPresent(
        {payloadText(location->payload, "planNumber"), payloadText(location->payload, "planTitle"), revision});
}

// The first location whose room has a label wins. A location without a room, or with a room id
// missing from the labels, is passed over and the search goes on.
QString roomOf(const ProjectIssue& issue, const QMap<QString, QString>& labels)
{
    for (const ProjectIssueLocation& location : issue.locations) {
        if (!location.roomId)
            continue;
        const QString label = labels.value(*location.roomId);
        if (!label.isEmpty())
            return label;
    }
    return {};
}

// The issue's pictures the report can draw, at most six; one it cannot draw takes no place and
// is named in the log.
QList<QByteArray> photosOf(ProjectIssueRepository& issues, const ProjectIssue& issue)
{
    QList<QByteArray> photos;
    QStringList leftOut;
    for (const ProjectIssueAttachment& attachment : issues.listAttachments(issue.id)) {
        // The limit counts pictures accepted, not attachments seen, so unreadable ones do not use
        // up a place. Testing it before the read spares loading files that would not be used.
        if (photos.size() >= maxPhotos)
            break;
        // Attachments that are not pictures are skipped without being noted as left out.
        if (!DefectReportLoader::isImage(attachment.fileName, attachment.mimeType))
            continue;
        std::optional<QByteArray> bytes = ReportPhoto::readFile(attachment.localPath);
        // A phone photo decodes to tens of megabytes and a report holds many until it is written.
        if (bytes && bytes->size() > largePhotoBytes)
            bytes = shrinkPhoto(*bytes);
        // shrinkPhoto returns its input unchanged when it cannot decode it, so the result still
        // has to be tested here, after shrinking.
        if (bytes && !ReportPhoto::forDocument(*bytes).isNull())
            photos.append(*bytes);
        else
            leftOut.append(attachment.fileName);
    }
    ReportPhoto::logLeftOut(QStringLiteral("Mängelbericht ") + issue.displayId(), leftOut);
    return photos;
}

// The order of the tests decides: finished comes first, then overdue, which therefore outranks the
// state, so an overdue issue in progress is red and not amber. Green is a parameter because the
// PDF passes the kit's accent colour while statusColor passes the fixed green.
QColor statusColorWith(const ProjectIssue& issue, const ZarnDateTime& now, const QColor& green)
{
    if (isFinished(issue.status))
        return green;
    if (DefectReportPdf::isOverdue(issue, now))
        return ReportColours::red;
    if (issue.status == ProjectIssueStatus::inProgress || issue.status == ProjectIssueStatus::waiting)
        return ReportColours::amber;
    if (issue.status == ProjectIssueStatus::review)
        return ReportColours::review;
    return ReportColours::red;
}

// Up to three deadlines are joined. The payload's later ones are shown even when the issue has no
// dueAt of its own.
QString dueText(const ProjectIssue& issue)
{
    QStringList parts;
    if (issue.dueAt)
        parts.append(ZarnFormat::date(*issue.dueAt));
    if (const std::optional<ZarnDateTime> followUp = ZarnFormat::toDate(payloadText(issue.payload, "followUpDueAt")))
        parts.append(QStringLiteral("Nachfrist ") + ZarnFormat::date(*followUp));
    if (const std::optional<ZarnDateTime> last = ZarnFormat::toDate(payloadText(issue.payload, "finalDueAt")))
        parts.append(QStringLiteral("letzte ") + ZarnFormat::date(*last));
    return parts.join(QStringLiteral(" · "));
}

ReportBlock cellText(const ReportPdfKit& kit, const QString& text)
{
    return ReportBlock::text(kit.t(text), {.size = 7.5});
}

// An image the report cannot read is left out rather than failing the whole document.
std::optional<ReportBlock> imageBlock(const QByteArray& bytes, const ReportImageOptions& options)
{
    // Only ZarnError counts as an unreadable picture; other exceptions still end the build.
    try {
        return ReportBlock::image(bytes, options);
    } catch (const ZarnError&) {
        return std::nullopt;
    }
}

ReportBlock signatureField(const ReportPdfKit& kit, const QString& caption)
{
    // The line to sign on is a filled box 0.7 high, with the caption below it.
    return ReportBlock::column({ReportBlock::box(ReportBlock::gap(0.7), {.fill = ReportColours::grey}),
                                ReportBlock::gap(2), kit.label(caption)});
}

} // namespace

// ---- loader -------------------------------------------------------------------

DefectReportLoader::DefectReportLoader(ProjectIssueRepository& issues, RenderExcerpt renderExcerpt, Progress onProgress)
    : m_issues(issues), m_renderExcerpt(std::move(renderExcerpt)), m_onProgress(std::move(onProgress))
{
}

// The returned function keeps a reference to the renderer, so the renderer must outlive the
// function and any loader holding it.
DefectReportLoader::RenderExcerpt DefectReportLoader::excerptsFrom(PlanExcerptRenderer& renderer)
{
    return [&renderer](const DefectReportExcerptRequest& pin) {
        return renderer.render(pin.planPath, pin.x, pin.y, pin.label, PlanExcerptRenderer::pinColor(pin.completed));
    };
}

bool DefectReportLoader::isImage(const QString& fileName, const QString& mimeType)
{
    // Failing this test is not final: with an empty type, or a HEIC one, the ending of the file
    // name still decides. The type is compared case-sensitively, the name in lower case.
    if (mimeType.startsWith(QLatin1String("image/")) && !mimeType.contains(QLatin1String("heic")))
        return true;
    const QString name = fileName.toLower();
    return name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg")) ||
           name.endsWith(QLatin1String(".png"));
}

QList<DefectReportEntry> DefectReportLoader::load(const QString& projectId, const DefectReportOptions& options) const
{
    // The filters add up: an issue has to pass each of them to be kept. RFIs are dropped whatever
    // the options say.
    QList<ProjectIssue> kept;
    for (const ProjectIssue& issue : m_issues.list(projectId)) {
        if (issue.kind == ProjectIssueKind::rfi)
            continue;
        if (issue.kind == ProjectIssueKind::task && !options.includeTasks)
            continue;
        if (!options.includeDone && isFinished(issue.status))
            continue;
        // No company set means all companies. Otherwise the names must match exactly apart from
        // surrounding spaces, so case counts.
        if (options.company && issue.company().trimmed() != options.company->trimmed())
            continue;
        // The id list narrows the selection further and does not override the rest: a finished
        // issue named in it is still dropped unless includeDone is set.
        if (options.onlyIssueIds && !options.onlyIssueIds->contains(issue.id))
            continue;
        kept.append(issue);
    }
    // Kinds with the higher enum value come first, then numbers ascend within a kind. Reordering
    // the enum would therefore reorder the report.
    std::stable_sort(kept.begin(), kept.end(), [](const ProjectIssue& a, const ProjectIssue& b) {
        if (a.kind != b.kind)
            return int(a.kind) > int(b.kind);
        return a.number < b.number;
    });
    const QMap<QString, QString> rooms = m_issues.roomLabels(projectId);

    // Both maps are keyed by issue id, because the pins are worked through in plan order while the
    // entries are built in report order.
    QHash<QString, std::optional<QByteArray>> excerpts;
    QHash<QString, QString> missingPlans;
    if (options.planExcerpts && m_renderExcerpt) {
        struct Pin {
            const ProjectIssue* issue;
            const ProjectIssueLocation* location;
        };
        // The pins point into the kept list and its issues, so that list must not be changed until
        // the excerpts are rendered.
        QList<Pin> pins;
        for (const ProjectIssue& issue : kept) {
            const ProjectIssueLocation* location = firstPlanLocation(issue);
            // A pin needs both coordinates. If the first plan location lacks one, the issue gets
            // no excerpt; later plan locations are not tried.
            if (location && location->x && location->y)
                pins.append({&issue, location});
        }
        // Pins of one plan one after the other, so the renderer reuses its document and pages.
        std::stable_sort(pins.begin(), pins.end(),
                         [](const Pin& a, const Pin& b) { return a.location->planPath < b.location->planPath; });
        for (qsizetype i = 0; i < pins.size(); ++i) {
            const Pin& pin = pins[i];
            // A missing file is only noted here and the renderer is still asked. The note is used
            // further down if no excerpt came back.
            if (!QFileInfo(pin.location->planPath).isFile())
                missingPlans.insert(pin.issue->id, pin.location->planPath);
            excerpts.insert(pin.issue->id,
                            m_renderExcerpt({pin.location->planPath, *pin.location->x, *pin.location->y,
                                             QString::number(pin.issue->number), isFinished(pin.issue->status)}));
            // Reported after each pin, whether or not it gave a picture, so the count reaches the
            // total.
            if (m_onProgress)
                m_onProgress(QStringLiteral("Planausschnitte %1 von %2").arg(i + 1).arg(pins.size()));
        }
    }

    QList<DefectReportEntry> entries;
    entries.reserve(kept.size());
    for (const ProjectIssue& issue : kept) {
        DefectReportEntry entry;
        entry.issue = issue;
        entry.room = roomOf(issue, rooms);
        entry.plan = planLabel(issue);
        // An issue without a pin and one whose rendering gave nothing both end up without an
        // excerpt; the missing plan path tells the layout when the file was the reason.
        entry.excerpt = excerpts.value(issue.id);
        if (!entry.excerpt)
            entry.missingPlanFile = missingPlans.value(issue.id);
        if (options.photos)
            entry.photos = photosOf(m_issues, issue);
        if (options.history) {
            const ZarnRows rows = m_issues.listComments(issue.id);
            // Takes the first five rows in the order the repository returns them; no sorting
            // happens here.
            for (qsizetype i = 0; i < rows.size() && i < maxComments; ++i) {
                // A creation time that cannot be read as a date leaves the date empty, and the
                // layout then prints the comment without one.
                entry.comments.append({ZarnFormat::toDate(rows[i].value(QStringLiteral("created_at"))),
                                       rows[i].value(QStringLiteral("author")).toString(),
                                       rows[i].value(QStringLiteral("body")).toString()});
            }
        }
        entries.append(entry);
    }
    return entries;
}

// ---- layout -------------------------------------------------------------------

bool DefectReportPdf::isOverdue(const ProjectIssue& issue, const ZarnDateTime& now)
{
    // Whole local days are compared, so an issue due today is not overdue until tomorrow, whatever
    // the hour. An issue without a deadline, or a finished one, is not overdue.
    return issue.dueAt && !isFinished(issue.status) && issue.dueAt->toLocal().date() < now.toLocal().date();
}

// Works without a loaded kit, since the green is a static colour of the kit class.
QColor DefectReportPdf::statusColor(const ProjectIssue& issue, const ZarnDateTime& now)
{
    return statusColorWith(issue, now, ReportPdfKit::green());
}

ReportBlock DefectReportPdf::statusChip(const ReportPdfKit& kit, const ProjectIssue& issue, const ZarnDateTime& now)
{
    const QString text =
        statusLabel(issue.status) + (isOverdue(issue, now) ? QStringLiteral(" · überfällig") : QString());
    // Uses the kit's accent for finished issues, as entryBlocks does for the stripe and number, so
    // the chip matches them.
    return kit.chip(text, statusColorWith(issue, now, kit.accent()));
}

ReportBlock DefectReportPdf::keepTogether(const ReportBlock& block)
{
    return ReportBlock::keepTogether(block);
}

ReportBlock DefectReportPdf::overviewTable(const ReportPdfKit& kit, const QList<DefectReportEntry>& entries,
                                           const ZarnDateTime& now)
{
    ReportTable table;
    // Number and deadline have fixed widths; the other four share what is left in the ratio 3 :
    // 1.6 : 1.8 : 1.6. These add up to 8, so the title gets 3/8 of it. The order must match the
    // headings and the cells of each row below.
    table.columns = {ReportTableColumn::fixed(44), ReportTableColumn::flex(3),   ReportTableColumn::flex(1.6),
                     ReportTableColumn::flex(1.8), ReportTableColumn::flex(1.6), ReportTableColumn::fixed(52)};
    for (const char* head : {"Nr.", "Titel", "Raum", "Firma", "Status", "Frist"}) {
        table.header.append(ReportBlock::text(kit.t(QString::fromUtf8(head)),
                                              {.size = 7.5, .color = QColor(Qt::white), .bold = true},
                                              {.align = ReportAlign::center}));
    }
    for (const DefectReportEntry& entry : entries) {
        const ProjectIssue& issue = entry.issue;
        const QString company = issue.company();
        // The trade stands in for an issue without a company; when that is empty too, the cell
        // shows a dash.
        const QString firm = !company.isEmpty() ? company : issue.trade;
        const QString status =
            statusLabel(issue.status) + (isOverdue(issue, now) ? QStringLiteral(" (überfällig)") : QString());
        table.rows.append({cellText(kit, issueDisplayId(issue.kind, issue.number)), cellText(kit, issue.title),
                           cellText(kit, entry.room.isEmpty() ? QStringLiteral("–") : entry.room),
                           cellText(kit, firm.isEmpty() ? QStringLiteral("–") : firm), cellText(kit, status),
                           cellText(kit, issue.dueAt ? ZarnFormat::date(*issue.dueAt) : QStringLiteral("–"))});
    }
    table.insets = QMarginsF(4, 4, 4, 4);
    table.headerFill = kit.primary();
    table.alternateFill = ReportColours::shade;
    table.lines = ReportTable::Lines::grid;
    table.lineColor = Qt::black;
    table.lineWidth = 1;
    table.cellAlign = ReportCross::top;
    return ReportBlock::table(table);
}

QList<ReportBlock> DefectReportPdf::overviewTables(const ReportPdfKit& kit, const QList<DefectReportEntry>& entries,
                                                   const ZarnDateTime& now)
{
    QList<ReportBlock> tables;
    // mid stops at the end of the list, so the last table simply takes the remaining rows. Each
    // table gets its own heading row, and an empty list gives no table.
    for (qsizetype start = 0; start < entries.size(); start += tableRows)
        tables.append(overviewTable(kit, entries.mid(start, tableRows), now));
    return tables;
}

QList<ReportBlock> DefectReportPdf::entryBlocks(const ReportPdfKit& kit, const DefectReportEntry& entry,
                                                const ZarnDateTime& now)
{
    const ProjectIssue& issue = entry.issue;
    // One colour marks the number, the stripe and the chip of this entry.
    const QColor colour = statusColorWith(issue, now, kit.accent());
    QList<ReportBlock> blocks{ReportBlock::gap(16)};

    const ReportBlock headLine = ReportBlock::box(
        ReportBlock::row({ReportRowItem::natural(
                              ReportBlock::text(kit.t(issue.displayId()), {.size = 11, .color = colour, .bold = true})),
                          ReportRowItem::natural(ReportBlock::gap(8)),
                          ReportRowItem::flex(1, ReportBlock::text(kit.t(issue.title), {.size = 11, .bold = true})),
                          ReportRowItem::natural(statusChip(kit, issue, now))},
                         ReportCross::center),
        {.stripe = colour, .stripeWidth = 3, .insets = QMarginsF(8, 0, 0, 0)});
    // Without a readable discoveredAt in the payload, the day the issue was created stands in as
    // the day it was found.
    const std::optional<ZarnDateTime> discovered = ZarnFormat::toDate(payloadText(issue.payload, "discoveredAt"));
    const ReportBlock facts =
        kit.facts({{QStringLiteral("Firma"), issue.company()},
                   {QStringLiteral("Gewerk"), issue.trade},
                   {QStringLiteral("Verantwortlich"), issue.responsible},
                   {QStringLiteral("Priorität"), priorityLabel(issue.priority)},
                   {QStringLiteral("Raum"), entry.room},
                   {QStringLiteral("Plan"), entry.plan},
                   {QStringLiteral("Festgestellt"), ZarnFormat::date(discovered.value_or(issue.createdAt))},
                   {QStringLiteral("Frist"), dueText(issue)}},
                  4);
    // Heading and facts form one block, so a page break cannot leave the heading alone at the foot
    // of a page.
    blocks.append(keepTogether(ReportBlock::column({headLine, ReportBlock::gap(6), facts})));

    if (!issue.description.trimmed().isEmpty()) {
        // About 1.5 times the size from line to line.
        blocks.append(ReportBlock::text(kit.t(issue.description.trimmed()), {.size = 9}, {.lineSpacing = 2.7})
                          .padded(0, 2, 0, 6));
    }

    // Bytes that cannot be drawn leave out the caption as well, because it is added only together
    // with the picture. The notice about a missing plan file belongs to entries without any
    // excerpt.
    if (entry.excerpt) {
        // As wide as the page allows, 200 high, the picture centred in it.
        if (const std::optional<ReportBlock> picture =
                imageBlock(*entry.excerpt, {.width = 1e6, .height = 200, .fit = ReportFit::contain})) {
            blocks.append(keepTogether(ReportBlock::column({kit.label(QStringLiteral("Planausschnitt")),
                                                            ReportBlock::gap(3), *picture}))
                              .padded(0, 4, 0, 4));
        }
    } else if (!entry.missingPlanFile.isEmpty()) {
        const QString file =
            entry.missingPlanFile.trimmed().isEmpty() ? QStringLiteral("(ohne Pfad)") : entry.missingPlanFile;
        blocks.append(ReportBlock::column(
                          {kit.label(QStringLiteral("Planausschnitt")), ReportBlock::gap(3),
                           ReportBlock::text(kit.t(QStringLiteral("Plandatei nicht gefunden: ") + file), {.size = 9})})
                          .padded(0, 4, 0, 4));
    }

    QList<ReportRowItem> photos;
    // A picture 158 wide plus a border of 1 on each side fills the fixed width of 160. The cover
    // fit suits pictures of differing shapes to one frame size.
    for (const QByteArray& bytes : entry.photos) {
        const std::optional<ReportBlock> picture =
            imageBlock(bytes, {.width = 158, .height = 108, .fit = ReportFit::cover});
        if (picture) {
            photos.append(ReportRowItem::fixed(
                160, ReportBlock::box(*picture, {.border = ReportColours::rule, .borderWidth = 1})));
        }
    }
    // Tests the pictures actually drawn, not the ones loaded, so the caption does not appear above
    // nothing.
    if (!photos.isEmpty()) {
        blocks.append(kit.label(QStringLiteral("Fotos")));
        blocks.append(ReportBlock::gap(3));
        blocks.append(ReportBlock::wrap(photos, 6, 6));
    }

    if (!entry.comments.isEmpty()) {
        blocks.append(ReportBlock::gap(6));
        blocks.append(kit.label(QStringLiteral("Verlauf")));
        for (const DefectReportComment& comment : entry.comments) {
            // Date and author bring their own separators along, so a comment lacking one of them
            // starts cleanly with the next part.
            QString line;
            if (comment.at)
                line += ZarnFormat::date(*comment.at) + QStringLiteral(" · ");
            if (!comment.author.isEmpty())
                line += comment.author + QStringLiteral(": ");
            line += comment.body;
            blocks.append(ReportBlock::text(kit.t(line), {.size = 8}).padded(0, 2, 0, 0));
        }
    }
    return blocks;
}

QByteArray DefectReportPdf::build(const QString& creator, const ZarnDateTime& now,
                                  const QList<DefectReportEntry>& entries, const DefectReportOptions& options,
                                  const QString& location, const QString& projectName, const QString& projectNumber,
                                  const QString& scope)
{
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("maengel"));
    ReportDocument document = kit.document(QStringLiteral("Mängelbericht ") + projectNumber, creator);

    int done = 0;
    int inProgress = 0;
    int overdue = 0;
    // The counts overlap: an overdue issue in progress adds to both figures. Open means everything
    // not finished, so 10 entries with 4 done give 6 open, including those in progress.
    for (const DefectReportEntry& entry : entries) {
        done += isFinished(entry.issue.status) ? 1 : 0;
        inProgress += entry.issue.status == ProjectIssueStatus::inProgress ? 1 : 0;
        overdue += isOverdue(entry.issue, now) ? 1 : 0;
    }
    const int open = int(entries.size()) - done;

    QList<ReportBlock> body;
    QStringList subtitle{projectNumber, projectName};
    // The location is optional and joins the subtitle only when it holds text.
    if (!location.trimmed().isEmpty())
        subtitle.append(location);
    body.append(kit.title(QStringLiteral("Mängelbericht"), subtitle.join(QStringLiteral(" · "))));
    body.append(ReportBlock::gap(10));

    ReportTable facts;
    // The first row holds the labels and the second the values below them. The scope, usually the
    // longest text, gets half the width, 2 of 4 shares.
    facts.columns = {ReportTableColumn::flex(1), ReportTableColumn::flex(1), ReportTableColumn::flex(2)};
    facts.rows = {{kit.label(QStringLiteral("Erstellt am")), kit.label(QStringLiteral("Erstellt von")),
                   kit.label(QStringLiteral("Umfang"))},
                  {ReportBlock::text(kit.t(ZarnFormat::dateTime(now)), {.size = 9}),
                   ReportBlock::text(kit.t(creator), {.size = 9}), ReportBlock::text(kit.t(scope), {.size = 9})}};
    facts.lines = ReportTable::Lines::none;
    facts.insets = QMarginsF(0, 1, 8, 1);
    body.append(ReportBlock::table(facts));
    body.append(ReportBlock::gap(10));

    body.append(
        ReportBlock::row({kit.kpi(QStringLiteral("Einträge"), QString::number(entries.size()), kit.primary()),
                          kit.kpi(QStringLiteral("Offen"), QString::number(open), ReportColours::red),
                          kit.kpi(QStringLiteral("In Bearbeitung"), QString::number(inProgress), ReportColours::amber),
                          kit.kpi(QStringLiteral("Überfällig"), QString::number(overdue), ReportColours::red),
                          kit.kpi(QStringLiteral("Erledigt"), QString::number(done), kit.accent())}));

    // An intro text turns the report into a letter. The closing with greeting and signer follows
    // only when the report is for one company, and without an intro text there is no closing
    // either.
    if (!options.introText.trimmed().isEmpty()) {
        body.append(ReportBlock::gap(12));
        body.append(kit.paragraph(options.introText.trimmed()));
        if (options.company) {
            body.append(ReportBlock::gap(8));
            QList<ReportBlock> closing{kit.paragraph(QStringLiteral("Freundliche Grüße")),
                                       kit.paragraph(kit.signerFor(creator))};
            // A profile without a name would leave an empty last line, so that line is added only
            // when there is one.
            if (!kit.profile().name.trimmed().isEmpty())
                closing.append(kit.paragraph(kit.profile().name));
            body.append(ReportBlock::column(closing));
        }
    }

    body.append(kit.section(QStringLiteral("Übersicht")));
    // An empty selection still gives a complete document, with this sentence in place of the
    // tables.
    if (entries.isEmpty())
        body.append(kit.paragraph(QStringLiteral("Keine Einträge für diesen Umfang."), ReportColours::grey));
    else
        body.append(overviewTables(kit, entries, now));

    // The details follow in the same order as the overview rows, since both walk the same list.
    for (const DefectReportEntry& entry : entries)
        body.append(entryBlocks(kit, entry, now));

    // The company must be set because its name is printed below through the optional. With no
    // entries there is nothing to confirm.
    if (options.confirmation && options.company && !entries.isEmpty()) {
        body.append(ReportBlock::gap(24));
        // Two fields of equal width with 24 between them, so the two signature lines do not run
        // together.
        const ReportBlock signatures = ReportBlock::row(
            {ReportRowItem::flex(1, signatureField(kit, QStringLiteral("Ort, Datum"))),
             ReportRowItem::fixed(24, ReportBlock::gap(24)),
             ReportRowItem::flex(1, signatureField(kit, QStringLiteral("Unterschrift / Firmenstempel")))});
        // The gap of 26 above the signature row leaves room for handwriting and a stamp.
        const ReportBlock content = ReportBlock::column(
            {ReportBlock::text(kit.t(QStringLiteral("Behebung bestätigt – ") + *options.company),
                               {.size = 9.5, .bold = true}),
             ReportBlock::gap(4),
             ReportBlock::text(kit.t(QStringLiteral("Die oben aufgeführten Mängel wurden behoben.")),
                               {.size = 8.5, .color = ReportColours::grey}),
             ReportBlock::gap(26), signatures});
        body.append(ReportBlock::box(
            content,
            {.border = ReportColours::rule, .borderWidth = 1, .radius = 4, .insets = QMarginsF(10, 10, 10, 10)}));
    }

    // The pages are laid out from the finished body in one go, so blocks have to be appended
    // before this call. Saving comes last and returns the bytes of the PDF.
    kit.addPages(document, ReportPdfKit::header(QStringLiteral("Mängelbericht"), projectNumber, now), body);
    return document.save();
}
