/*
 * Supplies the contents of a classification page from the construction catalogue and the view's
 * own choices: country, system, group, query and selected trade. Nothing is cached, so each call
 * reflects the current fields and filters or looks up anew. The list and the detail are
 * independent: a selected trade keeps its detail even when the group or query hides it from the
 * list.
 */
#include "core/standards/classification_view.h"

#include "core/util/zarn_text.h"

#include <algorithm>

const QString ClassificationView::allGroups = QStringLiteral("ALLE");

QStringList ClassificationView::groups()
{
    // Many trades can share a group, so a name is added only at its first appearance; the sort
    // then replaces the catalogue's order.
    QStringList groups;
    for (const ConstructionTrade& trade : ZarnovaConstructionCatalog::trades())
        if (!groups.contains(trade.group))
            groups << trade.group;
    // QString's operator< compares code units, as the page's order asks.
    std::sort(groups.begin(), groups.end());
    return groups;
}

QList<ClassificationSystem> ClassificationView::structures()
{
    using S = ClassificationSystem;
    return {S::zarnova, S::onormB1801, S::din276, S::bkp};
}

QString ClassificationView::countryChoice(ProjectCountry country)
{
    return ProjectCountryX::shortCode(country) + QStringLiteral(" · ") + ProjectCountryX::label(country);
}

QString ClassificationView::displayCode(const ConstructionTrade& trade, ClassificationSystem)
{
    return trade.code;
}

QList<ClassificationSystem> ClassificationView::nationalSystems() const
{
    return ProjectCountryX::nationalSystems(country);
}

QString ClassificationView::nationalLabels() const
{
    QStringList labels;
    for (const ClassificationSystem s : nationalSystems())
        labels << ClassificationSystemX::label(s);
    return labels.join(QStringLiteral(" · "));
}

std::vector<const ConstructionTrade*> ClassificationView::visibleTrades() const
{
    // Prepared once before the loop, since each trade is compared with the same text. A query of
    // blanks alone becomes empty and lets every trade of the chosen group through.
    const QString q = ZarnText::lower(ZarnText::trim(query));
    // The pointers refer to the catalogue's own trades, not to copies, so they must not outlive
    // it.
    std::vector<const ConstructionTrade*> visible;
    for (const ConstructionTrade& trade : ZarnovaConstructionCatalog::trades()) {
        // The group must match exactly, while the query below needs to be only a part of one of
        // the fields. A trade has to pass both tests.
        if (group != allGroups && group != trade.group)
            continue;
        const bool found =
            q.isEmpty() || ZarnText::lower(trade.name).contains(q) || ZarnText::lower(trade.code).contains(q) ||
            ZarnText::lower(displayCode(trade, system)).contains(q) || ZarnText::lower(trade.group).contains(q);
        if (found)
            visible.push_back(&trade);
    }
    // Codes are compared as text, not as numbers, so "10" comes before "9". The stable sort leaves
    // trades with equal codes in catalogue order.
    std::stable_sort(visible.begin(), visible.end(), [this](const ConstructionTrade* a, const ConstructionTrade* b) {
        return displayCode(*a, system) < displayCode(*b, system);
    });
    return visible;
}

QString ClassificationView::countLine() const
{
    // The first number runs the whole filter again and follows group and query; the second is the
    // size of the full catalogue.
    return QStringLiteral("%1 von %2 Gewerken")
        .arg(visibleTrades().size())
        .arg(ZarnovaConstructionCatalog::trades().size());
}

const ConstructionTrade* ClassificationView::selectedTrade() const
{
    return ZarnovaConstructionCatalog::tradeById(selectedTradeId);
}

std::optional<ClassificationDetail> ClassificationView::detail() const
{
    // The lookup can yield null, for which the caller gets no detail instead of an empty one.
    const ConstructionTrade* trade = selectedTrade();
    if (!trade)
        return std::nullopt;
    ClassificationDetail d;
    d.displayCode = displayCode(*trade, system);
    d.name = trade->name;
    d.group = trade->group;
    d.measurement = ZarnMeasurementTypeX::label(trade->measurementType);
    d.unit = trade->unit;
    for (const ServiceDefinition& service : ZarnovaConstructionCatalog::services()) {
        if (service.tradeId != trade->id)
            continue;
        // A service whose rule is not found is still listed, with an empty unit.
        const MeasurementRule* rule = ZarnovaConstructionCatalog::measurementRuleById(service.measurementRuleId);
        d.services << ClassificationLine{service.name, rule ? rule->unit : QString()};
    }
    d.classificationTitle = ProjectCountryX::shortCode(country) + QStringLiteral(" · KLASSIFIKATION");
    // These lines follow the chosen country, whereas the three international ones below are the
    // same for every country.
    for (const ClassificationSystem s : nationalSystems())
        d.national << ClassificationLine{ClassificationSystemX::label(s), QStringLiteral("Referenz vorbereitet")};
    d.international = {
        {ClassificationSystemX::label(ClassificationSystem::ifc), QStringLiteral("Verknüpfbar")},
        {ClassificationSystemX::label(ClassificationSystem::cci), QStringLiteral("Verknüpfbar")},
        {ClassificationSystemX::label(ClassificationSystem::bsdd), QStringLiteral("API/URI vorbereitet")}};
    return d;
}
