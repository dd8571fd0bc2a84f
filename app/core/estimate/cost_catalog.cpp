/*
 * Holds the cost classifications as fixed tables and answers questions about their codes.
 * CostSystemInfo covers the systems themselves: names, stored codes and the choice by country.
 * CostCatalog covers the groups within a system. Typed text should go through normalize() and then
 * isValidCode(); the resulting code can be looked up with titleOf() or rolled up to its parent
 * with top() and second(). A valid code need not be in a table, because the tables hold the upper
 * levels only, so titleOf() may find nothing for it.
 */
#include "core/estimate/cost_catalog.h"

#include <QRegularExpression>

namespace {

// The code and group word are plain ASCII and can be read as Latin-1; the short name and label
// contain "Ö" and have to be decoded as UTF-8.
struct SystemTexts {
    CostSystem system;
    const char* code;
    const char* shortName;
    const char* label;
    const char* groupWord;
};

// The rows must stand in the order of the CostSystem enumerators, since textsOf() uses the
// enumerator's value as the index. A new system needs its row at the matching place.
const SystemTexts systemTexts[] = {
    {CostSystem::din276, "DIN276", "DIN 276", "DIN 276 (Kostengruppen)", "KG"},
    {CostSystem::oenormB1801, "OENORM_B1801", "ÖNORM B 1801-1", "ÖNORM B 1801-1 (Kostenbereiche)", "KB"},
    {CostSystem::ebkpH, "EBKP_H", "eBKP-H", "eBKP-H (SN 506 511)", "eBKP"},
};

const SystemTexts& textsOf(CostSystem system)
{
    return systemTexts[static_cast<int>(system)];
}

// The DIN 276 cost groups with their names, in code order.
constexpr CostGroup dinGroups[] = {
    {u"100", u"Grundstück"},
    {u"110", u"Grundstückswert"},
    {u"120", u"Grundstücksnebenkosten"},
    {u"130", u"Rechte Dritter"},
    {u"200", u"Vorbereitende Maßnahmen"},
    {u"210", u"Herrichten"},
    {u"220", u"Öffentliche Erschließung"},
    {u"230", u"Nichtöffentliche Erschließung"},
    {u"240", u"Ausgleichsmaßnahmen und -abgaben"},
    {u"250", u"Übergangsmaßnahmen"},
    {u"300", u"Bauwerk \u2013 Baukonstruktionen"},
    {u"310", u"Baugrube / Erdbau"},
    {u"320", u"Gründung, Unterbau"},
    {u"330", u"Außenwände / Vertikale Baukonstruktionen, außen"},
    {u"340", u"Innenwände / Vertikale Baukonstruktionen, innen"},
    {u"350", u"Decken / Horizontale Baukonstruktionen"},
    {u"360", u"Dächer"},
    {u"370", u"Infrastrukturanlagen"},
    {u"380", u"Baukonstruktive Einbauten"},
    {u"390", u"Sonstige Maßnahmen für Baukonstruktionen"},
    {u"400", u"Bauwerk \u2013 Technische Anlagen"},
    {u"410", u"Abwasser-, Wasser-, Gasanlagen"},
    {u"420", u"Wärmeversorgungsanlagen"},
    {u"430", u"Raumlufttechnische Anlagen"},
    {u"440", u"Elektrische Anlagen"},
    {u"450", u"Kommunikations-, sicherheits- und informationstechnische Anlagen"},
    {u"460", u"Förderanlagen"},
    {u"470", u"Nutzungsspezifische und verfahrenstechnische Anlagen"},
    {u"480", u"Gebäude- und Anlagenautomation"},
    {u"490", u"Sonstige Maßnahmen für technische Anlagen"},
    {u"500", u"Außenanlagen und Freiflächen"},
    {u"510", u"Erdbau"},
    {u"520", u"Gründung, Unterbau"},
    {u"530", u"Oberbau, Deckschichten"},
    {u"540", u"Baukonstruktionen"},
    {u"550", u"Technische Anlagen"},
    {u"560", u"Einbauten in Außenanlagen und Freiflächen"},
    {u"570", u"Vegetationsflächen"},
    {u"580", u"Wasserflächen"},
    {u"590", u"Sonstige Maßnahmen für Außenanlagen und Freiflächen"},
    {u"600", u"Ausstattung und Kunstwerke"},
    {u"610", u"Allgemeine Ausstattung"},
    {u"620", u"Besondere Ausstattung"},
    {u"630", u"Informationstechnische Ausstattung"},
    {u"640", u"Künstlerische Ausstattung"},
    {u"690", u"Sonstige Ausstattung"},
    {u"700", u"Baunebenkosten"},
    {u"710", u"Bauherrenaufgaben"},
    {u"720", u"Vorbereitung der Objektplanung"},
    {u"730", u"Objektplanung"},
    {u"740", u"Fachplanung"},
    {u"750", u"Künstlerische Leistungen"},
    {u"760", u"Allgemeine Baunebenkosten"},
    {u"790", u"Sonstige Baunebenkosten"},
    {u"800", u"Finanzierung"},
};

// One digit per group, which is the form top() returns for this system, so a rolled-up code finds
// its title here.
constexpr CostGroup oenormGroups[] = {
    {u"0", u"Grund"},
    {u"1", u"Aufschließung"},
    {u"2", u"Bauwerk \u2013 Rohbau"},
    {u"3", u"Bauwerk \u2013 Technik"},
    {u"4", u"Bauwerk \u2013 Ausbau"},
    {u"5", u"Einrichtung"},
    {u"6", u"Außenanlagen"},
    {u"7", u"Planungsleistungen"},
    {u"8", u"Nebenleistungen"},
    {u"9", u"Reserven"},
};

// The letters K to U, X and Z have no entry, yet isValidCode() accepts them; their groups then go
// by the bare code.
constexpr CostGroup ebkpGroups[] = {
    {u"A", u"Grundstück"},
    {u"B", u"Vorbereitung"},
    {u"C", u"Konstruktion Gebäude"},
    {u"D", u"Technik Gebäude"},
    {u"E", u"Äussere Wandbekleidung Gebäude"},
    {u"F", u"Bedachung Gebäude"},
    {u"G", u"Ausbau Gebäude"},
    {u"H", u"Nutzungsspezifische Anlage Gebäude"},
    {u"I", u"Umgebung Gebäude"},
    {u"J", u"Ausstattung Gebäude"},
    {u"V", u"Planungskosten"},
    {u"W", u"Nebenkosten zu Erstellung"},
    {u"Y", u"Reserve, Teuerung"},
};

// The longer "eBKP-H" stands before "eBKP", because alternatives are tried from the left and the
// shorter one would leave "-H" in the code. Blanks after the word are consumed too, so "KG 330"
// and "KG330" both leave "330".
const QRegularExpression& systemWordPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(KG|Kostengruppe|KB|eBKP-H|eBKP|BKP)\\s*"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& whitespacePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\s+"));
    return pattern;
}

} // namespace

