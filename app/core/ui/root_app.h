#pragma once

#include "core/data/workspace/zarn_setting.h"
#include "core/theme/theme_controller.h"
#include "core/theme/zarn_theme.h"
#include "core/ui/app_export.h"

#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QTranslator;
class SystemColorScheme;

// The main window: its native window carries the name the window backdrop looks for; on Windows it
// follows the system's title bar colour when Windows reports a colour change.
class ZARN_APP_EXPORT ZarnovaMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ZarnovaMainWindow(QWidget* parent = nullptr);

    // The size the window opens at when the screen has room for it.
    static constexpr QSize preferredSize{1280, 720};
    // Whether the window was left maximised ("1") or not ("0").
    static inline const ZarnSetting<QString> maximizedSetting{QStringLiteral("window.maximized")};
    // Called when the window is maximised (true) or comes back from it (false).
    std::function<void(bool maximized)> maximizedChanged;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
};

// The root app of the main window: owns the theme controller, builds the light and dark themes from
// the appearance, fixes the German locale and keeps the window frame in step with the shown theme.
class ZARN_APP_EXPORT ZarnovaApp : public QObject {
    Q_OBJECT
public:
    using HomeFactory = std::function<QWidget*(ZarnThemeController&)>;

    ZarnovaApp();
    ~ZarnovaApp() override;

    static const QList<QLocale>& supportedLocales();
    // Locale, Qt's German texts for its own dialogs, style; once per process.
    static void installLocale();

    ZarnThemeController& themeController() { return *m_themeController; }
    const ZarnThemeData& lightTheme() const { return m_light; }
    const ZarnThemeData& darkTheme() const { return m_dark; }
    // The theme in use: dark by the controller's mode, or by the system when the mode follows it.
    bool showsDark() const;

    // Builds the main window around the home page and shows it once it has painted.
    ZarnovaMainWindow* createWindow(const HomeFactory& home);
    // Shows the window: maximised when it was left maximised or the screen is smaller than its
    // preferred size, else at that size inside the screen.
    static void showFirst(ZarnovaMainWindow* window, bool wasMaximized);
    ZarnovaMainWindow* window() const { return m_window; }
    // Shows the window and runs the event loop; the exit code.
    int run(const HomeFactory& home);
    // The stored window state the start-up read (maximizedSetting); before run.
    void setWasMaximized(bool maximized) { m_wasMaximized = maximized; }

    // How often the window backdrop was called (once per change of the (dark, glass) pair).
    int backdropCalls() const { return m_backdropCalls; }
    bool animating() const;

private:
    void build();
    void applyTheme(const ZarnThemeData& theme, bool animate);
    void applyWindow(bool dark, bool glass);
    void applyNow(const ZarnThemeData& theme);

    std::unique_ptr<SystemColorScheme> m_system;
    std::unique_ptr<ZarnThemeController> m_themeController;
    ZarnThemeData m_light;
    ZarnThemeData m_dark;
    std::optional<ZarnThemeData> m_shown;
    std::optional<std::pair<bool, bool>> m_windowLook;
    QPointer<ZarnovaMainWindow> m_window;
    QVariantAnimation* m_animation = nullptr;
    int m_backdropCalls = 0;
    bool m_wasMaximized = false;
};
