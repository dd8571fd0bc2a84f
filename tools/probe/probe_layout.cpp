// The layout audit: the main window through the program's own start, every registered module page
// shown in turn and the dialogs its buttons open, each checked against the screen it shows on:
// minimum sizes beyond the screen, dialogs without a default button, buttons outside what can be
// seen, dialogs that Escape does not close, and colours of the old theme left after a switch.
#include "probe_steps.h"
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/theme/theme_controller.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_runners.h"
#include "main.h"
#include "shell/zarnova_shell.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>

// The print layout's files and sample share the command's name (probe_print_layout.cpp).
bool probeIsPrintLayoutVerb(const QString& word);
ordered_json probePrintLayout(const QStringList& arguments);

namespace {

using ZarnJson::str;

// The longest waits for a dialog to appear after a press, for a page or dialog to settle, before
// the next press and for a dialog to close. The first three end early once nothing is left going.
constexpr int kDialogWaitMs = 600;
constexpr int kSettleMs = 500;
constexpr int kNextPressMs = 100;
constexpr int kCloseWaitMs = 1500;
// How often the audit looks; quiet counts once it held at two looks in a row, with the event loop
// run in between (queued calls and layout requests of the first look are done by the second).
constexpr int kLookMs = 20;
constexpr int kPressesPerPage = 30;

// Presses the audit leaves alone: they change or send data, or open other programs.
const QRegularExpression untouched(
    QStringLiteral("lösch|entfern|archiv|zurücksetz|abmeld|verwerf|leeren|senden|versenden|export|pdf|druck|öffnen|"
                   "ordner|synchron|anmelden|beenden|schließen|reaktiv|freigeb|bestätig|update|aktualisier"),
    QRegularExpression::CaseInsensitiveOption);

QRect areaOf(const QWidget* widget)
{
    QScreen* screen = widget && widget->window()->windowHandle() ? widget->window()->windowHandle()->screen()
                                                                 : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

ordered_json sizeJson(const QSize& size)
{
    return ordered_json::array({size.width(), size.height()});
}

QString nameOf(const QWidget* widget)
{
    QString name = widget->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(widget->metaObject()->className());
    if (auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        name += QStringLiteral(" „") + button->text().remove(QLatin1Char('&')) + QStringLiteral("“");
    return name;
}

QSize leastOf(const QWidget* widget)
{
    QSize least = widget->minimumSizeHint().expandedTo(widget->minimumSize());
    if (const QLayout* layout = widget->layout())
        least = least.expandedTo(layout->minimumSize());
    return least;
}

// Inside a scroll area below `top` (other than `except`): reached by scrolling, so not checked.
bool scrolledWithin(const QWidget* widget, const QWidget* top, const QWidget* except)
{
    for (const QWidget* w = widget->parentWidget(); w && w != top; w = w->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(w) && w != except)
            return true;
    return false;
}

QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The colours of a token set, for the check after a switch.
QSet<QString> colorsOf(const ZarnThemeTokens& t)
{
    QSet<QString> colors;
    for (const ZarnColor* c : {&t.background, &t.surface, &t.surfaceAlt, &t.surfaceRaised, &t.border, &t.borderStrong,
                               &t.text, &t.textMuted, &t.accentSoft, &t.sidebarTop, &t.sidebarBottom, &t.sidebarLine,
                               &t.sidebarText, &t.sidebarMuted, &t.sidebarActive})
        colors.insert(css(*c).toLower());
    // White and black stand on accent and status fills in either theme.
    colors.remove(QStringLiteral("#ffffffff"));
    colors.remove(QStringLiteral("#ff000000"));
    return colors;
}

// What the program still has going since mark() that can open a dialog or move a layout: jobs of
// the database worker and the task runner (whose results then arrive), timers started since that
// are due within the wait, network replies and processes started since, and a dialog built but not
// shown yet. Things older than the mark (a poll timer, a running helper) do not count.
class Activity {
public:
    void mark()
    {
        m_oldTimers.clear();
        m_oldObjects.clear();
        m_oldDialogs.clear();
        visit([this](QObject* object, int timerId, qint64) {
            if (timerId)
                m_oldTimers.insert(timerId);
            else
                m_oldObjects.append(object);
        });
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top))
                m_oldDialogs.append(top);
    }

    // True while something started since mark() may still act within `leftMs`.
    bool going(qint64 leftMs) const
    {
        if (!ZarnRunners::databaseIdle() || !ZarnRunners::tasksIdle())
            return true;
        bool found = false;
        visit([&](QObject* object, int timerId, qint64 remainingMs) {
            if (timerId)
                found = found || (!m_oldTimers.contains(timerId) && remainingMs <= leftMs);
            else
                found = found || !isOld(m_oldObjects, object);
        });
        if (found)
            return true;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top) && !top->isVisible() && !isOld(m_oldDialogs, top))
                return true;
        return false;
    }

