#pragma once

#include "bim/bim_page_state.h"
#include "core/ui/app_export.h"

#include <QWidget>
#include <functional>
#include <memory>

class BimBrowserView;
class BimModelListView;
class QLabel;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class ZarnElidedLabel;

// Module 14, "Modelle / BIM": the project's building models by building on the left, the selected
// model's view on the right, the import of files and folders in the header.
class ZARN_APP_EXPORT BimPage : public QWidget {
    Q_OBJECT
public:
    // `say` shows a short message (the entries that are still in preparation).
    BimPage(std::shared_ptr<BimPageState> state, std::function<void(const QString&)> say, QWidget* parent = nullptr);
    ~BimPage() override;

    BimPageState& state() { return *m_state; }
    BimModelListView* list() const { return m_list; }
    BimBrowserView* browser() const { return m_browser; }

    // The folder import's choice among the files found; `done` gets the ticked paths once confirmed.
    static void showPick(QWidget* parent, std::shared_ptr<BimFilePick> pick, std::function<void(QStringList)> done);

    static constexpr int wideFrom = 1250;
    static constexpr int wideList = 300;
    static constexpr int narrowList = 230;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildBusyBar();
    QWidget* buildView();
    void applyTheme();
    void rebuild();
    void showMenu(const QString& id, const QPoint& at);
    void inPreparation();

    std::shared_ptr<BimPageState> m_state;
    std::function<void(const QString&)> m_say;
    QStackedLayout* m_states = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    ZarnElidedLabel* m_subtitle = nullptr;
    QPushButton* m_addFolder = nullptr;
    QPushButton* m_addFiles = nullptr;
    QWidget* m_busyBar = nullptr;
    QLabel* m_busyIcon = nullptr;
    ZarnElidedLabel* m_busyText = nullptr;
    QStackedWidget* m_main = nullptr;
    BimModelListView* m_list = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_view = nullptr;
    QWidget* m_topBar = nullptr;
    ZarnElidedLabel* m_selectedName = nullptr;
    ZarnElidedLabel* m_selectedInfo = nullptr;
    QPushButton* m_open3d = nullptr;
    QPushButton* m_structure = nullptr;
    QStackedWidget* m_viewBody = nullptr;
    BimBrowserView* m_browser = nullptr;
};
