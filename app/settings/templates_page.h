#pragma once

#include "core/templates/template_store.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class PrintLayoutPanel;
class QPushButton;
class QStackedLayout;
class TextTemplatesPanel;

struct TemplatesPageInputs {
    // The folder "Vorlagen"; the data folder's when not given.
    std::optional<TemplateStore> store;
    // The shell's red snack bar, for what failed in either tab.
    std::function<void(const QString&)> failure;
};

// The settings page "Vorlagen": the folder button, what lies where, and two tabs over one store,
// the print layout ("Druckbild (Aussehen)", first) and the document texts ("Texte (Dokument)").
class ZARN_APP_EXPORT TemplatesPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int layoutTab = 0;
    static constexpr int textsTab = 1;

    explicit TemplatesPage(TemplatesPageInputs inputs, QWidget* parent = nullptr);

    const TemplateStore& store() const { return m_store; }
    int currentTab() const { return m_tab; }
    void showTab(int tab);
    PrintLayoutPanel* layoutPanel() const { return m_layoutPanel; }
    TextTemplatesPanel* textsPanel() const { return m_textsPanel; }

private:
    void refreshTabs();

    TemplateStore m_store;
    int m_tab = layoutTab;
    QList<QPushButton*> m_tabButtons;
    QStackedLayout* m_tabs = nullptr;
    PrintLayoutPanel* m_layoutPanel = nullptr;
    TextTemplatesPanel* m_textsPanel = nullptr;
};
