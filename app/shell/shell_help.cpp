/*
 * Builds the help button's menu, opens help pages and the training videos, and catches F1 and
 * Ctrl+K for the shell's window. An event filter on the application passes matching key presses to
 * onGlobalKey, which opens context help or the project ask. The menu rows and the keys lead to the
 * same functions, and these look up HelpService or ProjectAsk at the moment of use. The website
 * address is read on the database worker, so the videos row gets its subtitle later than the rest.
 * Guarded pointers to the shell state keep late callbacks and menu choices from reaching a state
 * that is gone.
 */
#include "shell/shell_help.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/help/help_videos.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/util/app_version.h"
#include "shell/services/help_service.h"
#include "shell/services/project_ask.h"
#include "shell/shell_menu_row.h"
#include "shell/zarnova_shell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace {

// Receives every key event of the application and hands those of the shell's window (and of
// dialogs over it) to the shell's handler.
class ShellKeyFilter : public QObject {
public:
    // The shell is the parent, so the filter is deleted with it and needs no other owner.
    ShellKeyFilter(ZarnovaShellState& state, QWidget* shell) : QObject(shell), m_state(&state), m_shell(shell)
    {
        // Installed on the application rather than on the shell, because a key press goes to the
        // focus widget and the shell itself would not see it there first.
        qApp->installEventFilter(this);
    }
    ~ShellKeyFilter() override
    {
        // The application object can already be gone when the shell is destroyed late in shutdown.
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window object sees the event before its focus widget: handle it once, at the widget.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !m_state || !m_shell)
            return false;
        // Returning false lets the event go on to its widget; true from onGlobalKey ends its
        // delivery there.
        if (!belongsToShell(static_cast<QWidget*>(watched)))
            return false;
        return ShellHelp::onGlobalKey(*m_state, m_shell, static_cast<QKeyEvent*>(event));
    }

private:
    // Decides by window and by parent chain. A text field in a modal dialog passes through the
    // first test; a field in a non-modal window passes when one of its parents is the shell's
    // window.
    bool belongsToShell(QWidget* widget) const
    {
        QWidget* window = widget->window();
        if (window == QApplication::activeModalWidget() || window == QApplication::activePopupWidget())
            return true;
        for (QWidget* w = widget; w; w = w->parentWidget())
            if (w == m_shell->window())
                return true;
        return false;
    }

    // Both are guarded because the filter can receive events while the state or the shell has
    // already been destroyed.
    QPointer<ZarnovaShellState> m_state;
    QPointer<QWidget> m_shell;
};

// Reads the website address on the database worker and hands it to `use` while `context` lives.
void readWebsite(QObject* context, std::function<void(const QString&)> use,
                 std::function<void(std::exception_ptr)> failed)
{
    ZarnAsync::run(
        context, [] { return WorkspaceRepository(ZarnDatabase::instance()).read(HelpVideos::websiteSetting); },
        std::move(use), std::move(failed));
}

// `value` becomes part of the row's name: "videos" gives "help.menu.videos", the name fillHelpMenu
// searches for later. Renaming that entry means changing the search too.
void addEntry(QMenu* menu, const QString& value, const QString& icon, const QString& title, const QString& subtitle,
              std::function<void()> choose)
{
    ShellMenuRow::add(menu, QStringLiteral("help.menu.") + value, {icon}, title, subtitle, std::move(choose));
}