private:
    static bool isOld(const QList<QPointer<QObject>>& old, const QObject* object)
    {
        // A pointer of a deleted old object is null, so a new object at its address is new.
        return std::any_of(old.begin(), old.end(), [object](const QPointer<QObject>& o) { return o == object; });
    }

    // Calls f(timer object, timer id, ms left) for every running timer of the UI thread's objects
    // and the pending single-shot timers (children of the event dispatcher), and f(object, 0, 0)
    // for every running network reply and process.
    template <class F> static void visit(F&& f)
    {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (dispatcher)
            for (QObject* child : dispatcher->children())
                for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(child))
                    f(child, timer.timerId, dispatcher->remainingTime(timer.timerId));
        QObjectList roots{QCoreApplication::instance()};
        for (QWidget* top : QApplication::topLevelWidgets())
            roots.append(top);
        for (QObject* root : roots) {
            for (QObject* object : root->findChildren<QObject*>()) {
                if (auto* timer = qobject_cast<QTimer*>(object); timer && timer->isActive())
                    f(object, timer->timerId(), timer->remainingTime());
                else if (auto* reply = qobject_cast<QNetworkReply*>(object); reply && reply->isRunning())
                    f(object, 0, 0);
                else if (auto* process = qobject_cast<QProcess*>(object);
                         process && process->state() != QProcess::NotRunning)
                    f(object, 0, 0);
            }
        }
    }

    QSet<int> m_oldTimers;
    QList<QPointer<QObject>> m_oldObjects;
    QList<QPointer<QObject>> m_oldDialogs;
};

class LayoutAudit : public QObject {
public:
    LayoutAudit(ZarnovaShell* shell, bool dark, bool crawl, bool switchTheme, QString shots, QList<int> only,
                QSet<int> tree, std::function<void()> finished)
        : m_shell(shell), m_window(shell->window()), m_dark(dark), m_crawl(crawl), m_switchTheme(switchTheme),
          m_shots(std::move(shots)), m_tree(std::move(tree)), m_finished(std::move(finished))
    {
        for (const ShellModuleDescriptor& module : shell->state().modules().modules())
            if (only.isEmpty() || only.contains(module.index))
                m_indexes.append(module.index);
    }

    ordered_json result() const
    {
        return {{"screen", sizeJson(areaOf(m_window).size())},
                {"theme", m_startDark ? "dark" : "light"},
                {"modules", m_modules},
                {"dialogs", m_dialogs},
                {"window", m_windowJson},
                {"problems", m_problems}};
    }

