/*
 * Runs the main window and keeps the application's look in step with the appearance settings and
 * the system's colour scheme. A change of either calls build, which makes both themes, picks one
 * and hands it to applyTheme for the widgets and to applyWindow for the window frame. applyTheme
 * sets the theme at once through applyNow, or fades the colours and ends with applyNow. m_shown
 * holds the target theme from the constructor on, which run relies on, and m_windowLook the frame
 * look last asked for.
 */
#include "core/ui/root_app.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/dwm_window.h"
#include "core/platform/system_color_scheme.h"
#include "core/theme/window_backdrop_windows.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_fit.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QTranslator>
#include <QVariantAnimation>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>

namespace {

constexpr int kThemeAnimationMs = 200;

// Fusion with the theme's tooltip delay.
class ZarnStyle : public QProxyStyle {
public:
    // The proxy style takes ownership of the Fusion style it wraps.
    ZarnStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        // Read from the theme at each request, so the delay of a new theme applies without
        // installing a new style.
        if (hint == SH_ToolTip_WakeUpDelay)
            return ZarnThemeContext::instance().theme().components.tooltipDelayMs;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    // Check boxes (also those in lists and tables) in the theme's colours: the accent box with a
    // white tick when checked, a bordered box on the surface when not.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const ZarnThemeData& theme = ZarnThemeContext::instance().theme();
        const ZarnThemeTokens& t = theme.tokens;
        // A partly checked box counts as on for fill and border; only its mark differs, further
        // down.
        const bool on = option->state & (State_On | State_NoChange);
        const bool enabled = option->state & State_Enabled;
        const int side = std::min(option->rect.width(), option->rect.height());
        // The largest square that fits, centred: in 20 × 16 the side is 16 and the box starts 2 px
        // from the left. The half-pixel inset puts the 1 px outline onto whole pixels and keeps it
        // inside the rectangle.
        const QRectF box = QRectF(QRect(0, 0, side, side)
                                      .translated(option->rect.topLeft() + QPoint((option->rect.width() - side) / 2,
                                                                                  (option->rect.height() - side) / 2)))
                               .adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = on ? t.accent.toQColor() : t.surface.toQColor();
        QColor line = on ? t.accent.toQColor() : t.borderStrong.toQColor();
        // The alpha is multiplied, not replaced, so a colour that is already translucent fades
        // further: 0.5 becomes 0.225.
        if (!enabled) {
            fill.setAlphaF(fill.alphaF() * 0.45);
            line.setAlphaF(line.alphaF() * 0.45);
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(line, 1));
        painter->setBrush(fill);
        const qreal radius = theme.components.checkBoxRadius;
        painter->drawRoundedRect(box, radius, radius);
        // Tested before the tick because `on` is true for this state as well. The dash spans the
        // middle half of the box.
        if (option->state & State_NoChange) {
            painter->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            painter->drawLine(QPointF(box.left() + box.width() * 0.25, box.center().y()),
                              QPointF(box.right() - box.width() * 0.25, box.center().y()));
        } else if (on) {
            // The stroke grows with the box: a side of 16 gives 2.0, and below 12.8 the minimum of
            // 1.6 holds.
            painter->setPen(QPen(Qt::white, std::max(1.6, side / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            const QPolygonF tick{{box.left() + box.width() * 0.24, box.top() + box.height() * 0.52},
                                 {box.left() + box.width() * 0.43, box.top() + box.height() * 0.70},
                                 {box.left() + box.width() * 0.77, box.top() + box.height() * 0.32}};
            painter->drawPolyline(tick);
        }
        painter->restore();
    }
};

void repaintAll()
{
    // update() only schedules a repaint, so several rounds before control returns to the event
    // loop normally cost one paint per widget.
    for (QWidget* w : QApplication::allWidgets())
        w->update();
}

} // namespace

// ---- main window ---------------------------------------------------------------

ZarnovaMainWindow::ZarnovaMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("zarnova.mainWindow"));
    setWindowTitle(QStringLiteral("ZARNOVA"));
}

bool ZarnovaMainWindow::event(QEvent* event)
{
    // The native window can be recreated under a new id, and the name has to be put on the new
    // one. The event can also come while there is no window handle.
    if (event->type() == QEvent::WinIdChange && windowHandle())
        windowHandle()->setObjectName(WindowBackdrop::mainWindowClassName());
    return QMainWindow::event(event);
}

void ZarnovaMainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !maximizedChanged)
        return;
    // Only the maximised bit is compared, so going from normal to minimised is a state change but
    // is not reported.
    const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMaximized;
    const bool is = windowState() & Qt::WindowMaximized;
    if (was != is)
        maximizedChanged(is);
}

