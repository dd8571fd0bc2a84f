#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <optional>
#include <span>
#include <vector>

// The three classification systems of a cost estimate, in the order they are offered.
enum class CostSystem { din276, oenormB1801, ebkpH };

// The texts of a system and its stored code ("DIN276", "OENORM_B1801", "EBKP_H").
class CostSystemInfo {
public:
    static QString code(CostSystem system);
    // "DIN 276", "ÖNORM B 1801-1", "eBKP-H" (named shortName: `short` is a C++ keyword).
    static QString shortName(CostSystem system);
    static QString label(CostSystem system);
    static QString groupWord(CostSystem system);
    static const std::vector<CostSystem>& all();
    // The system whose stored code equals the value's text exactly; DIN 276 for anything else.
    static CostSystem parse(const QVariant& value);
    // "AT" ÖNORM B 1801-1, "CH" and "LI" eBKP-H, every other code DIN 276 (any case).
    static CostSystem forCountry(const QString& countryCode);
};

// One row of a system's constant group table.
struct CostGroup {
    QStringView code;
    QStringView title;
};

// The group tables and the operations on cost codes. Pure and thread-safe.
class CostCatalog {
public:
    static std::span<const CostGroup> groups(CostSystem system);
    // The title of the row with exactly this code.
    static std::optional<QString> titleOf(CostSystem system, const QString& code);
    // The groups a new estimate starts with, in table order.
    static std::vector<CostGroup> starter(CostSystem system);
    static QString top(CostSystem system, const QString& code);
    static QString second(CostSystem system, const QString& code);
    // The bare cost code of a typed, pasted or imported text.
    static QString normalize(CostSystem system, const QString& text);
    // Whether a normalised code has the form of its system (the benchmark import's check).
    static bool isValidCode(CostSystem system, const QString& code);
    // The groups whose totals make the building costs.
    static QStringList buildingGroups(CostSystem system);
};