    void start()
    {
        m_startDark = m_dark;
        nextModule();
    }

private:
    // Runs `look` on the next turn of the event loop and then every `intervalMs` until it returns
    // true. The timer is inactive while `look` runs, so the audit's own wait is not activity.
    void repeatUntil(int intervalMs, std::function<bool()> look)
    {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [timer, intervalMs, look = std::move(look)] {
            if (look())
                timer->deleteLater();
            else
                timer->start(intervalMs);
        });
        timer->start(0);
    }

    void waitFor(std::function<bool()> condition, int timeoutMs, std::function<void(bool)> then)
    {
        QElapsedTimer clock;
        clock.start();
        repeatUntil(50, [condition = std::move(condition), timeoutMs, then = std::move(then), clock] {
            const bool holds = condition();
            if (holds || clock.elapsed() > timeoutMs) {
                then(holds);
                return true;
            }
            return false;
        });
    }

    // Calls then() once nothing started since the last mark is going (see Activity), at the latest
    // after `boundMs`; with `appeared`, as soon as that holds instead.
    void settle(int boundMs, std::function<void()> then, std::function<bool()> appeared = {})
    {
        QElapsedTimer clock;
        clock.start();
        repeatUntil(kLookMs, [this, boundMs, then = std::move(then), appeared = std::move(appeared), clock,
                              quietLooks = 0]() mutable {
            const qint64 left = boundMs - clock.elapsed();
            if (!(appeared && appeared()) && left > 0) {
                quietLooks = m_activity.going(left) ? 0 : quietLooks + 1;
                if (quietLooks < 2)
                    return false;
            }
            then();
            return true;
        });
    }

    void problem(ordered_json entry) { m_problems.push_back(std::move(entry)); }

    QString label() const { return m_shell ? m_shell->state().modules().label(m_index) : QString(); }

    void nextModule()
    {
        if (!m_shell || m_at >= m_indexes.size()) {
            finish();
            return;
        }
        m_index = m_indexes[m_at++];
        showModule([this] { auditPage(); });
    }

    void showModule(std::function<void()> then)
    {
        const QPointer<QWidget> before = m_shell->state().moduleIndex == m_index ? nullptr : m_shell->modulePage();
        m_activity.mark();
        m_shell->state().setActiveModule(m_index);
        waitFor(
            [this, before] {
                return m_shell && m_shell->modulePage() && m_shell->modulePage() != before.data() && m_settled();
            },
            10000, [this, then](bool) { settle(kSettleMs, then); });
    }

    void auditPage()
    {
        if (!m_shell)
            return finish();
        QWidget* page = m_shell->modulePage();
        ZarnPageScaffold* room = m_shell->pageScaffold();
        const QSize least = leastOf(page);
        const QSize space = room->viewport()->size();
        m_modules.push_back({{"module", m_index},
                             {"label", str(label())},
                             {"pageMinimum", sizeJson(least)},
                             {"room", sizeJson(space)},
                             {"window", sizeJson(m_window->frameGeometry().size())}});
        if (least.width() > space.width() || least.height() > space.height())
            problem({{"kind", "pageMinimum"},
                     {"module", m_index},
                     {"label", str(label())},
                     {"minimum", sizeJson(least)},
                     {"room", sizeJson(space)}});
        if (m_tree.contains(m_index))
            printTree(page, 0);
        checkWindow();
        checkButtons(m_window, room, QStringLiteral("module %1").arg(m_index));
        shot(QStringLiteral("%1-%2").arg(m_index).arg(safe(label())));
        if (m_crawl) {
            m_candidates = candidates(page);
            m_pressed = 0;
            pressNext();
        } else {
            themeStep();
        }
    }

    // The shown widgets of a page whose minimum reaches a third of the room, nested: where a
    // minimum comes from.
    void printTree(QWidget* widget, int depth)
    {
        const QSize least = leastOf(widget);
        const QSize room = m_shell->pageScaffold()->viewport()->size();
        if (depth > 0 && least.width() * 3 < room.width() && least.height() * 3 < room.height())
            return;
        ZarnTool::printJsonLine({{"tree", depth},
                                 {"widget", str(nameOf(widget))},
                                 {"class", widget->metaObject()->className()},
                                 {"minimum", sizeJson(least)}});
        for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible() && !child->isWindow())
                printTree(child, depth + 1);
    }

    void checkWindow()
    {
        const QRect area = areaOf(m_window);
        const QSize least = leastOf(m_window);
        m_windowJson = {{"x", m_window->x()},
                        {"y", m_window->y()},
                        {"width", m_window->frameGeometry().width()},
                        {"height", m_window->frameGeometry().height()},
                        {"minimum", sizeJson(least)},
                        {"maximized", m_window->isMaximized()}};
        if (least.width() > area.width() || least.height() > area.height())
            problem({{"kind", "windowMinimum"},
                     {"module", m_index},
                     {"minimum", sizeJson(least)},
                     {"screen", sizeJson(area.size())}});
        if (m_window->frameGeometry().width() > area.width() || m_window->frameGeometry().height() > area.height())
            problem({{"kind", "windowLarger"},
                     {"module", m_index},
                     {"window", sizeJson(m_window->frameGeometry().size())},
                     {"screen", sizeJson(area.size())}});
    }

    // Every shown button of `top` lies inside it and inside the screen, unless a scroll area
    // (other than `room`) holds it.
    void checkButtons(QWidget* top, QWidget* room, const QString& where)
    {
        const QRect area = areaOf(top);
        const QRect shown = globalRect(top).intersected(area);
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || button->window() != top || scrolledWithin(button, top, room))
                continue;
            const QRect at = globalRect(button);
            if (!shown.contains(at))
                problem({{"kind", "buttonOutside"},
                         {"where", str(where)},
                         {"button", str(nameOf(button))},
                         {"at", {at.x(), at.y(), at.width(), at.height()}},
                         {"visible", {shown.x(), shown.y(), shown.width(), shown.height()}}});
        }
    }

    QList<QPointer<QAbstractButton>> candidates(QWidget* page) const
    {
        QList<QPointer<QAbstractButton>> found;
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || !button->isEnabled() || button->isCheckable())
                continue;
            if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button))
                continue;
            if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->menu())
                continue;
            const QString said =
                button->text() + QLatin1Char(' ') + button->toolTip() + QLatin1Char(' ') + button->objectName();
            if (said.trimmed().isEmpty() || said.contains(untouched))
                continue;
            found.append(button);
            if (found.size() >= kPressesPerPage)
                break;
        }
        return found;
    }

    QSet<QDialog*> openDialogs() const
    {
        QSet<QDialog*> open;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible())
                open.insert(dialog);
        return open;
    }

    void closePopups()
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    void pressNext()
    {
        closePopups();
        if (!m_shell || m_shell->state().moduleIndex != m_index) {
            // A press went to another module: back to this one, and on.
            if (m_shell)
                return showModule([this] { themeStep(); });
            return finish();
        }
        while (!m_candidates.isEmpty() && !m_candidates.first())
            m_candidates.removeFirst();
        if (m_candidates.isEmpty() || m_pressed >= kPressesPerPage)
            return themeStep();
        const QPointer<QAbstractButton> button = m_candidates.takeFirst();
        if (!button->isVisible() || !button->isEnabled())
            return pressNext();
        ++m_pressed;
        const QSet<QDialog*> before = openDialogs();
        const QString pressed = nameOf(button);
        m_activity.mark();
        // From the loop: a dialog run with exec() then runs the audit's next steps in its own loop.
        QTimer::singleShot(0, button, [button] {
            if (button)
                button->click();
        });
        const auto opened = [this, before]() -> QDialog* {
            QDialog* found = nullptr;
            for (QDialog* dialog : openDialogs())
                if (!before.contains(dialog))
                    found = dialog;
            return found;
        };
        // Waits while what the press started may still open a dialog; the dialog, once shown,
        // settles before it is looked at.
        settle(
            kDialogWaitMs,
            [this, opened, pressed] {
                QDialog* dialog = opened();
                if (!dialog)
                    return settle(kNextPressMs, [this] { pressNext(); });
                settle(kSettleMs,
                       [this, dialog = QPointer<QDialog>(dialog), pressed] { auditDialog(dialog, pressed); });
            },
            [opened] { return opened() != nullptr; });
    }

    void auditDialog(QPointer<QDialog> dialog, const QString& pressed)
    {
        if (!dialog || !dialog->isVisible())
            return pressNext();
        const QRect area = areaOf(dialog);
        const QString name = nameOf(dialog);
        const QString where = QStringLiteral("%1 (%2 › %3)").arg(name, label(), pressed);
        const QRect at = dialog->geometry();
        const QSize least = leastOf(dialog);
        // A button with the focus counts as the default only while it has it: the dialog's own
        // default is the one Return presses from a field.
        if (auto* focused = qobject_cast<QPushButton*>(dialog->focusWidget()))
            focused->clearFocus();
        QPushButton* main = nullptr;
        int pushButtons = 0;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (!button->isVisible() || button->window() != dialog)
                continue;
            ++pushButtons;
            if (button->isDefault())
                main = button;
        }
        m_dialogs.push_back({{"dialog", str(name)},
                             {"title", str(dialog->windowTitle())},
                             {"module", m_index},
                             {"openedBy", str(pressed)},
                             {"size", sizeJson(at.size())},
                             {"minimum", sizeJson(least)},
                             {"defaultButton", main ? ordered_json(str(nameOf(main))) : ordered_json(nullptr)}});
        if (least.width() > area.width() || least.height() > area.height())
            problem({{"kind", "dialogMinimum"},
                     {"dialog", str(where)},
                     {"minimum", sizeJson(least)},
                     {"screen", sizeJson(area.size())}});
        if (!area.contains(at))
            problem({{"kind", "dialogOutsideScreen"},
                     {"dialog", str(where)},
                     {"at", {at.x(), at.y(), at.width(), at.height()}},
                     {"screen", {area.x(), area.y(), area.width(), area.height()}}});
        if (pushButtons > 0 && !main)
            problem({{"kind", "noDefaultButton"}, {"dialog", str(where)}});
        checkButtons(dialog, nullptr, where);
        shot(QStringLiteral("%1-%2-dialog-%3").arg(m_index).arg(safe(label())).arg(safe(dialog->windowTitle())));
        // Escape, as a user presses it where the typing goes.
        QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog.data();
        QTest::keyClick(target, Qt::Key_Escape);
        waitFor([dialog] { return !dialog || !dialog->isVisible(); }, kCloseWaitMs,
                [this, dialog, where](bool closed) {
                    if (!closed) {
                        problem({{"kind", "escapeKeepsDialog"}, {"dialog", str(where)}});
                        if (dialog)
                            dialog->reject();
                    }
                    settle(kNextPressMs, [this] { pressNext(); });
                });
    }

    // The theme switched on the page: nothing left in the old theme's colours.
    void themeStep()
    {
        closePopups();
        if (!m_switchTheme || !m_shell)
            return nextModule();
        const ZarnThemeTokens before = ZarnThemeContext::instance().tokens();
        m_dark = !m_dark;
        const QPointer<QWidget> page = m_shell->modulePage();
        m_activity.mark();
        m_shell->themeController.setStyle(m_dark ? ZarnThemeStyle::dark : ZarnThemeStyle::light);
        waitFor([this, before] { return !(ZarnThemeContext::instance().tokens() == before) && m_settled(); }, 10000,
                [this, before](bool) {
                    settle(kSettleMs, [this, before] {
                        checkStale(before, ZarnThemeContext::instance().tokens());
                        shot(QStringLiteral("%1-%2-switched").arg(m_index).arg(safe(label())));
                        nextModule();
                    });
                });
    }

    void checkStale(const ZarnThemeTokens& oldTokens, const ZarnThemeTokens& newTokens)
    {
        const QSet<QString> stale = colorsOf(oldTokens) - colorsOf(newTokens);
        QStringList found;
        for (QWidget* widget : m_window->findChildren<QWidget*>()) {
            if (!widget->isVisible())
                continue;
            QString colour;
            const QString sheet = widget->styleSheet().toLower();
            for (const QString& c : stale)
                if (sheet.contains(c))
                    colour = c;
            if (colour.isEmpty() && widget->testAttribute(Qt::WA_SetPalette))
                for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::WindowText, QPalette::Text,
                                                 QPalette::Button, QPalette::ButtonText})
                    if (const QString c = widget->palette().color(role).name(QColor::HexArgb).toLower();
                        stale.contains(c))
                        colour = c;
            if (colour.isEmpty() || widget->objectName() == QLatin1String("shell.loading"))
                continue;
            // Where it stands: the nearest named parents.
            QStringList path{nameOf(widget)};
            for (QWidget* up = widget->parentWidget(); up && path.size() < 4; up = up->parentWidget())
                if (!up->objectName().isEmpty())
                    path.prepend(up->objectName());
            found << path.join(QStringLiteral(" › ")) + QStringLiteral(" ") + colour;
        }
        for (const QString& entry : found)
            problem({{"kind", "stalePalette"},
                     {"module", m_index},
                     {"label", str(label())},
                     {"widget", str(entry)},
                     {"switchedTo", m_dark ? "dark" : "light"}});
    }

    static QString safe(QString text)
    {
        static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9äöüÄÖÜß_-]+"));
        return text.replace(unsafe, QStringLiteral("_")).left(40);
    }

    void shot(const QString& name)
    {
        if (m_shots.isEmpty())
            return;
        QDir().mkpath(m_shots);
        QWidget* target = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : m_window.data();
        const QString theme = m_dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QString path = QDir(m_shots).filePath(name + QLatin1Char('-') + theme + QStringLiteral(".png"));
        target->grab().save(path, "PNG");
    }

    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        if (m_window)
            checkWindow();
        m_finished();
    }

    QPointer<ZarnovaShell> m_shell;
    QPointer<QWidget> m_window;
    bool m_dark;
    bool m_startDark = false;
    bool m_crawl;
    bool m_switchTheme;
    QString m_shots;
    QSet<int> m_tree;
    std::function<void()> m_finished;
    ProbeThemeSettled m_settled;
    Activity m_activity;
    QList<int> m_indexes;
    qsizetype m_at = 0;
    int m_index = 0;
    QList<QPointer<QAbstractButton>> m_candidates;
    int m_pressed = 0;
    bool m_done = false;
    ordered_json m_modules = ordered_json::array();
    ordered_json m_dialogs = ordered_json::array();
    ordered_json m_problems = ordered_json::array();
    ordered_json m_windowJson = ordered_json::object();
};

