/*
 * Maps a country to its fixed set of classification, library, exchange format and currency codes,
 * and reduces free-form country text to one of four codes. forCountry matches codes only, so a
 * name such as "Austria" must first pass through defaultCountryCode; given directly, it yields the
 * LI profile.
 */
#include "core/domain/project_standard_profile.h"

#include <utility>

namespace UnifiedCore {

namespace {

bool isKnownCode(const QString& code)
{
    return code == QLatin1String("AT") || code == QLatin1String("DE") || code == QLatin1String("CH") ||
           code == QLatin1String("LI");
}

// The comparison is case-sensitive, so text and prefixes must both be lower case; each prefix must
// be null-terminated, as fromUtf16 gets no length.
bool startsWithAny(const QString& text, std::initializer_list<const char16_t*> prefixes)
{
    for (const char16_t* prefix : prefixes) {
        if (text.startsWith(QString::fromUtf16(prefix)))
            return true;
    }
    return false;
}

} // namespace

ProjectStandardProfile::ProjectStandardProfile(QString countryCode, QString classificationSystem, QString librarySystem,
                                               QString exchangeFormat, QString currency)
    : m_countryCode(std::move(countryCode)), m_classificationSystem(std::move(classificationSystem)),
      m_librarySystem(std::move(librarySystem)), m_exchangeFormat(std::move(exchangeFormat)),
      m_currency(std::move(currency))
{
}

ProjectStandardProfile ProjectStandardProfile::forCountry(const QString& code)
{
    // Case is ignored but blanks are not stripped: " de" would fall through to LI, which is why
    // currencyOf trims first.
    const QString upper = code.toUpper();
    if (upper == QLatin1String("AT"))
        return {QStringLiteral("AT"), QStringLiteral("OENORM_B1801"), QStringLiteral("LB"), QStringLiteral("A2063"),
                QStringLiteral("EUR")};
    if (upper == QLatin1String("DE"))
        return {QStringLiteral("DE"), QStringLiteral("DIN_276"), QStringLiteral("STLB_BAU"),
                QStringLiteral("GAEB_DA_XML_3_3"), QStringLiteral("EUR")};
    if (upper == QLatin1String("CH"))
        return {QStringLiteral("CH"), QStringLiteral("BKP"), QStringLiteral("NPK"), QStringLiteral("CRBX_IFA18"),
                QStringLiteral("CHF")};
    return {QStringLiteral("LI"), QStringLiteral("BKP"), QStringLiteral("NPK"), QStringLiteral("CRBX_IFA18"),
            QStringLiteral("CHF")};
}

QString ProjectStandardProfile::currencyOf(const QString& currency, const QString& countryCode)
{
    const QString own = currency.trimmed();
    // The project's own currency keeps its case and is not checked: " eur " gives "eur".
    return own.isEmpty() ? forCountry(countryCode.trimmed()).currency() : own;
}

QString ProjectStandardProfile::defaultCountryCode(const QString& country, const std::optional<QString>& fallback)
{
    const QString text = country.trimmed().toLower();
    if (!text.isEmpty()) {
        const QString upper = text.toUpper();
        if (isKnownCode(upper))
            return upper;
        if (startsWithAny(text, {u"österreich", u"oesterreich", u"austria"}))
            return QStringLiteral("AT");
        if (startsWithAny(text, {u"deutschland", u"germany"}))
            return QStringLiteral("DE");
        if (startsWithAny(text, {u"schweiz", u"switzerland"}))
            return QStringLiteral("CH");
        // Matched anywhere, so "Fürstentum Liechtenstein" is found, yet "Schweiz / Liechtenstein"
        // has already returned CH; "fl" must be the whole text.
        if (text.contains(QLatin1String("liechtenstein")) || text == QLatin1String("fl"))
            return QStringLiteral("LI");
    }
    // Unrecognised text lands here as well as empty text. The fallback counts only as a code: "
    // ch" gives CH, but "Schweiz" gives AT.
    const QString code = fallback.value_or(QString()).trimmed().toUpper();
    return isKnownCode(code) ? code : QStringLiteral("AT");
}

} // namespace UnifiedCore
