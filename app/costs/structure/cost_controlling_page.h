#pragma once

#include "costs/structure/cost_structure_page_state.h"

#include <QWidget>
#include <memory>

class QBoxLayout;
class CostStructureTable;

// The cost structure page ("Kalkulation"): header, the three sections "Kostenermittlung",
// "Kennwerte" and "Preisgedächtnis", the classification table and the price memory panel.
class CostControllingPage : public QWidget {
    Q_OBJECT
public:
    CostControllingPage(CostStructureProject project, std::unique_ptr<CostStructureHost> host,
                        QWidget* parent = nullptr);
    ~CostControllingPage() override;

    CostStructurePageState& state() { return m_state; }
    // The classification table while "Preisgedächtnis" shows rows.
    CostStructureTable* table() const;

private:
    void rebuild();
    QWidget* header();
    QWidget* body();
    QWidget* priceMemory();
    QWidget* kpis();
    QWidget* systemBar();
    QWidget* classificationTable();

    CostStructurePageState m_state;
    std::unique_ptr<CostStructureHost> m_host;
    QBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
    QString m_shownSection;
    QWidget* m_sectionPanel = nullptr;
    // Kept across rebuilds (owned by the page while not shown).
    CostStructureTable* m_table = nullptr;
    bool m_searchFocus = false;
};
