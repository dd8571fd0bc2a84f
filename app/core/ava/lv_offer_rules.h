#pragma once

#include "core/ava/lv_norm.h"
#include "core/ava/offer_files.h"
#include "core/data/zarn_row.h"

#include <QList>
#include <QString>
#include <optional>

// What an offer import stored: items that got a price, items without one, the offer, and the
// price keys of the file that matched no item.
struct LvOfferImport {
    int matched = 0;
    int missing = 0;
    QString offerId;
    int unknown = 0;
};

// What the confirmation of an offer import shows; the bidder field starts with `bidder`.
struct LvOfferPrompt {
    QString title;
    QString pricesLine;
    QString note;
    // Empty without attachments.
    QString attachmentsLine;
    QString bidder;
};

// One LV the structure may be copied from: id, "code · title", its profile's label and code.
struct LvCopyCandidate {
    QString tenderId;
    QString title;
    QString normLabel;
    QString profileCode;
};

// What the copy dialog gives: the chosen LV and whether positions and their prices come along.
struct LvCopyChoice {
    QString tenderId;
    bool positions = false;
    bool prices = false;
};

// The LV editor's rules for reading a bidder's offer and copying another LV's structure; no widgets.
namespace LvOfferRules {

// "Angebot einlesen (xlsx, csv)" and the extensions of the profile.
QString dialogTitle(const LvNorm& norm);
// The norm family a format label belongs to; none for Excel, CSV, ANKX and other neutral ones.
std::optional<LvNormFamily> familyOf(const QString& formatLabel);
// Why the file cannot come into an LV of the profile (other family, nothing usable); none when it can.
std::optional<QString> refusal(const OfferFile& file, const LvNorm& norm);
// The dialog's texts; the bidder from the file, else the file name without its last extension, "_" as blanks.
LvOfferPrompt prompt(const OfferFile& file, const QString& fileName);
// "Angebot_" + bidder (path and blank characters as "_") + "_" + the attachment's last path part.
QString attachmentName(const QString& bidder, const QString& attachment);
// The message after the import.
QString summary(const QString& bidder, const LvOfferImport& result, std::optional<double> discountPercent);
// The file's prices with ÖNORM A 2063 numbers turned into the LV's own (by the numbers the ÖNORM
// export gives the rows); otherwise, and while that export is blocked, unchanged.
OfferPrices pricesForLv(const OfferFile& file, const ZarnRows& rows, const QString& lvTitle);

// The other tenders of the project whose rows fit the current profile, in the order given.
QList<LvCopyCandidate> copyCandidates(const ZarnRows& tenders, const QString& currentId, const LvNorm& norm);
// The message when there is nothing to copy from; `others` whether the project has other LVs.
QString noCandidates(bool others, const LvNorm& norm);

} // namespace LvOfferRules
