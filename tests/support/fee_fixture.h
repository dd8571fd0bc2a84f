#pragma once

#include <QString>

class ZarnDatabase;

// Four fee agreements of one project, written as rows with the records' JSON one second apart
// (HA-04 newest): HA-01 by the SIA formula, accepted, phases 31 (9,000) and 32 (21,000); HA-02 by
// time, accepted, 120 an hour, 0.70 a kilometre, 10 % discount, 5 % expenses; HA-03 a lump sum of
// 10,000 without phases, draft; HA-04 by time without rate or VAT, draft. CHF, 30 days, VAT 8.1
// but for HA-04. For tests, the bench and the probe.
struct FeeFixture {
    struct Ids {
        QString sia;
        QString time;
        QString lump;
        QString plain;
    };

    // The project row too when it is missing.
    static Ids seed(ZarnDatabase& database, const QString& projectId);
};
