/*
 * Prepares the reading of a bidder's offer and the choice of an LV to copy from, returning texts,
 * decisions and converted prices without storing anything. The format label of the offer file
 * steers two steps: refusal() compares the family read from it with that of the LV, and
 * pricesForLv() converts price keys for one exact label. The functions share no state, so each can
 * be called by itself.
 */
#include "core/ava/lv_offer_rules.h"

#include "core/ava/onorm_export.h"
#include "core/format/zarn_format.h"

#include <QHash>
#include <QRegularExpression>

namespace LvOfferRules {

QString dialogTitle(const LvNorm& norm)
{
    return QStringLiteral("Angebot einlesen (") + norm.offerFormats().join(QStringLiteral(", ")) + u')';
}

// Looks for parts of the label, case-sensitive, and the first hit wins: a label naming both
// "ÖNORM" and "GAEB" belongs to the ÖNORM family.
std::optional<LvNormFamily> familyOf(const QString& formatLabel)
{
    if (formatLabel.contains(QStringLiteral("ÖNORM")))
        return LvNormFamily::oenorm;
    if (formatLabel.contains(QStringLiteral("SIA")) || formatLabel.contains(QStringLiteral("CRBX")))
        return LvNormFamily::sia;
    if (formatLabel.contains(QStringLiteral("GAEB")))
        return LvNormFamily::din;
    return std::nullopt;
}

std::optional<QString> refusal(const OfferFile& file, const LvNorm& norm)
{
    const std::optional<LvNormFamily> family = familyOf(file.formatLabel);
    // A label without a family passes this check for every LV, so a neutral format is refused only
    // for lack of content.
    if (family && *family != norm.family())
        return QStringLiteral("Das Angebot ist ") + file.formatLabel + QStringLiteral(" – dieses LV gehört zu ") +
               norm.label() + QStringLiteral(". Normenkreise werden nicht vermischt.");
    // Refused only when prices, attachments and summary are all missing. A file with nothing but a
    // total or a PDF goes through, and prompt() then says that it has no item prices.
    if (file.prices.unitPrices.isEmpty() && file.attachments.isEmpty() && file.summary.isEmpty())
        return QStringLiteral("In der Datei wurden keine Einheitspreise gefunden.");
    return std::nullopt;
}

LvOfferPrompt prompt(const OfferFile& file, const QString& fileName)
{
    LvOfferPrompt prompt;
    prompt.title = QStringLiteral("Angebot einlesen · ") + file.formatLabel;
    const qsizetype prices = file.prices.unitPrices.size();
    prompt.pricesLine = prices == 0 ? QStringLiteral("Keine Einzelpreise in der Datei (nur Summen/PDF).")
                                    : QStringLiteral("%1 Einheitspreise in %2.").arg(prices).arg(fileName);
    prompt.note = file.summary;
    if (!file.attachments.isEmpty())
        prompt.attachmentsLine =
            QStringLiteral("%1 PDF-Beilagen werden im Projektordner abgelegt.").arg(file.attachments.size());
    prompt.bidder = file.bidder;
    if (prompt.bidder.isEmpty()) {
        const qsizetype dot = fileName.lastIndexOf(u'.');
        // A dot in first place does not start an extension, so ".csv" stays whole, while
        // "Muster_Bau.v2.csv" becomes "Muster Bau.v2". Underscores are replaced only in this
        // fallback, not in a bidder name from the file.
        prompt.bidder = dot > 0 ? fileName.left(dot) : fileName;
        prompt.bidder.replace(u'_', u' ');
    }
    return prompt;
}

QString attachmentName(const QString& bidder, const QString& attachment)
{
    // A run of forbidden characters and a run of blanks each become one underscore, so "A  B"
    // gives "A_B" but "A / B" gives "A___B".
    static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|]+|\s+)"));
    QString safeBidder = bidder;
    safeBidder.replace(unsafe, QStringLiteral("_"));
    // A name from a package may carry folders ("../../x.pdf"): only its last part counts.
    QString name = attachment;
    // Backslashes are unified first so that one search finds the last separator of either kind.
    // Without a separator lastIndexOf() gives −1, and the name is kept from position 0.
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1);
    return QStringLiteral("Angebot_") + safeBidder + u'_' + name;
}

QString summary(const QString& bidder, const LvOfferImport& result, std::optional<double> discountPercent)
{
    QString text = QStringLiteral("Angebot %1: %2 Preise übernommen").arg(bidder).arg(result.matched);
    if (result.missing >= 1)
        text += QStringLiteral(", %1 Positionen ohne Preis").arg(result.missing);
    if (result.unknown >= 1)
        text += QStringLiteral(", %1 OZ nicht im LV").arg(result.unknown);
    // A discount of 0 is still mentioned; only an absent one is left out.
    if (discountPercent)
        text += QStringLiteral(", Rabatt ") + ZarnFormat::number(*discountPercent, 2) + QStringLiteral(" %");
    return text + QStringLiteral(". Vergleich unter AVA → Preisspiegel.");
}

OfferPrices pricesForLv(const OfferFile& file, const ZarnRows& rows, const QString& lvTitle)
{
    // Needs the exact label, unlike familyOf(), so prices under any other label keep their keys.
    if (file.formatLabel != u"ÖNORM A 2063")
        return file.prices;
    QHash<QString, QString> numberOf;
    for (const ZarnRow& row : rows)
        numberOf.insert(row.text(QStringLiteral("id")), row.text(QStringLiteral("position_no")));
    // Leads from the number the export gives a row to the number the row has in the LV, joined by
    // row id. Both pass through OfferPrices::key, and export nodes whose id is not among the rows
    // are skipped.
    QHash<QString, QString> lvKeyOf;
    for (const auto& [nodeId, onorm] : OnormExport::numbers(rows, lvTitle))
        if (numberOf.contains(nodeId))
            lvKeyOf.insert(OfferPrices::key(onorm), OfferPrices::key(numberOf.value(nodeId)));
    if (lvKeyOf.isEmpty())
        return file.prices;
    OfferPrices prices;
    prices.bidder = file.prices.bidder;
    prices.fileName = file.prices.fileName;
    // A price whose key has no counterpart keeps its own key instead of being dropped.
    for (auto it = file.prices.unitPrices.cbegin(); it != file.prices.unitPrices.cend(); ++it)
        prices.unitPrices.insert(lvKeyOf.value(it.key(), it.key()), it.value());
    return prices;
}

QList<LvCopyCandidate> copyCandidates(const ZarnRows& tenders, const QString& currentId, const LvNorm& norm)
{
    QList<LvCopyCandidate> candidates;
    for (const ZarnRow& tender : tenders) {
        const QString id = tender.text(QStringLiteral("id"));
        if (id == currentId)
            continue;
        const LvNorm other = LvNorm::of(tender.value(QStringLiteral("standard_profile")));
        // A neutral LV takes every other tender as a source. Otherwise the current profile decides
        // whether it accepts the other one, not the reverse.
        if (norm.family() != LvNormFamily::neutral && !norm.accepts(other))
            continue;
        candidates.append(
            {id,
             tender.text(QStringLiteral("tender_code")) + QStringLiteral(" · ") + tender.text(QStringLiteral("title")),
             other.label(), tender.text(QStringLiteral("standard_profile"))});
    }
    return candidates;
}

QString noCandidates(bool others, const LvNorm& norm)
{
    return others ? QStringLiteral("Kein anderes LV im Normenkreis ") + norm.label() + u'.'
                  : QStringLiteral("In diesem Projekt gibt es noch kein anderes LV.");
}

} // namespace LvOfferRules
