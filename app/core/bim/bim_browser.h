#pragma once

#include "core/bim/ifc_model.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// What the model browser narrows a model's elements to: a storey (none: all; "": the elements
// without storey), an IFC type (none: all) and a search text.
struct BimBrowserFilter {
    std::optional<QString> storeyGuid;
    std::optional<QString> typeFilter;
    QString search;
};

// The IFC types of a summary's elements numbered in first-seen order, worked out once per summary
// so that a filter pass compares numbers rather than type names.
struct BimTypeIndex {
    QStringList types;
    std::vector<int> typeOf; // per element of the summary
    static BimTypeIndex of(const IfcModelSummary& summary);
    // The type's number, or −1.
    int find(const QString& type) const;
};

// One group of an element's properties: "Pset_WallCommon" with its names and values in map order.
struct BimPropertyGroup {
    QString name;
    std::vector<std::pair<QString, QString>> properties;
};

// The model browser's rules over a model summary, without widgets. Each walks the summary once and
// copies no element.
class BimBrowser {
public:
    // The positions of the elements that pass the storey, type and search filters, in summary order.
    static std::vector<int> filtered(const IfcModelSummary& summary, const BimBrowserFilter& filter);
    // As above with the summary's type index at hand.
    static std::vector<int> filtered(const IfcModelSummary& summary, const BimBrowserFilter& filter,
                                     const BimTypeIndex& types);
    // `needle` trimmed and in lower case: the name, tag, object type or material holds it, the GUID
    // is it (any case) or the German type label holds it.
    static bool matchesSearch(const IfcElementInfo& element, const QString& needle);
    // The name, else the object type, the tag, the first name-like property, else "(ohne Name)";
    // untrimmed.
    static QString displayName(const IfcElementInfo& element);
    // The IFC types of the storey's elements with their counts, largest first (equal counts in
    // first-seen order).
    static std::vector<std::pair<QString, int>> typeChips(const IfcModelSummary& summary,
                                                          const std::optional<QString>& storeyGuid);
    static std::vector<std::pair<QString, int>>
    typeChips(const IfcModelSummary& summary, const std::optional<QString>& storeyGuid, const BimTypeIndex& types);
    // The property pane's title: the display name, the type label for "(ohne Name)".
    static QString propertyTitle(const IfcElementInfo& element);
    // The property pane's label rows ("Bauteilart", "Typ", "Kennung", "Material", "Geschoss",
    // "GUID"); the optional ones only when set, "–" for an empty value.
    static std::vector<std::pair<QString, QString>> labelRows(const IfcModelSummary& summary,
                                                              const IfcElementInfo& element);
    // The properties grouped at the first dot after the first character; the rest is "Allgemein".
    static std::vector<BimPropertyGroup> propertyGroups(const IfcProperties& properties);
    // The spaces of the storey (all storeys for none), storeys in summary order.
    static std::vector<const IfcSpaceInfo*> spacesOf(const IfcModelSummary& summary,
                                                     const std::optional<QString>& storeyGuid);
    // The number of elements without storey.
    static int withoutStorey(const IfcModelSummary& summary);
    // The summary storey of that GUID, or null.
    static const IfcStoreyInfo* storeyOf(const IfcModelSummary& summary, const QString& guid);
    // The storey's label, "(ohne Name)" when it is empty.
    static QString storeyTitle(const IfcStoreyInfo& storey);

    // 3.5 → "3,50 m"; with `sign` a value of 0 or more gets "+".
    static QString elevation(double metres, bool sign);
    // 12.5 → "12,50 m²".
    static QString area(double squareMetres);
};
