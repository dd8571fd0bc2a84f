#pragma once

#include "core/bim/ifc_3d_page_state.h"
#include "core/ui/app_export.h"
#include "core/ui/help_button.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class Bim3dExternalWindow;
class Bim3dView;
class Bim3dViewController;
class QLabel;
class QMenu;
class QSlider;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;
class ShellContext;

// What the page asks of the screen around it.
struct Ifc3dPageHost {
    // "Schließen": back to what was shown before.
    std::function<void()> close;
    std::function<void(const QString& text)> snack;
    // A message shown for the given time; `snack` stands in when this is not set.
    std::function<void(const QString& text, int milliseconds)> snackFor;
    // A message that stays until its action or its close button is pressed; `snack` stands in
    // when this is not set.
    std::function<void(const QString& text, const QString& actionLabel, std::function<void()> action)> actionSnack;
    HelpButton::Opener openHelp;
};

// The 3D workspace: the model in the embedded viewer on the left, the side panel with its tabs
// on the right, the app bar with the view and measure controls above.
class ZARN_APP_EXPORT Ifc3dPage : public QWidget {
    Q_OBJECT
public:
    // The page over its state, which outlives a page built again for a theme switch; the start-up
    // begins with the state's first page.
    Ifc3dPage(std::shared_ptr<Ifc3dPageState> state, Ifc3dPageHost host, QWidget* parent = nullptr);
    ~Ifc3dPage() override;

    // Shows the page over the module area of the models room, with the element(s) to select.
    static void open(ShellContext& context, Ifc3dPageArgs args);

    // A heading of the side panel.
    static QLabel* section(const QString& title, QWidget* parent = nullptr);
    // A flat icon button with its tooltip as its accessible name.
    static QToolButton* iconButton(const QString& icon, const QString& tip, const QString& name, QWidget* parent);

    Ifc3dPageState& state() { return *m_state; }
    const Ifc3dPageState& state() const { return *m_state; }
    Bim3dView* view() const;

    // The dialog "Vorgang am Bauteil" for the element; nothing when it is not in the model.
    // After "Anlegen" the issue is stored and the snack names it.
    void createIssue(const QString& guid);

    // "3D auswerfen": the view moves into a browser window of its own; "3D zurückholen" brings it
    // back. The window is the state's, so a page built again keeps it.
    void detach();
    void attach();
    Bim3dExternalWindow* externalWindow() const;

    static constexpr int panelWidth = 440;
    static constexpr int detachedPanelWidth = 640;

private:
    void refresh();
    void rebuildActions();
    void rebuildViewTab();
    void updateViewer();
    QMenu* storeyMenu();
    void snack(const QString& text) const;
    void snack(const QString& text, int milliseconds) const;

    Ifc3dPageHost m_host;
    std::shared_ptr<Ifc3dPageState> m_state;
    std::shared_ptr<Bim3dViewController> m_controller;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QHBoxLayout* m_actions = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_viewerArea = nullptr;
    QWidget* m_overlay = nullptr;
    QWidget* m_detachedNotice = nullptr;
    QLabel* m_progress = nullptr;
    QPointer<Bim3dView> m_view;
    QWidget* m_panel = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_tabPages = nullptr;
    QVBoxLayout* m_viewTab = nullptr;
    QSlider* m_clip = nullptr;
    QLabel* m_clipLabel = nullptr;
    QLabel* m_roomLinks = nullptr;
    QPointer<QMenu> m_storeyMenu;
    // What the actions and the view tab were last built for.
    QString m_actionsBuiltFor;
    QString m_viewTabBuiltFor;
};