// Runs once when the button is built and again at each opening, so it must work on a menu that is
// already filled.
void fillHelpMenu(QMenu* menu, ZarnovaShellState& state)
{
    // Without this the entries would be appended to those of the previous opening.
    menu->clear();
    QPointer<ZarnovaShellState> guard(&state);
    // Wraps a menu action so that it does nothing once the state is destroyed or the shell is no
    // longer shown.
    auto withState = [guard](const std::function<void(ZarnovaShellState&)>& f) {
        return [guard, f] {
            if (guard && guard->shown())
                f(*guard);
        };
    };
    HelpService* help = state.services().find<HelpService>();
    const QString article = state.modules().helpArticle(state.moduleIndex);
    // Without a help service or a matching article title the first row simply has an empty
    // subtitle.
    const std::optional<QString> articleTitle = help ? help->articleTitle(article) : std::nullopt;

    addEntry(menu, QStringLiteral("page"), QStringLiteral("menu_book"), QStringLiteral("Hilfe zu dieser Seite  (F1)"),
             articleTitle.value_or(QString()), withState([](ZarnovaShellState& s) { ShellHelp::openContextHelp(s); }));
    addEntry(menu, QStringLiteral("center"), QStringLiteral("travel_explore"), QStringLiteral("Hilfe-Center"),
             QStringLiteral("Alle Anleitungen durchsuchen"), withState([](ZarnovaShellState& s) {
                 // The service is looked up again on the click, so the row holds no pointer to it
                 // from the time the menu was filled.
                 if (HelpService* help = s.services().find<HelpService>())
                     help->openHelpCenter(s.shellWidget() ? s.shellWidget()->window() : nullptr,
                                          QStringLiteral("erste-schritte"), ShellHelp::helpPage(s));
             }));
    addEntry(menu, QStringLiteral("videos"), QStringLiteral("play_circle"), QStringLiteral("Schulungsvideos"),
             QString(), withState([](ZarnovaShellState& s) { ShellHelp::openTrainingVideos(s); }));
    addEntry(menu, QStringLiteral("news"), QStringLiteral("new_releases"),
             QStringLiteral("Neu in ") + AppVersion::label(), QString(), withState([](ZarnovaShellState& s) {
                 if (HelpService* help = s.services().find<HelpService>())
                     help->openHelpCenter(s.shellWidget() ? s.shellWidget()->window() : nullptr,
                                          QStringLiteral("neu-in-version"), ShellHelp::helpPage(s));
             }));
    menu->addSeparator();
    addEntry(menu, QStringLiteral("report"), QStringLiteral("support_agent"), QStringLiteral("Problem melden"),
             QStringLiteral("Support-Paket an ZARNOVA"), withState([](ZarnovaShellState& s) {
                 if (HelpService* help = s.services().find<HelpService>())
                     help->reportProblem(s.shellWidget() ? s.shellWidget()->window() : nullptr, ShellHelp::helpPage(s));
             }));

    // The website address is a stored setting: read it off the UI thread, then show its domain.
    QPointer<QMenu> menuGuard(menu);
    // The row is searched by name when the answer arrives, not captured, since another opening may
    // have cleared and refilled the menu in the meantime. An empty domain leaves the subtitle
    // blank.
    readWebsite(
        menu,
        [menuGuard](const QString& website) {
            const QString domain = HelpVideos::websiteDomain(website);
            if (!menuGuard || domain.isEmpty())
                return;
            if (auto* row = menuGuard->findChild<ShellMenuRow*>(QStringLiteral("help.menu.videos")))
                row->setSubtitle(QStringLiteral("Alle Videos auf ") + domain);
        },
        [](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("ZARNOVA website setting not read: ") + ErrorLog::describe(error));
        });
}

} // namespace

void ShellHelp::install(ZarnovaShellState& state, QWidget* shell)
{
    // The parent passed to the constructor owns the filter, so the pointer is not kept. With a
    // null shell no keys are handled.
    if (shell)
        new ShellKeyFilter(state, shell);
}

QString ShellHelp::helpPage(const ZarnovaShellState& state)
{
    return state.moduleLabel(state.moduleIndex);
}

QWidget* ShellHelp::topmost(ZarnovaShellState& state)
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return state.shellWidget() ? state.shellWidget()->window() : nullptr;
}