bool ZarnovaMainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
#ifdef Q_OS_WIN
    // Matches the first two fields of the Windows MSG structure in order and type, so no Windows
    // header is needed. Fields may only be added here in the order MSG has them.
    struct Msg {
        void* hwnd;
        unsigned int message;
    };
    constexpr unsigned int kColorizationChanged = 0x0320; // WM_DWMCOLORIZATIONCOLORCHANGED
    // The event type is tested first because it tells what `message` points to; the cast holds
    // only for this type.
    if (eventType == "windows_generic_MSG" && static_cast<Msg*>(message)->message == kColorizationChanged)
        ZarnDwm::applyTitleBarTheme(winId());
#endif
    return QMainWindow::nativeEvent(eventType, message, result);
}

// ---- root app ------------------------------------------------------------------

ZarnovaApp::ZarnovaApp()
    : m_system(std::make_unique<SystemColorScheme>()), m_themeController(std::make_unique<ZarnThemeController>())
{
    connect(m_themeController.get(), &ZarnThemeController::changed, this, &ZarnovaApp::build);
    connect(m_system.get(), &SystemColorScheme::changed, this, &ZarnovaApp::build);
    // Called directly once so that m_shown is set from here on. There is no window yet, so this
    // first theme is applied without a fade.
    build();
}

ZarnovaApp::~ZarnovaApp()
{
    // The animation is a child object and is deleted only in QObject's destructor, after the
    // members its handlers use are gone, so it must not be left running.
    if (m_animation)
        m_animation->stop();
}

const QList<QLocale>& ZarnovaApp::supportedLocales()
{
    // The order counts: installLocale makes the first entry the default locale.
    static const QList<QLocale> locales = {
        QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::German, QLocale::Austria),
        QLocale(QLocale::German, QLocale::Switzerland),
        QLocale(QLocale::German, QLocale::Liechtenstein),
        QLocale(QLocale::English),
    };
    return locales;
}

void ZarnovaApp::installLocale()
{
    // run calls this as well, so an earlier direct call must not lead to a second translator and
    // style. The QApplication has to exist by then, as it becomes the translator's parent.
    static bool done = false;
    if (done)
        return;
    done = true;
    QLocale::setDefault(supportedLocales().first());
    // Qt's own dialogs and buttons in German; without the catalogue they keep their English texts.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    // The application takes ownership of the style.
    QApplication::setStyle(new ZarnStyle);
    ZarnDialogFit::install();
}

bool ZarnovaApp::showsDark() const
{
    switch (m_themeController->value()) {
    case ZarnThemeMode::light:
        return false;
    case ZarnThemeMode::dark:
        return true;
    case ZarnThemeMode::system:
        break;
    }
    return m_system->prefersDark();
}

bool ZarnovaApp::animating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void ZarnovaApp::build()
{
    const ZarnAppearance& a = m_themeController->appearance();
    // Both themes are built whatever the mode, and each replaces only the opposite style: with
    // dark chosen, the light theme takes the light style and the dark theme keeps dark, while
    // glass serves both.
    const ZarnThemeStyle lightStyle = a.style == ZarnThemeStyle::dark ? ZarnThemeStyle::light : a.style;
    const ZarnThemeStyle darkStyle = a.style == ZarnThemeStyle::light ? ZarnThemeStyle::dark : a.style;
    m_light = ZarnTheme::build(ZarnBrightness::light,
                               ZarnThemeFactory::tokens(lightStyle, ZarnBrightness::light, a.accent), a.family());
    m_dark = ZarnTheme::build(ZarnBrightness::dark, ZarnThemeFactory::tokens(darkStyle, ZarnBrightness::dark, a.accent),
                              a.family());
    const bool dark = showsDark();
    // Fades only when a window is on show; otherwise the theme is set at once.
    applyTheme(dark ? m_dark : m_light, m_window && m_window->isVisible());
    applyWindow(dark, a.style == ZarnThemeStyle::glass);
}

void ZarnovaApp::applyNow(const ZarnThemeData& theme)
{
    const double scale = m_themeController->appearance().scale;
    // The context goes first, because ZarnStyle reads its colours from there during the repaints
    // that follow.
    ZarnThemeContext::instance().setTheme(theme, scale);
    // Palette, font and style sheet need a widget application; without one only the context is
    // updated.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setPalette(theme.palette());
        QApplication::setFont(theme.baseFont(scale));
        qApp->setStyleSheet(theme.styleSheet(scale));
        repaintAll();
    }
}

