#pragma once

#include "shell/services/help_service.h"

#include "core/data/workspace/zarn_setting.h"
#include "core/ui/app_export.h"

#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;
class QToolButton;
class QWidget;
class ZarnovaShellState;

// Help menu, context help and the window-wide keys F1 and Ctrl+K.
class ZARN_APP_EXPORT ShellHelp {
public:
    // Installs the key handler for the shell window; it is removed when the shell is destroyed.
    static void install(ZarnovaShellState& state, QWidget* shell);

    // The top bar's help button with its menu.
    static QToolButton* buildHelpMenu(ZarnovaShellState& state, QWidget* parent = nullptr);
    // Opens the help centre at the article of the active module, unless such a page is open.
    static void openContextHelp(ZarnovaShellState& state);
    // The label of the active module: tells the help centre where it was opened from.
    static QString helpPage(const ZarnovaShellState& state);
    // Opens the training video page in the browser; a failure is only logged.
    static void openTrainingVideos(ZarnovaShellState& state);
    // True when the key event was taken by the shell.
    static bool onGlobalKey(ZarnovaShellState& state, QWidget* shell, QKeyEvent* event);

    // The address of the program's website ("https://…"), empty by default.
    static inline const ZarnSetting<QString> websiteSetting{QStringLiteral("help.website")};
    // The training page of that website, or empty when it is not an http(s) address with a host.
    static QString trainingVideosAddress(const QString& website);
    // The host of the website for the menu's subtitle, or empty.
    static QString websiteDomain(const QString& website);

    // The help subsystem's entry points, one set per shell (its services). openHelpCenter returns
    // the page over `over`; the page's destruction means closed.
    // Until the help centre exists: pages saying it is in preparation, and the system's browser.
    class Preparation : public HelpService {
    public:
        QWidget* openHelpCenter(QWidget* over, const QString& articleId, const QString& pageLabel) override;
        std::optional<QString> articleTitle(const QString& articleId) override;
        void reportProblem(QWidget* over, const QString& pageLabel) override;
        bool openLink(const QString& address) override;
    };

private:
    // The widget help pages and dialogs open over: the topmost dialog, else the shell's window.
    static QWidget* topmost(ZarnovaShellState& state);
};
