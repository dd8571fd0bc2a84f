#pragma once

#include "core/bim/bim_quantities.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <utility>
#include <vector>

// One element of one model version as the mesh metadata describes it.
struct BimCompareElement {
    QString guid; // "" when the metadata has none
    QString type; // upper case, "IFCWALL"
    QString name;
    IfcElementQuantities quantities;
    std::vector<double> openings; // areas in m², one per opening
    std::optional<std::array<double, 3>> center;

    // One entry of the metadata's "elements": "g", "t", "n", "q", "o" and "p" are read, the others
    // passed over. A value of the wrong kind throws ZarnError naming its key; a "p" that is not a
    // list of three numbers gives no centre.
    static BimCompareElement fromMeta(const nlohmann::ordered_json& entry);
    // The "elements" of a whole metadata file as fromMeta reads each, in one pass over the text
    // without building the document; none when the file has no "elements". Text that is no JSON,
    // an "elements" that is no list of objects or a value of the wrong kind throws ZarnError.
    static QList<BimCompareElement> listFromMeta(const QByteArray& utf8);
};

// Two elements the comparison takes for the same one, older first.
struct BimElementChange {
    BimCompareElement before;
    BimCompareElement after;

    // What differs, in this order: "Volumen", "Ansichtsfläche", "Länge", "Höhe", "Öffnungen"
    // (their number), "Bauteilart", "Name"; surface area and width are not compared.
    QStringList describe() const;
};

// The pairs of a comparison in the order they were found: an older element's GUID to its
// successor.
class BimMatches {
public:
    void reserve(qsizetype count)
    {
        m_entries.reserve(std::size_t(count));
        m_index.reserve(count);
    }
    // `oldGuid` must not be present yet.
    void insert(const QString& oldGuid, const BimCompareElement& after);
    const BimCompareElement* find(const QString& oldGuid) const;
    bool contains(const QString& oldGuid) const { return m_index.contains(oldGuid); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    const std::vector<std::pair<QString, BimCompareElement>>& entries() const { return m_entries; }

private:
    std::vector<std::pair<QString, BimCompareElement>> m_entries;
    QHash<QString, qsizetype> m_index;
};

// What changed between an older and a newer version of a model.
struct BimModelDiff {
    QList<BimCompareElement> added;   // newer elements nothing was paired with, in the newer order
    QList<BimCompareElement> removed; // older elements without a successor, in the older order
    QList<BimElementChange> changed;  // pairs that differ, in the order of matches
    qint64 unchanged = 0;
    BimMatches matches;
    qint64 byPosition = 0; // pairs found by type and position rather than by GUID

    // Pairs by GUID (of duplicates the older version's last and the newer's first stand for it),
    // then the older elements left over that have a centre by the same type and a centre at most
    // 5 cm away, the nearest winning and a tie going to the candidate met later.
    static BimModelDiff compare(const QList<BimCompareElement>& older, const QList<BimCompareElement>& newer);
    // Whether two quantities count as different: more than 0.0005 apart and more than 0.1 % of
    // the larger magnitude.
    static bool differs(double a, double b);
};

// What the newer version does to one LV position whose take-offs refer to the older one.
struct BimPositionChange {
    QString lvNodeId;
    QString positionNo;
    QString shortText;
    QString unit;
    double unitPrice = 0;
    double oldQuantity = 0;
    double newQuantity = 0;
    qint64 elementCount = 0;
    qint64 missingCount = 0; // items whose element has no successor
    qint64 changedCount = 0; // items whose value on the successor differs by more than 0.0005

    // (newQuantity − oldQuantity) × unitPrice.
    double costDelta() const;

    // One record per LV node, in the order the nodes first occur among the items.
    static QList<BimPositionChange> fromItems(const QList<BimModelItem>& items, const BimMatches& matches);
    // The item's successor GUID with the item's quantity rule applied to it, to 4 places; none when the
    // element has no successor.
    static std::optional<std::pair<QString, double>> target(const BimModelItem& item, const BimMatches& matches);
};
