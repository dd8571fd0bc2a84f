/*
 * Gathers company profile, print layout, fonts and logos once in load() and turns report texts
 * into blocks styled with them. A report loads a kit, asks it for a document(), builds its content
 * with the block helpers and hands both to addPages(), which adds the layout's intro, closing
 * text, header and footer as one section. The helpers pass their texts through t(), which converts
 * them when the chosen fonts are not Unicode ones. Two things are shared between kits: the colours
 * of the last load, read by the static blue() and green(), and the logo path set for tests.
 */
#include "core/reports/report_pdf_kit.h"

#include "core/data/site_records/company_profile_repository.h"
#include "core/format/zarn_format.h"
#include "core/reports/pdf_fonts.h"
#include "core/reports/report_photo.h"
#include "core/util/zarn_error.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <atomic>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE does not work inside a namespace.
// The static local runs the registration once, also when several threads load kits.
static void initReportBrandingResources()
{
    // The logo lives in the static core library; without this the linker may drop it.
    static const bool registered = [] {
        Q_INIT_RESOURCE(report_branding);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

const QString productLogoAsset = QStringLiteral(":/assets/branding/ZARNOVA_Logo_Report.png");

// Both hold the default layout's colours until the first load() replaces them.
std::atomic<QRgb> lastPrimary{PrintLayout().primary};
std::atomic<QRgb> lastAccent{PrintLayout().accent};

QMutex logoOverrideMutex;
// Unset means the logo from the resources; a set but empty path means no product logo at all.
std::optional<QString> logoOverride;

// The bytes of a PNG or JPEG file the document can show, or nothing: a broken logo must not
// stop every report.
QByteArray pictureBytes(const QString& path)
{
    const std::optional<QByteArray> read = ReportPhoto::readFile(path);
    if (!read)
        return {};
    const QByteArray bytes = *read;
    try {
        // Built only as a test and thrown away: a ZarnError here shows that the picture cannot be
        // drawn, and the empty result lets brand() go on to its next choice.
        ReportBlock::image(bytes);
    } catch (const ZarnError&) {
        return {};
    }
    return bytes;
}

QByteArray readProductLogo()
{
    // Has to come before the read, since the default path points into the resources registered
    // here.
    initReportBrandingResources();
    QString path = productLogoAsset;
    {
        // The lock covers only the copy of the path; the file is read after it is released.
        const QMutexLocker lock(&logoOverrideMutex);
        if (logoOverride)
            path = *logoOverride;
    }
    return path.isEmpty() ? QByteArray() : pictureBytes(path);
}

PdfFontSet fontsOf(const QString& key)
{
    if (key == QLatin1String("helvetica"))
        return PdfFonts::builtIn(QStringLiteral("Helvetica"));
    // Stays in force for a key that the table does not hold, so an unknown font setting still
    // gives a font.
    QString family = QStringLiteral("Inter");
    for (const auto& [tableKey, tableFamily] : PdfFonts::keyTable()) {
        if (tableKey == key)
            family = tableFamily;
    }
    return PdfFonts::family(family, true);
}

double points(double millimetres)
{
    // 72 points make an inch of 25.4 mm, so 10 mm are about 28.35 points.
    return millimetres * 72 / 25.4;
}

ReportBlock rule(double height, const QColor& colour)
{
    // The gap gives the line its height and the box its colour.
    return ReportBlock::box(ReportBlock::gap(height), {.fill = colour});
}

} // namespace

// The order matters: the profile comes first, because the logo path and the name that the layout
// is looked up by are taken from it, and fonts and theme need the layout. Values in given replace
// the stored ones and skip their loading. A profile or layout that cannot be loaded falls back to
// its defaults, so the report is still made.
ReportPdfKit ReportPdfKit::load(const QString& reportKey, const Given& given)
{
    ReportPdfKit kit;
    kit.m_reportKey = reportKey;

    if (given.profile) {
        kit.m_profile = *given.profile;
    } else {
        try {
            kit.m_profile = CompanyProfileRepository().load();
        } catch (...) {
            kit.m_profile = CompanyProfile();
        }
    }

    if (!kit.m_profile.logoPath.trimmed().isEmpty())
        kit.m_companyLogo = pictureBytes(kit.m_profile.logoPath);

    if (given.layout) {
        kit.m_layout = *given.layout;
    } else {
        try {
            const TemplateStore templates = TemplateStore::inDataFolder();
            // After a failed profile load this looks up the layout under the default profile's
            // name.
            kit.m_layout = PrintLayoutStore(templates).load(kit.m_profile.name);
        } catch (...) {
            kit.m_layout = PrintLayout();
        }
    }

    // Published for the static blue() and green(), which have no kit to ask.
    lastPrimary.store(kit.m_layout.primary);
    lastAccent.store(kit.m_layout.accent);

    const PdfFontSet fonts = fontsOf(kit.m_layout.font);
    kit.m_theme = ReportTheme::of(fonts, kit.m_layout.baseSize, ReportColours::text);
    // Decides for the whole kit whether t() converts texts or returns them unchanged.
    kit.m_latinOnly = !fonts.unicode;
    kit.m_productLogo = readProductLogo();
    return kit;
}

// The primary colour of the layout loaded last, whatever its hue, even if that was another
// report's kit. The helpers below use their own kit's primary().
QColor ReportPdfKit::blue()
{
    return QColor::fromRgba(lastPrimary.load());
}

QColor ReportPdfKit::green()
{
    return QColor::fromRgba(lastAccent.load());
}

// Takes effect with the next load(), since a loaded kit already holds its logo's bytes. Passing
// nothing brings the resource logo back.
void ReportPdfKit::setProductLogoPathForTests(const std::optional<QString>& path)
{
    const QMutexLocker lock(&logoOverrideMutex);
    logoOverride = path;
}

ReportDocument ReportPdfKit::document(const QString& title, const QString& author) const
{
    return ReportDocument(title, author, m_theme);
}

QList<ReportBlock> ReportPdfKit::paragraphGroup(const QString& text, double gapAbove) const
{
    // Being a gap, this space vanishes where the group opens a page, unlike the padding below each
    // paragraph.
    QList<ReportBlock> group{ReportBlock::gap(gapAbove)};
    for (const QString& piece : paragraphsOf(text))
        group.append(ReportBlock::text(t(piece), {.size = 9.5}, {.lineSpacing = 2}).padded(0, 0, 0, 5));
    return group;
}

// Adds one section and may be called repeatedly for one document, for instance with different
// formats. Intro and closing text come from the layout's settings for this report key, so each
// call adds them again.
void ReportPdfKit::addPages(ReportDocument& document, const QString& headerText, const QList<ReportBlock>& content,
                            const ReportPageFormat& format) const
{
    const PrintReportSettings settings = m_layout.report(m_reportKey);
    QList<ReportBlock> blocks = content;
    // The intro goes behind the first block, which is taken to be the title: title and table
    // become title, intro, table. Without content it is the first block itself.
    if (!settings.intro.trimmed().isEmpty())
        blocks.insert(blocks.isEmpty() ? 0 : 1, ReportBlock::column(paragraphGroup(settings.intro, 6)));
    if (!settings.closing.trimmed().isEmpty())
        blocks.append(ReportBlock::column(paragraphGroup(settings.closing, 10)));

    ReportSection section;
    // A format named in the settings wins over the one the caller passes.
    section.format = formatFor(settings.format, format);
    section.margins = QMarginsF(points(m_layout.marginLeft), points(m_layout.marginTop), points(m_layout.marginRight),
                                points(m_layout.marginBottom));
    // The document is saved after the kit may be gone: the builders hold copies.
    const ReportPdfKit kit = *this;
    // Built once and captured, so the pages share one picture block.
    const ReportBlock brandBlock = brand();
    section.header = [kit, brandBlock, headerText](int, int) { return kit.pageHeader(brandBlock, headerText); };
    section.footer = [kit](int page, int count) { return kit.pageFooter(page, count); };
    section.content = blocks;
    document.addSection(std::move(section));
}

bool ReportPdfKit::hasFirm() const
{
    return m_profile.hasCompany();
}

// Takes the first that is there: the company's logo, its name with address, the product logo, and
// last the plain word, so a header is never without a brand.
ReportBlock ReportPdfKit::brand() const
{
    if (!m_companyLogo.isEmpty())
        return ReportBlock::image(m_companyLogo, {.height = m_layout.logoHeight});
    if (hasFirm()) {
        QList<ReportBlock> lines{ReportBlock::text(t(m_profile.name), {.size = 13, .color = primary(), .bold = true})};
        // The address line depends on the town: a street alone is not shown. A blank street is
        // left out together with its separator.
        if (!m_profile.zipCity.trimmed().isEmpty()) {
            QStringList parts;
            for (const QString& part : {m_profile.street, m_profile.zipCity}) {
                if (!part.trimmed().isEmpty())
                    parts.append(part.trimmed());
            }
            lines.append(
                ReportBlock::text(t(parts.join(QStringLiteral(" · "))), {.size = 7, .color = ReportColours::grey}));
        }
        return ReportBlock::column(lines);
    }
    if (!m_productLogo.isEmpty())
        return ReportBlock::image(m_productLogo, {.height = 30});
    return ReportBlock::text(QStringLiteral("ZARNOVA"), {.size = 12, .color = primary(), .bold = true});
}

ReportBlock ReportPdfKit::pageHeader(const ReportBlock& brandBlock, const QString& text) const
{
    const bool right = m_layout.logoRight;
    // The text lies on the side away from the logo and is aligned to that outer margin.
    const ReportTextOptions aligned{.align = right ? ReportAlign::left : ReportAlign::right};
    QList<ReportBlock> lines;
    // Only beside a company logo, because without one brand() already shows the name.
    if (m_layout.headerCompany && hasFirm() && !m_companyLogo.isEmpty())
        lines.append(ReportBlock::text(t(m_profile.name), {.size = 8, .color = primary(), .bold = true}, aligned));
    lines.append(ReportBlock::text(t(text), {.size = 7.5, .color = ReportColours::grey}, aligned));

    QList<ReportRowItem> items{ReportRowItem::natural(brandBlock), ReportRowItem::flex(1, ReportBlock()),
                               ReportRowItem::natural(ReportBlock::column(lines))};
    // The flexible spacer is in the middle, so reversing swaps logo and text and still keeps them
    // at the margins.
    if (right)
        std::reverse(items.begin(), items.end());
    QList<ReportBlock> header{ReportBlock::row(items, ReportCross::center), ReportBlock::gap(5)};
    if (m_layout.headerLine)
        header.append(rule(1.5, accent()));
    // Part of the header, so it keeps the content at a distance on each page, with or without the
    // line.
    header.append(ReportBlock::gap(10));
    return ReportBlock::column(header);
}

ReportBlock ReportPdfKit::pageFooter(int page, int count) const
{
    // The line and the company text depend on the same condition, so neither appears without the
    // other.
    const bool firmLine = hasFirm() && m_layout.footerCompany;
    QList<ReportBlock> footer;
    if (firmLine)
        footer << rule(0.5, ReportColours::rule) << ReportBlock::gap(3);
    QList<ReportBlock> texts;
    if (firmLine)
        texts.append(
            ReportBlock::text(t(m_profile.footerLine()), {.size = 6.5, .color = ReportColours::grey}, {.maxLines = 2}));
    if (m_layout.footerZarn) {
        texts.append(ReportBlock::text(t(QStringLiteral("Erstellt mit ZARNOVA")),
                                       {.size = hasFirm() ? 5.5 : 7, .color = ReportColours::grey}));
    }
    // The flexible column is added even when it has no texts, since it is what pushes the page
    // number to the right margin.
    QList<ReportRowItem> items{ReportRowItem::flex(1, ReportBlock::column(texts)),
                               ReportRowItem::natural(ReportBlock::gap(12))};
    if (m_layout.pageNumbers) {
        items.append(ReportRowItem::natural(ReportBlock::text(t(QStringLiteral("Seite %1 von %2").arg(page).arg(count)),
                                                              {.size = 7, .color = ReportColours::grey})));
    }
    footer.append(ReportBlock::row(items, ReportCross::bottom));
    return ReportBlock::column(footer);
}

// Names are compared exactly, so "a4" or an empty setting gives the caller's format.
ReportPageFormat ReportPdfKit::formatFor(const QString& name, const ReportPageFormat& fallback)
{
    if (name == QLatin1String("A4"))
        return ReportPageFormat::a4();
    if (name == QLatin1String("A4quer"))
        return ReportPageFormat::a4Landscape();
    if (name == QLatin1String("A3"))
        return ReportPageFormat::a3();
    if (name == QLatin1String("A3quer"))
        return ReportPageFormat::a3Landscape();
    return fallback;
}

// Not passed through t(), as no kit is at hand here; pageHeader() does that when it builds the
// line.
QString ReportPdfKit::header(const QString& title, const QString& project, const QVariant& date)
{
    return title + QStringLiteral(" · ") + project + QStringLiteral(" · ") + ZarnFormat::date(date);
}

QString ReportPdfKit::header(const QString& title, const QString& project, const ZarnDateTime& date)
{
    return title + QStringLiteral(" · ") + project + QStringLiteral(" · ") + ZarnFormat::date(date);
}

QColor ReportPdfKit::tint(const QColor& colour, double amount)
{
    // Mixes towards white: an amount of 1 keeps the colour and 0 gives white. A channel of 0.2
    // with an amount of 0.1 becomes 1 - 0.8 * 0.1 = 0.92. The result is opaque whatever the
    // input's alpha.
    const auto mix = [amount](double c) { return 1 - (1 - c) * amount; };
    return QColor::fromRgbF(float(mix(colour.redF())), float(mix(colour.greenF())), float(mix(colour.blueF())), 1.0f);
}

// Splits at blank lines, also those that hold only white space; several in a row count as one
// break. Single line breaks stay inside their piece. An empty text gives one empty piece, so the
// list is never empty.
QStringList ReportPdfKit::paragraphsOf(const QString& text)
{
    static const QRegularExpression blankLine(QStringLiteral("\\n\\s*\\n"));
    QStringList pieces = text.trimmed().split(blankLine);
    // Also removes the CR that a CR LF text leaves at the end of a piece.
    for (QString& piece : pieces)
        piece = piece.trimmed();
    return pieces;
}

QString ReportPdfKit::t(const QString& text) const
{
    return m_latinOnly ? PdfFonts::latin(text) : text;
}

std::function<QString(const QString&)> ReportPdfKit::textFunction() const
{
    // Captures the flag instead of the kit, so the function may outlive it. The rule is the same
    // as in t() and has to change with it.
    return [latinOnly = m_latinOnly](const QString& text) { return latinOnly ? PdfFonts::latin(text) : text; };
}

QString ReportPdfKit::signerFor(const QString& fallback) const
{
    const QString signer = m_profile.signer();
    // A signer of blanks counts as missing.
    return signer.trimmed().isEmpty() ? fallback : signer;
}

ReportBlock ReportPdfKit::title(const QString& title, const QString& subtitle) const
{
    return ReportBlock::column({ReportBlock::text(t(title), {.size = 20, .color = primary(), .bold = true}),
                                ReportBlock::gap(2),
                                ReportBlock::text(t(subtitle), {.size = 9.5, .color = ReportColours::grey})});
}

ReportBlock ReportPdfKit::section(const QString& text) const
{
    // Never alone at the foot of a page.
    return ReportBlock::keepWithNext(ReportBlock::text(t(text), {.size = 12, .color = primary(), .bold = true}))
        .padded(0, 14, 0, 4);
}

// One block for the whole text: blank lines do not split it as they do in paragraphGroup().
ReportBlock ReportPdfKit::paragraph(const QString& text, const std::optional<QColor>& color, double size) const
{
    return ReportBlock::text(t(text), {.size = size, .color = color}, {.lineSpacing = 2});
}

ReportBlock ReportPdfKit::label(const QString& text) const
{
    // Kept with the next block, so a caption is not parted from the value under it by a page
    // break.
    return ReportBlock::keepWithNext(
        ReportBlock::text(t(text).toUpper(), {.size = 6.5, .color = ReportColours::grey, .letterSpacing = 0.4}));
}

ReportBlock ReportPdfKit::facts(const QList<std::pair<QString, QString>>& pairs, int columns) const
{
    // With 0 or less the loop below would never reach the end of the pairs.
    columns = std::max(1, columns);
    QList<ReportBlock> rows;
    for (qsizetype start = 0; start < pairs.size(); start += columns) {
        QList<ReportRowItem> cells;
        for (qsizetype i = start; i < start + columns; ++i) {
            // Stays empty past the last pair but still takes its share of the width, so a short
            // last row lines up with the others. Five pairs in three columns give a second row of
            // two facts and one empty cell.
            ReportBlock cell;
            if (i < pairs.size()) {
                const auto& [caption, value] = pairs[i];
                const QString shown = value.trimmed().isEmpty() ? QStringLiteral("–") : value;
                cell = ReportBlock::column({label(caption), ReportBlock::text(t(shown), {.size = 8.5})})
                           .padded(0, 0, 6, 5);
            }
            cells.append(ReportRowItem::flex(1, cell));
        }
        rows.append(ReportBlock::row(cells));
    }
    return ReportBlock::column(rows);
}

ReportRowItem ReportPdfKit::kpi(const QString& caption, const QString& value, const QColor& colour) const
{
    const ReportBlock inner =
        ReportBlock::column({ReportBlock::text(t(value), {.size = 14, .color = colour, .bold = true}),
                             ReportBlock::text(t(caption), {.size = 7, .color = ReportColours::grey})});
    const ReportBlock tile =
        ReportBlock::box(inner, {.border = ReportColours::rule, .borderWidth = 1, .radius = 4, .insets = {8, 6, 8, 6}});
    // The tiles share a row's width equally. The padding lies outside the border and keeps
    // neighbours 6 points apart.
    return ReportRowItem::flex(1, tile.padded(0, 0, 6, 0));
}

ReportBlock ReportPdfKit::chip(const QString& text, const QColor& colour) const
{
    const ReportBlock box = ReportBlock::box(ReportBlock::text(t(text), {.size = 7.5, .color = colour, .bold = true}),
                                             {.fill = tint(colour), .radius = 3, .insets = {5, 2, 5, 2}});
    // As wide as its text, also where a column offers the full width.
    return ReportBlock::row({ReportRowItem::natural(box)});
}

ReportBlock ReportPdfKit::check(bool ticked, const QString& text) const
{
    const double border = 0.7;
    // The border counts on both sides: 8 - 2 * 0.7 = 6.6 points inside make a square of 8, the
    // width fixed for it below. Changing the border keeps that size.
    const ReportBlock box =
        ReportBlock::box(ReportBlock::gap(8 - 2 * border),
                         {.fill = ticked ? primary() : QColor(), .border = ReportColours::grey, .borderWidth = border});
    return ReportBlock::row({ReportRowItem::fixed(8, box.padded(0, 1, 0, 0)),
                             ReportRowItem::natural(ReportBlock::gap(6)),
                             ReportRowItem::flex(1, ReportBlock::text(t(text), {.size = 8.5}))})
        .padded(0, 0, 0, 3);
}

// Gives an empty block when the report's settings switch the signature off, so callers can add the
// result without asking first.
ReportBlock ReportPdfKit::signature(const QString& role, const QString& name) const
{
    if (!m_layout.report(m_reportKey).showSignature)
        return ReportBlock();
    QList<ReportBlock> lines{ReportBlock::gap(30), rule(0.7, ReportColours::grey), ReportBlock::gap(2),
                             label(QStringLiteral("Ort, Datum, Unterschrift – ") + role)};
    // Without a name only the line and its caption remain, to be filled in by hand.
    if (!name.trimmed().isEmpty())
        lines.append(ReportBlock::text(t(name.trimmed()), {.size = 8.5}));
    // The line and its caption stay on one page, with the space to sign above them.
    return ReportBlock::keepTogether(ReportBlock::column(lines));
}
