/*
 * Reads a bidder's offer file into an OfferFile: unit prices by position number, and bidder,
 * discount, summary and attachments where the format gives them. OfferFiles::read picks the path
 * by file extension: tables go to OfferPrices, ANKX packages and SIA 451 data to their own
 * readers, and everything else to the general import service. Each path that finds unit prices
 * stores them under OfferPrices::key, so numbers from different formats can be compared. Tables
 * without a usable header, SIA files without SIA data and packages without their offer XML end in
 * a ZarnError.
 */
#include "core/ava/offer_files.h"

#include "core/ava/ava_import_service.h"
#include "core/ava/gaeb_export.h"
#include "core/ava/lv_paste_parser.h"
#include "core/ava/sia451.h"
#include "core/ava/xml_doc.h"
#include "core/files/exchange_file.h"
#include "core/files/xlsx_reader.h"
#include "core/format/zarn_format.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_text.h"

#include <QRegularExpression>

namespace {

QString offerExtension(const QString& fileName)
{
    const QString lower = ZarnText::lower(fileName);
    // Takes what follows the last dot: "Angebot.v2.XLSX" gives "xlsx". A name without a dot, or
    // ending in one, gives an empty extension.
    const qsizetype dot = lower.lastIndexOf(u'.');
    return dot < 0 ? QString() : lower.mid(dot + 1);
}

// Every character but letters, digits, "_", ".", "-", blank and the umlauts becomes "_".
QString offerSafeName(const QString& name)
{
    static const QString umlauts = QStringLiteral("äöüÄÖÜ");
    QString safe;
    safe.reserve(name.size());
    // Works on UTF-16 units, so a character outside the basic plane turns into two underscores.
    // "Prüfung (1).pdf" becomes "Prüfung _1_.pdf"; "ß" is not among the kept letters.
    for (const QChar c : name) {
        const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                           c == u'_' || c == u'.' || c == u'-' || c == u' ' || umlauts.contains(c);
        safe.append(plain ? c : QChar(u'_'));
    }
    return safe;
}

std::optional<double> offerPlainNumber(const QString& text)
{
    static const QRegularExpression pattern = ZarnText::ecmaRegex(QStringLiteral("^[+-]?(?:\\d+\\.?\\d*|\\.\\d+)$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

} // namespace

QString OfferPrices::key(const QString& oz)
{
    // Lookups must build their key with this function as well, or differently written forms of one
    // number will not meet.
    return GaebExport::_norm(oz);
}

OfferPrices OfferPrices::fromRows(const QList<QStringList>& rows, const QString& fileName)
{
    static const QStringList ozNames{QStringLiteral("oz"), QStringLiteral("pos"), QStringLiteral("pos."),
                                     QStringLiteral("position"), QStringLiteral("ordnungszahl")};
    qsizetype header = -1;
    qsizetype ozColumn = -1;
    qsizetype priceColumn = -1;
    // The header may stand below a title block, so the first 30 rows are searched. Both columns
    // must be found in the same row, and the first such row wins; within it the leftmost matching
    // cell of each sort counts.
    for (qsizetype r = 0; r < std::min<qsizetype>(rows.size(), 30) && header < 0; ++r) {
        qsizetype oz = -1;
        qsizetype price = -1;
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            const QString cell = ZarnText::lower(ZarnText::trim(rows[r][c]));
            if (oz < 0 && ozNames.contains(cell))
                oz = c;
            if (price < 0 && (cell == u"ep" || cell.startsWith(u"einheitspreis") || cell == u"preis/eh"))
                price = c;
        }
        if (oz >= 0 && price >= 0) {
            header = r;
            ozColumn = oz;
            priceColumn = price;
        }
    }
    if (header < 0)
        throw ZarnError(QStringLiteral("Keine Kopfzeile mit „OZ“ und „EP“ gefunden."));
    OfferPrices prices;
    prices.fileName = fileName;
    for (qsizetype r = header + 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        // Rows may be shorter than the header, so the size is checked before either column is
        // read.
        if (row.size() <= std::max(ozColumn, priceColumn))
            continue;
        const QString key = OfferPrices::key(row[ozColumn]);
        const std::optional<double> price = LvPasteParser::number(row[priceColumn]);
        // Lines without a number or a readable price, such as headings and blank rows, are passed
        // over without an error.
        if (!key.isEmpty() && price)
            prices.unitPrices.insert(key, *price);
    }
    return prices;
}

OfferPrices OfferPrices::fromXlsx(const QByteArray& bytes, const QString& fileName)
{
    return fromRows(XlsxReader::rows(bytes), fileName);
}

OfferFile OfferFiles::read(const QString& fileName, const QByteArray& bytes)
{
    const QString extension = offerExtension(fileName);
    OfferFile offer;
    // Both table formats end in fromRows and differ only in how the bytes become rows. They yield
    // no bidder, discount or summary.
    if (extension == u"xlsx" || extension == u"csv") {
        offer.prices = extension == u"xlsx"
                           ? OfferPrices::fromXlsx(bytes, fileName)
                           : OfferPrices::fromRows(LvPasteParser::splitText(ExchangeFile::text(bytes)), fileName);
        offer.formatLabel = extension == u"xlsx" ? QStringLiteral("Excel") : QStringLiteral("CSV");
        return offer;
    }
    if (extension == u"ankx")
        return _ankx(fileName, bytes);
    // The extension "451" is held back from this branch on purpose and goes to the import service
    // below, even if Sia451 counts it as its own.
    if (extension == u"crbx" || extension == u"crb" || (Sia451::isExtension(extension) && extension != u"451")) {
        // crbx and crb go through fromCrbx, which may return nothing; other SIA extensions are
        // decoded directly. Either way the text must look like SIA 451 before it is parsed.
        const std::optional<QString> text =
            extension.startsWith(u"cr") ? Sia451::fromCrbx(bytes) : std::optional<QString>(Sia451::decode(bytes));
        if (!text || !Sia451::looksLike(*text))
            throw ZarnError(QStringLiteral("Keine SIA-451-Daten in der Datei."));
        return _sia(fileName, Sia451::parse(*text));
    }
    const AvaImportResult result = AvaImportService::parse(QByteArray(bytes), fileName);
    // Only this format has its bidder read here, from the file's text in a second step, because
    // the bidder is not taken from the import result.
    if (result.formatCode == u"OENORM_A2063")
        offer.bidder = AvaImportService::a2063Bidder(ExchangeFile::text(bytes));
    offer.prices.bidder = offer.bidder;
    offer.prices.fileName = fileName;
    // In an offer file the import's calculation_unit_price is taken as the offered price. Headings
    // and positions without a price are left out, so they stay distinguishable from a price of 0.
    for (const AvaImportNode& node : result.nodes)
        if (node.node_type == u"position" && node.calculation_unit_price)
            offer.prices.unitPrices.insert(OfferPrices::key(node.position_no), *node.calculation_unit_price);
    offer.formatLabel = result.formatLabel;
    return offer;
}

OfferFile OfferFiles::_sia(const QString& fileName, const Sia451Document& doc)
{
    OfferFile offer;
    QStringList pieces;
    for (const Sia451Condition& condition : doc.conditions) {
        // A percentage under a code starting with "1" becomes the discount with its sign turned:
        // -3 is stored as a discount of 3. If there are several, the last one counts. Other
        // percentages go into the summary except under codes starting with "2", which can still
        // add an amount.
        if (condition.code.startsWith(u'1') && condition.percent && *condition.percent != 0.0)
            offer.discountPercent = -*condition.percent;
        else if (condition.percent && *condition.percent != 0.0 && !condition.code.startsWith(u'2'))
            pieces.append(condition.label + u' ' + ZarnFormat::number(condition.percent) + QStringLiteral(" %"));
        else if (condition.amount && *condition.amount != 0.0)
            pieces.append(condition.label + u' ' + ZarnFormat::number(condition.amount));
    }
    // Added after the loop so that the discount leads the summary wherever its condition stood in
    // the file.
    if (offer.discountPercent)
        pieces.prepend(QStringLiteral("Rabatt ") + ZarnFormat::number(offer.discountPercent) + QStringLiteral(" %"));
    // Only the part before the first comma is taken as the bidder: "Name, Ort" gives "Name".
    offer.bidder = ZarnText::trim(doc.sender.section(u',', 0, 0));
    offer.prices.bidder = offer.bidder;
    offer.prices.fileName = fileName;
    for (const Sia451Chapter& chapter : doc.chapters)
        for (const Sia451Entry& entry : chapter.entries)
            if (entry.unitPrice)
                offer.prices.unitPrices.insert(OfferPrices::key(Sia451::oz(entry.chapter, entry.position)),
                                               *entry.unitPrice);
    offer.summary = pieces.join(QStringLiteral(", "));
    offer.formatLabel = QStringLiteral("CRBX / SIA 451");
    return offer;
}

OfferFile OfferFiles::_ankx(const QString& fileName, const QByteArray& bytes)
{
    SafeZipArchive archive = SafeZip::decode(bytes);
    std::optional<QString> data;
    OfferFile offer;
    for (const SafeZipArchive::Entry& entry : archive.entries()) {
        if (entry.isDirectory)
            continue;
        // Entry names may use either separator; with "/" throughout, the path tests below work for
        // both.
        const QString name = QString(entry.name).replace(u'\\', u'/');
        const QString lower = ZarnText::lower(name);
        // The offer XML may lie below further folders, while attachments must be in a top-level
        // folder. The comparisons ignore case, but the attachment's name is taken from the
        // original spelling, without its path.
        if (lower.endsWith(u"offer/offer.xml"))
            data = QString::fromUtf8(archive.read(entry));
        else if (lower.endsWith(u".pdf") && lower.startsWith(u"attachments/"))
            offer.attachments.append({archive.read(entry), offerSafeName(name.section(u'/', -1))});
    }
    if (!data)
        throw ZarnError(QStringLiteral("Im ANKX-Paket fehlt Offer/offer.xml."));
    const XmlDoc doc = AvaImportService::_xml(QStringView(*data));
    // Returns the trimmed text of the first element with this local name, whatever its namespace
    // prefix, or an empty string if there is none. Document order therefore decides when a name
    // occurs more than once.
    const auto value = [&](QStringView name) {
        for (int i = 0; i < doc.size(); ++i)
            if (doc.localName(i) == name)
                return ZarnText::trim(doc.text(i));
        return QString();
    };
    const QString currency = value(u"Currency");
    const auto amount = [&](QStringView name) { return offerPlainNumber(value(name)); };
    const auto withCurrency = [&](const std::optional<double>& number) {
        // Trimming removes the blank left at the end when the file states no currency; a missing
        // or unreadable amount becomes a dash.
        return number ? ZarnText::trim(ZarnFormat::number(number) + u' ' + currency) : QStringLiteral("–");
    };
    const std::optional<double> extra = amount(u"ExtraCharge");
    const std::optional<double> vat = amount(u"VATRate");
    QStringList pieces{QStringLiteral("Angebot über e-Vergabe (ANKX)"),
                       QStringLiteral("Summe ") + withCurrency(amount(u"Sum"))};
    // A zero is left out of the text only: discountPercent below still receives it, so a stated 0
    // differs from no statement.
    if (extra && *extra != 0.0)
        pieces.append(QStringLiteral("Nachlass ") + ZarnFormat::number(extra) + QStringLiteral(" %"));
    pieces.append(QStringLiteral("netto ") + withCurrency(amount(u"SubTotalSumValue")));
    if (vat)
        pieces.append(QStringLiteral("MwSt ") + ZarnFormat::number(vat) + QStringLiteral(" %"));
    pieces.append(QStringLiteral("brutto ") + withCurrency(amount(u"TotalSumValue")));
    pieces.append(QStringLiteral("Einzelpreise nur im PDF"));
    offer.bidder = value(u"CompanyName");
    // The map of unit prices stays empty on this path; the package's XML is read only for the
    // bidder, the discount and the totals in the summary.
    offer.prices.bidder = offer.bidder;
    offer.prices.fileName = fileName;
    offer.discountPercent = extra;
    offer.summary = pieces.join(QStringLiteral(", "));
    offer.formatLabel = QStringLiteral("ANKX");
    return offer;
}
