#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <QStringList>
#include <optional>

class ZarnDatabase;

// A project's tendering from LVs to contracts, made only through the cost controlling store's
// operations, for tests, benchmarks and the probe:
//   LV01 "Rohbau" (AT_OENORM): two titles, eight positions, one eventual, one alternative;
//   LV02 "Ausbau" (DE_DIN): three positions, made last, so it is listed first;
//   offers on LV01 from "Muster Bau AG", "Beispiel Hochbau GmbH" (one price missing) and
//   "Probe Ausbau KG" (5 % discount), on LV02 from the last two;
//   LV01 awarded to "Muster Bau AG", LV02 to "Probe Ausbau KG"; contracts AU-001 and AU-002.
// The master classification is seeded when missing; a country writes the project's standards profile.
namespace AvaFixture {

enum class Until { lv, offers, award, contracts };

struct Offer {
    QString id;
    QString tenderId;
    QString bidder;
};

struct Seed {
    QString projectId;
    QString lv01;
    QString lv02;
    QStringList lv01Positions;
    QStringList lv02Positions;
    QList<Offer> offers;
    QStringList awards;    // LV01's, LV02's
    QStringList contracts; // AU-001's, AU-002's
    QStringList contractCodes;
};

// Parses "lv", "offers", "award" or "contracts"; none for anything else.
std::optional<Until> parseUntil(const QString& text);

// The project row is written when missing.
Seed seed(ZarnDatabase& database, const QString& projectId, Until until = Until::contracts,
          const std::optional<QString>& countryCode = std::nullopt);

// Ids and codes as the probe prints them.
ordered_json toJson(ZarnDatabase& database, const Seed& seed);

} // namespace AvaFixture
