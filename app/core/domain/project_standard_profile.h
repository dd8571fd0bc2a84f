#pragma once

#include <QString>
#include <optional>

namespace UnifiedCore {

// The building standards a project follows: the cost classification, the standard library of
// LV descriptions, the LV exchange format and the currency of one country. Its own namespace
// keeps it apart from the plan model's construction-standards profile of the same name.
class ProjectStandardProfile {
public:
    ProjectStandardProfile(QString countryCode, QString classificationSystem, QString librarySystem,
                           QString exchangeFormat, QString currency);

    const QString& countryCode() const { return m_countryCode; }
    const QString& classificationSystem() const { return m_classificationSystem; }
    const QString& librarySystem() const { return m_librarySystem; }
    const QString& exchangeFormat() const { return m_exchangeFormat; }
    const QString& currency() const { return m_currency; }

    // The built-in profile of a country code; any code other than AT, DE and CH gives LI.
    static ProjectStandardProfile forCountry(const QString& code);
    // A project's currency: its own code, trimmed, or, when it has none, its country's (EUR for
    // AT and DE, CHF for CH and LI, as forCountry). Every place that needs a project's currency
    // asks here.
    static QString currencyOf(const QString& currency, const QString& countryCode);
    // "AT", "DE", "CH" or "LI" for a country given as a code or a name, else the fallback's
    // code, else "AT".
    static QString defaultCountryCode(const QString& country, const std::optional<QString>& fallback = std::nullopt);

private:
    QString m_countryCode;
    QString m_classificationSystem;
    QString m_librarySystem;
    QString m_exchangeFormat;
    QString m_currency;
};

} // namespace UnifiedCore
