#pragma once

#include "core/standards/zarnova_construction_catalog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One line of the detail card: a label and a text on the right (a service's unit, a system's
// status).
struct ClassificationLine {
    QString label;
    QString value;

    bool operator==(const ClassificationLine&) const = default;
};

// What the detail card shows of the selected trade.
struct ClassificationDetail {
    QString displayCode;
    QString name;
    QString group;
    QString measurement; // the label of its measurement type
    QString unit;
    // The trade's services in catalogue order, each with the unit of its measurement rule (empty
    // when the rule is not found); empty: "Noch keine Standardleistung hinterlegt.".
    QList<ClassificationLine> services;
    // "AT · KLASSIFIKATION" and one line per national system of the country.
    QString classificationTitle;
    QList<ClassificationLine> national;
    QList<ClassificationLine> international;
};

// The classification page without widgets: its state (country, structure, search, main group,
// selected trade) and what the page derives from it on every rebuild. Read-only; nothing is
// stored.
class ClassificationView {
public:
    // The main-group filter's value for every group, shown as "Alle Hauptgruppen".
    static const QString allGroups;

    ProjectCountry country = ProjectCountry::austria;
    ClassificationSystem system = ClassificationSystem::zarnova;
    QString query;
    QString group = allGroups;
    std::optional<QString> selectedTradeId;

    // The distinct main groups of the catalogue in code unit order ("Ausbau", "Außenanlagen", …).
    static QStringList groups();
    // The structures the header offers: ZARNOVA, ÖNORM B 1801-1, DIN 276, BKP.
    static QList<ClassificationSystem> structures();
    // "AT · Österreich".
    static QString countryChoice(ProjectCountry country);
    // The trade's code in the chosen structure: the neutral code whatever it is, as the
    // catalogue holds no national codes.
    static QString displayCode(const ConstructionTrade& trade, ClassificationSystem system);

    // The national systems of the chosen country, in the default profile's order.
    QList<ClassificationSystem> nationalSystems() const;
    // Their labels joined by " · " (the rows' last column).
    QString nationalLabels() const;
    // The trades that pass the group filter and the search (the query trimmed and lower-cased,
    // found in the name, code, display code or group), by display code.
    std::vector<const ConstructionTrade*> visibleTrades() const;
    // "<n> von 41 Gewerken".
    QString countLine() const;
    // The selected trade; none without a selection or for an unknown id. It stays selected
    // when the filter hides its row.
    const ConstructionTrade* selectedTrade() const;
    // The detail card's content; none without a selected trade.
    std::optional<ClassificationDetail> detail() const;
};