void ZarnovaApp::applyTheme(const ZarnThemeData& theme, bool animate)
{
    // Kept for the comparison below, since m_shown becomes the new target at once, even while the
    // colours are still moving.
    const std::optional<ZarnThemeData> from = m_shown;
    m_shown = theme;
    // Stopping midway does not emit finished, so the abandoned fade does not call applyNow.
    if (m_animation)
        m_animation->stop();
    // With equal tokens there is no colour to move, for example after a change of scale only;
    // applyNow still has to run to bring in the new sizes.
    if (!animate || !from || from->tokens == theme.tokens) {
        applyNow(theme);
        return;
    }
    // Colours move over 200 ms; fonts, sizes and the style sheet arrive with the last step.
    const ZarnThemeTokens start = ZarnThemeContext::instance().tokens();
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(kThemeAnimationMs);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
    }
    // The animation object is reused. Without this each fade would add another pair of handlers,
    // and the old ones would keep painting from their own start colours.
    m_animation->disconnect(this);
    // `start` holds the colours the context has right now, so a change during a fade goes on from
    // the colours in between instead of jumping. It is captured by value because it must outlive
    // this call.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this, start](const QVariant& v) {
        if (!m_shown)
            return;
        const ZarnThemeTokens step = start.lerp(m_shown->tokens, v.toDouble());
        ZarnThemeContext::instance().setTokens(step);
        QApplication::setPalette(ZarnTheme::build(m_shown->brightness, step, m_shown->family).palette());
        repaintAll();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_shown)
            applyNow(*m_shown);
    });
    m_animation->start();
}

void ZarnovaApp::applyWindow(bool dark, bool glass)
{
    // A change of accent, font or scale leaves the pair as it is and does not touch the window
    // frame.
    if (m_windowLook && *m_windowLook == std::make_pair(dark, glass))
        return;
    m_windowLook = std::make_pair(dark, glass);
    ++m_backdropCalls;
    // After the next frame, never during a build.
    QTimer::singleShot(0, this, [dark, glass] { WindowBackdrop::apply(dark, glass); });
}

ZarnovaMainWindow* ZarnovaApp::createWindow(const HomeFactory& home)
{
    // The caller owns the window. m_window only observes it and turns null once it is deleted,
    // which build checks for.
    auto* window = new ZarnovaMainWindow;
    // run keeps the window in a unique_ptr, so closing it must not delete it too.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowIcon(QApplication::windowIcon());
    QWidget* page = home ? home(*m_themeController) : nullptr;
    window->setCentralWidget(page ? page : new QWidget); // an absent page becomes an empty box
    window->move(10, 10);
    window->resize(ZarnovaMainWindow::preferredSize);
    m_window = window;
    return window;
}

void ZarnovaApp::showFirst(ZarnovaMainWindow* window, bool wasMaximized)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // Without a screen the area equals the preferred size, so the window opens normally unless it
    // was left maximised.
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), ZarnovaMainWindow::preferredSize);
    const QSize preferred = ZarnovaMainWindow::preferredSize;
    // An area of 1366 × 728 has room for 1280 × 720 and gives a normal window. One of 1280 × 680
    // is too low: the window is maximised, with 1280 × 680 as its normal size.
    if (wasMaximized || area.width() < preferred.width() || area.height() < preferred.height()) {
        // The normal size is the one a user gets back from maximised: inside the screen.
        window->setGeometry(QRect(area.topLeft(), preferred.boundedTo(area.size())));
        window->showMaximized();
        return;
    }
    window->move(area.topLeft() + QPoint(10, 10));
    window->show();
}

int ZarnovaApp::run(const HomeFactory& home)
{
    installLocale();
    // Applied again because installLocale may just have set the style, and palette, font and style
    // sheet belong on top of it.
    applyNow(*m_shown);
    std::unique_ptr<ZarnovaMainWindow> window(createWindow(home));
    // The first frame is drawn before the window appears, so nobody sees an empty window.
    window->ensurePolished();
    (void)window->grab();
    showFirst(window.get(), m_wasMaximized);
    // Set only after showFirst, so the maximising done there is not reported and stored as a
    // change.
    window->maximizedChanged = [guard = window.get()](bool maximized) {
        ZarnAsync::run(
            guard,
            [maximized] {
                WorkspaceRepository(ZarnDatabase::instance())
                    .write(ZarnovaMainWindow::maximizedSetting, maximized ? QStringLiteral("1") : QStringLiteral("0"));
            },
            [] {},
            [](std::exception_ptr error) {
                // A state that cannot be stored is only logged; the window carries on.
                ErrorLog::info(QStringLiteral("Fensterzustand nicht gespeichert: ") + ErrorLog::describe(error));
            });
    };
    // Asking for the id forces the native window into being, which the name and the title bar call
    // below need.
    window->winId();
    if (window->windowHandle())
        window->windowHandle()->setObjectName(WindowBackdrop::mainWindowClassName());
    ZarnDwm::applyTitleBarTheme(window->winId());
    if (m_windowLook) {
        // The pair was fixed before the window existed: hand it over now that there is one.
        const auto [dark, glass] = *m_windowLook;
        // Not counted in m_backdropCalls, because the pair itself has not changed.
        QTimer::singleShot(0, this, [dark, glass] { WindowBackdrop::apply(dark, glass); });
    }
    // The window is deleted when this returns, after the event loop has ended.
    return QApplication::exec();
}