QString CostSystemInfo::code(CostSystem system)
{
    return QLatin1String(textsOf(system).code);
}

QString CostSystemInfo::shortName(CostSystem system)
{
    return QString::fromUtf8(textsOf(system).shortName);
}

QString CostSystemInfo::label(CostSystem system)
{
    return QString::fromUtf8(textsOf(system).label);
}

QString CostSystemInfo::groupWord(CostSystem system)
{
    return QLatin1String(textsOf(system).groupWord);
}

// The list is built on the first call and lives until the program ends, so the reference may be
// kept.
const std::vector<CostSystem>& CostSystemInfo::all()
{
    static const std::vector<CostSystem> systems = {CostSystem::din276, CostSystem::oenormB1801, CostSystem::ebkpH};
    return systems;
}

// The inverse of code(). The comparison is exact, so a null value, an unknown text or "ebkp_h" in
// lower case falls back to DIN 276 instead of failing.
CostSystem CostSystemInfo::parse(const QVariant& value)
{
    const QString text = value.isValid() && !value.isNull() ? value.toString() : QString();
    for (const SystemTexts& texts : systemTexts) {
        if (text == QLatin1String(texts.code))
            return texts.system;
    }
    return CostSystem::din276;
}

// Case does not matter: "li" selects eBKP-H. Any country not named here, and an empty code, gets
// DIN 276.
CostSystem CostSystemInfo::forCountry(const QString& countryCode)
{
    const QString upper = countryCode.toUpper();
    if (upper == u"AT")
        return CostSystem::oenormB1801;
    if (upper == u"CH" || upper == u"LI")
        return CostSystem::ebkpH;
    return CostSystem::din276;
}

// The span views a static table, so nothing is copied and it stays valid for the whole run.
std::span<const CostGroup> CostCatalog::groups(CostSystem system)
{
    switch (system) {
    case CostSystem::din276:
        return dinGroups;
    case CostSystem::oenormB1801:
        return oenormGroups;
    case CostSystem::ebkpH:
        // The last system leaves the switch and is served by the final return, so the function
        // returns a table on every path.
        break;
    }
    return ebkpGroups;
}

// Looks for the exact code and does not climb to a parent: "330" has a title, "331" gives none,
// and the callers decide what to show instead.
std::optional<QString> CostCatalog::titleOf(CostSystem system, const QString& code)
{
    for (const CostGroup& group : groups(system)) {
        if (group.code == code)
            return group.title.toString();
    }
    return std::nullopt;
}