// The flag contextHelpOpen admits one page opened through this function. The menu's help centre
// and news entries call the service directly and neither check nor set it.
void ShellHelp::openContextHelp(ZarnovaShellState& state)
{
    HelpService* help = state.services().find<HelpService>();
    if (state.contextHelpOpen || !help)
        return;
    // Set ahead of the call, so that a second F1 handled while openHelpCenter is still running
    // returns above.
    state.contextHelpOpen = true;
    QWidget* page =
        help->openHelpCenter(topmost(state), state.modules().helpArticle(state.moduleIndex), helpPage(state));
    // Without this reset a failed opening would block F1 for as long as the state lives.
    if (!page) {
        state.contextHelpOpen = false;
        return;
    }
    QPointer<ZarnovaShellState> guard(&state);
    // The flag follows the destruction of the page, not its closing: a page that is merely hidden
    // still counts as open.
    QObject::connect(page, &QObject::destroyed, &state, [guard] {
        if (guard)
            guard->contextHelpOpen = false;
    });
}

void ShellHelp::openTrainingVideos(ZarnovaShellState& state)
{
    // Delivered only while the state lives; the user is told why nothing opens.
    const auto notOpened = [&state](const QString& logged, const QString& reason) {
        ErrorLog::info(QStringLiteral("Schulungsvideos nicht geöffnet: ") + logged);
        // The reason goes to the log in either case; the snack needs a shell that is still shown.
        if (state.shown())
            state.showSnack(QStringLiteral("Die Schulungsvideos können nicht geöffnet werden: ") + reason);
    };
    readWebsite(
        &state,
        [&state, notOpened](const QString& website) {
            const QString address = HelpVideos::trainingVideosAddress(website);
            if (address.isEmpty()) {
                notOpened(QStringLiteral("keine Adresse der Website eingestellt"),
                          QStringLiteral("Es ist keine Adresse der Website eingestellt."));
                return;
            }
            HelpService* help = state.services().find<HelpService>();
            // A missing help service takes the same path as a browser that did not start.
            if (!help || !help->openLink(address))
                notOpened(address + QStringLiteral(" konnte nicht gestartet werden"),
                          QStringLiteral("Der Browser ließ sich nicht starten."));
        },
        [notOpened](std::exception_ptr error) { notOpened(ErrorLog::describe(error), ZarnFailure::message(error)); });
}

bool ShellHelp::onGlobalKey(ZarnovaShellState& state, QWidget* shell, QKeyEvent* event)
{
    // Repeats from a held key are not taken, so holding F1 asks for help once.
    if (!event || event->type() != QEvent::KeyPress || event->isAutoRepeat() || !state.shown() || !shell)
        return false;
    // F1 works over dialogs too, and counts as taken even when no page opens, for example because
    // one is open already.
    if (event->key() == Qt::Key_F1) {
        openContextHelp(state);
        return true;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (event->key() == Qt::Key_K && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) &&
        !(mods & Qt::ShiftModifier)) {
        // Only while the shell itself is the topmost page: no dialog, menu or page over it.
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return false;
        // A focus widget in another top-level window keeps its own Ctrl+K. With no focus widget at
        // all the shell takes the key.
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() != shell->window())
            return false;
        if (ProjectAsk* ask = state.services().find<ProjectAsk>())
            ask->openProjectAsk(state, state.searchQuery);
        // The key is taken even without a ProjectAsk service, so it does not reach the focus
        // widget.
        return true;
    }
    return false;
}

QToolButton* ShellHelp::buildHelpMenu(ZarnovaShellState& state, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("shell.help"));
    button->setToolTip(QStringLiteral("Hilfe & Support"));
    button->setAutoRaise(true);
    button->setFixedSize(36, 36);
    button->setIconSize(QSize(21, 21));
    button->setIcon(ZarnIcons::icon(QStringLiteral("help_outline"), 21, zarn().text.toQColor()));
    button->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow that Qt draws on a tool button with a menu.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("shell.help.menu"));
    QPointer<ZarnovaShellState> guard(&state);
    // The entries follow the module shown when the menu opens.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, guard] {
        if (guard)
            fillHelpMenu(menu, *guard);
    });
    // Filled here as well, so the menu has its entries before it is first opened.
    fillHelpMenu(menu, state);
    button->setMenu(menu);
    return button;
}