ordered_json layout(const QStringList& arguments)
{
    if (!arguments.isEmpty() && probeIsPrintLayoutVerb(arguments.first()))
        return probePrintLayout(arguments);
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments, {QStringLiteral("theme"), QStringLiteral("shots"), QStringLiteral("module"), QStringLiteral("tree")},
        {QStringLiteral("no-dialogs"), QStringLiteral("no-switch")});
    QList<int> only;
    for (const QString& index : args.options(QStringLiteral("module")))
        only.append(index.toInt());
    QSet<int> tree;
    for (const QString& index : args.options(QStringLiteral("tree")))
        tree.insert(index.toInt());
    const QString theme = args.option(QStringLiteral("theme")).value_or(QStringLiteral("light"));
    if (theme != QLatin1String("light") && theme != QLatin1String("dark"))
        throw ZarnError(QStringLiteral("--theme erwartet „light“ oder „dark“, nicht „%1“.").arg(theme));
    const bool dark = theme == QLatin1String("dark");
    const QString shots = args.option(QStringLiteral("shots")).value_or(QString());
    ProbeFileDialogs::install();
    ProbeDatePickers::install();
    std::unique_ptr<LayoutAudit> audit;
    ordered_json result;
    zarnSetHomeObserver([&](QWidget* home) {
        const QPointer<ZarnovaShell> shell = qobject_cast<ZarnovaShell*>(home);
        if (!shell)
            return;
        QTimer::singleShot(0, shell, [&, shell] {
            shell->themeController.setStyle(dark ? ZarnThemeStyle::dark : ZarnThemeStyle::light);
            auto settled = std::make_shared<ProbeThemeSettled>();
            auto wait = std::make_shared<std::function<void()>>();
            *wait = [&, shell, settled, wait] {
                if (!shell)
                    return;
                if (!(shell->state().workspaceLoaded && shell->modulePage() && (*settled)())) {
                    QTimer::singleShot(50, shell, *wait);
                    return;
                }
                audit = std::make_unique<LayoutAudit>(shell, dark, !args.flag(QStringLiteral("no-dialogs")),
                                                      !args.flag(QStringLiteral("no-switch")), shots, only, tree,
                                                      [&, window = QPointer<QWidget>(shell->window())] {
                                                          result = audit->result();
                                                          if (window)
                                                              window->close();
                                                      });
                audit->start();
            };
            QTimer::singleShot(0, shell, *wait);
        });
    });
    const int code = zarnAppMain({});
    zarnSetHomeObserver({});
    audit.reset();
    if (code != 0)
        throw ZarnError(QStringLiteral("Das Programm endete mit dem Code %1.").arg(code));
    if (result.is_null())
        throw ZarnError(QStringLiteral("Das Hauptfenster schloss, bevor alle Seiten geprüft waren."));
    return result;
}

} // namespace

QList<ZarnToolCommand> probeLayoutCommands()
{
    return {
        {QStringLiteral("layout"),
         QStringLiteral("layout [--theme light|dark] [--module <n>]… [--tree <n>]… [--no-dialogs] [--no-switch] "
                        "[--shots <Ordner>] | json [--firm F] | save [--firm F] <json> | reset [--firm F] | sample "
                        "--report KEY [--firm F] <out.pdf>"),
         QStringLiteral("jede Modulseite und die Dialoge ihrer Schaltflächen gegen den Bildschirm geprüft; mit json, "
                        "save, reset und sample das Druckbild (Druckbild.json) des Standards oder einer Firma und "
                        "seine Musterseite"),
         layout},
    };
}