// Picks the groups a new estimate can begin with. For DIN 276 these are the second-level groups
// under 300 and 400, for the other two systems the top-level building groups. They roll up to the
// codes in buildingGroups(), so change both together if they are to keep covering the same part of
// the cost.
std::vector<CostGroup> CostCatalog::starter(CostSystem system)
{
    // Takes 310 to 390 and 410 to 490 but not 300 and 400 themselves, whose cost would otherwise
    // be entered once as a whole and once in parts.
    static const QRegularExpression dinStarter(QStringLiteral("^[34][1-9]0$"));
    std::vector<CostGroup> result;
    for (const CostGroup& group : groups(system)) {
        bool taken = false;
        switch (system) {
        case CostSystem::din276:
            taken = dinStarter.match(group.code.toString()).hasMatch();
            break;
        case CostSystem::oenormB1801:
            taken = group.code == u"2" || group.code == u"3" || group.code == u"4";
            break;
        case CostSystem::ebkpH:
            // The length is tested first because front() needs a non-empty view.
            taken = group.code.size() == 1 && QStringView(u"CDEFG").contains(group.code.front());
            break;
        }
        if (taken)
            result.push_back(group);
    }
    return result;
}

// Gives the key by which the calculator groups lines: "335.1" becomes "300" in DIN 276, "C2.1"
// becomes "C" in eBKP-H.
QString CostCatalog::top(CostSystem system, const QString& code)
{
    if (code.isEmpty())
        return {};
    if (system != CostSystem::din276)
        return code.left(1);
    // A DIN code under three characters has no hundreds group to derive, so "12" stays as it is
    // and forms its own group.
    if (code.size() < 3)
        return code;
    return code.left(1) + QStringLiteral("00");
}

// Only DIN 276 has a second level here: "335" becomes "330". Shorter DIN codes and the other
// systems give the same as top().
QString CostCatalog::second(CostSystem system, const QString& code)
{
    if (system == CostSystem::din276 && code.size() > 2)
        return code.left(2) + QLatin1Char('0');
    return top(system, code);
}

// Cleans typed or imported text without judging it; what comes back may still be invalid, so
// isValidCode() has to follow.
QString CostCatalog::normalize(CostSystem system, const QString& text)
{
    QString rest = text.trimmed();
    const QRegularExpressionMatch word = systemWordPattern().match(rest);
    if (word.hasMatch())
        rest = rest.mid(word.capturedLength());
    // Letters count in these systems, hence the upper case: "eBKP-H c 2.1" becomes "C2.1".
    if (system != CostSystem::din276)
        return rest.remove(whitespacePattern()).toUpper();
    // The code must be followed by a blank or the end, so "330 Außenwände" gives "330", while
    // "3300" is not cut down to a false "330".
    static const QRegularExpression dinCode(QStringLiteral("^(\\d{3}(?:\\.\\d+)?)(?:\\s|$)"));
    const QRegularExpressionMatch code = dinCode.match(rest);
    if (code.hasMatch())
        return code.captured(1);
    // Reached when no code stands at the start. Closing the gaps rescues a spaced "3 30" as "330";
    // other text goes on to fail validation.
    return rest.remove(whitespacePattern());
}

// Checks the form alone, on normalised text. DIN 276 takes "335" and "335.1" but not "33"; ÖNORM
// needs a leading digit, as in "2A.1"; eBKP-H takes "C" or "C2.1" but not "C." or a lower-case
// "c2".
bool CostCatalog::isValidCode(CostSystem system, const QString& code)
{
    static const QRegularExpression din(QStringLiteral("^\\d{3}(\\.\\d+)?$"));
    static const QRegularExpression oenorm(QStringLiteral("^\\d[A-Z0-9.]*$"));
    static const QRegularExpression ebkp(QStringLiteral("^[A-Z](\\d+(\\.\\d+)*)?$"));
    switch (system) {
    case CostSystem::din276:
        return din.match(code).hasMatch();
    case CostSystem::oenormB1801:
        return oenorm.match(code).hasMatch();
    case CostSystem::ebkpH:
        break;
    }
    return ebkp.match(code).hasMatch();
}

// The codes must have the form top() returns, because CostResult::building() compares them with
// the group codes. A "330" here would never match, as its lines are summed under "300".
QStringList CostCatalog::buildingGroups(CostSystem system)
{
    switch (system) {
    case CostSystem::din276:
        return {QStringLiteral("300"), QStringLiteral("400")};
    case CostSystem::oenormB1801:
        return {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
    case CostSystem::ebkpH:
        break;
    }
    return {QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")};
}
