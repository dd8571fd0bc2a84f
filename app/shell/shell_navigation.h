#pragma once

#include "main.h"

#include <QWidget>

class ZarnovaShellState;

// Left column of the main window: top-level entries, foldable sections and the pinned administration entry.
class ZARN_APP_EXPORT ZarnovaSidebar : public QWidget {
    Q_OBJECT
public:
    explicit ZarnovaSidebar(ZarnovaShellState& state, QWidget* parent = nullptr);
    ~ZarnovaSidebar() override;

    // Rebuilds every entry and section from the shell state.
    void refresh();

private:
    ZarnovaShellState& _state;
};

// Row above the module page: project, building filter, module label, search and the actions.
class ZARN_APP_EXPORT ZarnovaTopBar : public QWidget {
    Q_OBJECT
public:
    explicit ZarnovaTopBar(ZarnovaShellState& state, QWidget* parent = nullptr);
    ~ZarnovaTopBar() override;

    // Rebuilds the bar from the shell state in the full or compact form its width allows.
    void refresh();

private:
    ZarnovaShellState& _state;
};
