#pragma once

#include "bim/bim_compare_page_state.h"
#include "core/ui/app_export.h"
#include "core/ui/help_button.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QStackedWidget;
class ShellContext;

// What the comparison page asks of the screen around it.
struct BimComparePageScreen {
    // "Schließen": back to the models page.
    std::function<void()> close;
    HelpButton::Opener openHelp;
};

// The comparison of two versions of a model: the counts of new, gone, changed and unchanged
// elements, the effect on the LV positions with the move of the take-offs, the changes by element
// type and the changed elements; elements are shown in the 3D workspace on the newer version.
class ZARN_APP_EXPORT BimComparePage : public QWidget {
    Q_OBJECT
public:
    BimComparePage(std::shared_ptr<BimComparePageState> state, BimComparePageScreen screen, QWidget* parent = nullptr);

    // Shows the page over the module area of the models room; the newer version comes first.
    static void open(ShellContext& context, const BimModelRecord& newer, const BimModelRecord& older,
                     const QString& cacheDirectory, const QString& projectId);
    // The choice "„<Name>“ vergleichen mit …"; `done` gets the model picked.
    static void showChoice(QWidget* parent, const BimModelRecord& chosen, const QList<BimModelRecord>& candidates,
                           std::function<void(const BimModelRecord&)> done);

    BimComparePageState& state() { return *m_state; }

private:
    void refresh();
    QWidget* buildResult();
    void askMove();

    std::shared_ptr<BimComparePageState> m_state;
    BimComparePageScreen m_screen;
    QStackedWidget* m_body = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_status = nullptr;
    QScrollArea* m_result = nullptr;
    bool m_resultShown = false;
};
