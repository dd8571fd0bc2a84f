#include "shell/shell_navigation.h"

#include "shell/zarnova_shell.h"

ZarnovaSidebar::ZarnovaSidebar(ZarnovaShellState& state, QWidget* parent) : QWidget(parent), _state(state) {}
ZarnovaSidebar::~ZarnovaSidebar() = default;
void ZarnovaSidebar::refresh() {}

ZarnovaTopBar::ZarnovaTopBar(ZarnovaShellState& state, QWidget* parent) : QWidget(parent), _state(state) {}
ZarnovaTopBar::~ZarnovaTopBar() = default;
void ZarnovaTopBar::refresh() {}
