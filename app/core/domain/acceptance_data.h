#pragma once

#include "core/domain/project_protocol.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QString>
#include <QStringList>
#include <optional>

// Declaration order is fixed: pickers list the values in this order.
enum class AcceptanceBasis { vob, oenorm, sia, contract };
enum class AcceptanceKind { full, partial };
enum class AcceptanceResult { accepted, acceptedWithDefects, refused };

QString name(AcceptanceBasis basis);
QString name(AcceptanceKind kind);
QString name(AcceptanceResult result);

// The contract basis with its wording: ÖNORM speaks of "Übernahme" where the others say "Abnahme".
namespace AcceptanceBasisText {
// The basis of that name, else vob.
AcceptanceBasis parse(const QString& value);
// DE vob, AT oenorm, CH and LI sia (any case), anything else contract.
AcceptanceBasis forCountry(const QString& countryCode);
QString label(AcceptanceBasis basis);
QString shortLabel(AcceptanceBasis basis);
int defaultWarrantyYears(AcceptanceBasis basis);
QString acceptanceWord(AcceptanceBasis basis); // "Abnahme", "Übernahme"
QString participle(AcceptanceBasis basis);     // "abgenommen", "übernommen"
QString documentTitle(AcceptanceBasis basis);  // "Abnahmeprotokoll", "Übernahmeprotokoll"
} // namespace AcceptanceBasisText

namespace AcceptanceKindText {
AcceptanceKind parse(const QString& value);                // else full
QString label(AcceptanceKind kind, AcceptanceBasis basis); // "Teilabnahme", "Gesamtübernahme", …
} // namespace AcceptanceKindText

namespace AcceptanceResultText {
AcceptanceResult parse(const QString& value);                       // else acceptedWithDefects
QString label(AcceptanceResult result, AcceptanceBasis basis);      // "Abgenommen – mit Mängeln", …
QString shortLabel(AcceptanceResult result, AcceptanceBasis basis); // "Abgenommen", "Mit Mängeln", …
} // namespace AcceptanceResultText

struct AcceptanceData;

// The fields copyWith may replace; an absent value keeps the old one, a clear flag (which wins over
// a value) sets its optional field to none.
struct AcceptanceDataChanges {
    std::optional<AcceptanceBasis> basis;
    std::optional<AcceptanceKind> kind;
    std::optional<QString> company;
    std::optional<QString> trade;
    std::optional<QString> scope;
    std::optional<AcceptanceResult> result;
    std::optional<QString> refusalReason;
    std::optional<ZarnDateTime> defectDeadline;
    std::optional<double> retention;
    std::optional<ZarnDateTime> warrantyStart;
    std::optional<int> warrantyYears;
    std::optional<bool> reservePenalty;
    std::optional<bool> reserveKnownDefects;
    std::optional<QString> otherReservations;
    std::optional<bool> documentsHanded;
    std::optional<QString> documents;
    std::optional<QString> clientSigner;
    std::optional<QString> contractorSigner;
    std::optional<QString> currency;
    bool clearDefectDeadline = false;
    bool clearRetention = false;
    bool clearWarrantyStart = false;
    bool clearWarrantyYears = false;
};

// The acceptance details of an acceptance protocol, kept in its payload under "acceptance". A
// default-made value is the data of a new acceptance. Days are held at local midnight.
struct AcceptanceData {
    AcceptanceBasis basis = AcceptanceBasis::vob;
    AcceptanceKind kind = AcceptanceKind::full;
    QString company;
    QString trade;
    QString scope;
    AcceptanceResult result = AcceptanceResult::acceptedWithDefects;
    QString refusalReason;
    std::optional<ZarnDateTime> defectDeadline;
    std::optional<double> retention; // in `currency`
    std::optional<ZarnDateTime> warrantyStart;
    std::optional<int> warrantyYears; // none: the basis's default
    bool reservePenalty = false;
    bool reserveKnownDefects = true;
    QString otherReservations;
    bool documentsHanded = false;
    QString documents;
    QString clientSigner;
    QString contractorSigner;
    QString currency = QStringLiteral("€");

    // All 19 keys in field order.
    ordered_json toJson() const;
    // A missing or null key gives the default; unknown names and unreadable days too. A text or
    // number key holding another type throws ZarnError.
    static AcceptanceData fromJson(const ordered_json& json);

    AcceptanceData copyWith(const AcceptanceDataChanges& changes) const;

    int effectiveWarrantyYears() const;
    // The start (warrantyStart, else the protocol's day) plus the effective years; a 29 February
    // start ending in a common year ends on 1 March.
    ZarnDateTime warrantyEndFor(const ProjectProtocol& protocol) const;
};

// What the acceptance dialog edits: the protocol, its acceptance data and the issues linked as its
// defects.
struct AcceptanceProtocol {
    ProjectProtocol protocol;
    AcceptanceData acceptance;
    QStringList issueIds;
};
