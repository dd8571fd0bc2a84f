// The weather card of the Today page: the active project's weather as the shell's newest load
// delivers it.
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_icons.h"
#include "core/weather/weather_presentation.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/dashboard/dashboard_module.h"
#include "shell/dashboard/dashboard_page.h"
#include "shell/dashboard/dashboard_parts.h"
#include "shell/shell_context.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

namespace Parts = DashboardParts;

// Both reload buttons of the card end here. No load starts in this function: it raises the count
// in the module state inside a redraw, and a card built afterwards asks that state for its load.
void raiseRefreshCount(ShellContext& context)
{
    context.redraw([&context] { context.moduleState<ShellDashboardState>().weatherRefreshCount += 1; });
}

QWidget* weatherMetric(const WeatherMetric& metric)
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new QWidget;
    // The fixed width gives the metrics equal columns when the flow layout wraps them, whatever
    // the length of their texts.
    box->setFixedWidth(125);
    box->setObjectName(QStringLiteral("dashboard.weather.metric"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(Parts::icon(metric.symbol, 20, Parts::rgb(metric.color)), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(Parts::label(metric.value, 13, 700, t.text.toQColor()));
    texts->addWidget(Parts::label(metric.label, 11, 400, t.textMuted.toQColor()));
    row->addLayout(texts, 1);
    return box;
}

QWidget* weatherDay(const WeatherDayView& day)
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("dashboard.weather.day"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* weekday = Parts::label(day.weekday, 11, 500, t.textMuted.toQColor());
    weekday->setAlignment(Qt::AlignCenter);
    column->addWidget(weekday);
    // A radius of 15 on a side of 30 makes the tile a circle; 0.14 is the strength of its tint.
    column->addWidget(Parts::symbolTile(day.symbol, Parts::rgb(day.color), 30, 20, 0.14, 15), 0, Qt::AlignHCenter);
    QLabel* range = Parts::label(day.range, 12, 700, t.text.toQColor());
    range->setAlignment(Qt::AlignCenter);
    column->addWidget(range);
    return box;
}

QWidget* currentConditions(const ProjectWeatherSnapshot& snapshot)
{
    const ZarnThemeTokens& t = zarn();
    const WeatherHero hero = WeatherPresentation::hero(snapshot);
    const QColor ink = Parts::rgb(hero.color);
    // The background is the symbol's own colour at 12 percent, so it changes with the hero's
    // colour while the texts keep those of the theme.
    auto* box = new Parts::Box(Parts::withAlpha(ink, 0.12), std::nullopt, 9);
    box->setObjectName(QStringLiteral("dashboard.weather.current"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(Parts::icon(hero.symbol, 40, ink), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(Parts::label(hero.temperature, 26, 900, t.text.toQColor()));
    QLabel* label = Parts::label(hero.label, 13, 500, t.textMuted.toQColor());
    label->setObjectName(QStringLiteral("dashboard.weather.label"));
    texts->addWidget(label);
    texts->addWidget(Parts::label(hero.felt, 11, 400, t.textMuted.toQColor()));
    row->addLayout(texts, 1);
    return box;
}

// The card over one load: loading, failed or the snapshot; it builds its content again when the
// load settles.
class WeatherCard : public QWidget {
public:
    WeatherCard(ShellContext& context, bool compact) : m_guard(context), m_compact(compact)
    {
        setObjectName(QStringLiteral("dashboard.weather"));
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        // The load comes from the dashboard's module state and is held as a shared pointer, so it
        // lives at least as long as this card, even if the state moves on to another load.
        m_load = context.moduleState<ShellDashboardState>().weatherForActiveProject(context);
        // The card is the context object, so the connection ends with it. The build that follows
        // reads the load's state directly; a load that has already settled is shown at once,
        // without waiting for the signal.
        connect(m_load.get(), &DashboardWeatherLoad::settled, this, [this] { build(); });
        build();
    }

private:
    // Swaps the frame for the one that matches the load, once from the constructor and again
    // whenever the load settles. The running check comes first, then the error, and the snapshot
    // is dereferenced last, so a load that has ended without an error must carry a snapshot.
    void build()
    {
        if (!m_guard)
            return;
        // The old frame leaves the layout and is hidden at once, because deleteLater frees it only
        // when control is back in the event loop; until then it would still be visible beside the
        // new one.
        if (m_frame) {
            m_column->removeWidget(m_frame);
            m_frame->hide();
            m_frame->deleteLater();
        }
        if (m_load->running())
            m_frame = loading();
        else if (m_load->error())
            m_frame = failed(*m_load->error());
        else
            m_frame = shown(*m_load->snapshot());
        // Set from the same checks in the same order as the frame above, so the property and the
        // visible content agree; a further state needs a branch in both places.
        setProperty("state", m_load->running() ? QStringLiteral("loading")
                             : m_load->error() ? QStringLiteral("failed")
                                               : QStringLiteral("shown"));
        m_column->addWidget(m_frame);
    }

    QWidget* loading()
    {
        const ZarnThemeTokens& t = zarn();
        auto* box = new Parts::Box(t.surface.toQColor(), t.border.toQColor(), 10);
        box->setFixedHeight(116);
        auto* row = new QHBoxLayout(box);
        row->addStretch(1);
        auto* busy = new QProgressBar;
        // A range of 0 to 0 makes Qt show a busy bar without a percentage; no progress value is
        // set here.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(60, 4);
        row->addWidget(busy, 0, Qt::AlignVCenter);
        row->addSpacing(10);
        QLabel* text = Parts::label(QStringLiteral("Projektwetter wird geladen …"), 13, 700, t.text.toQColor());
        text->setObjectName(QStringLiteral("dashboard.weather.loading"));
        row->addWidget(text, 0, Qt::AlignVCenter);
        row->addStretch(1);
        return box;
    }

    QWidget* failed(const QString& error)
    {
        const ZarnThemeTokens& t = zarn();
        auto* box = new Parts::Box(t.surface.toQColor(), Parts::rgb(qRgb(0xE8, 0xC5, 0x8A)), 10);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        row->addWidget(Parts::icon(QStringLiteral("location_off"), 26, Parts::rgb(qRgb(0xC4, 0x77, 0x00))), 0,
                       Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(Parts::label(QStringLiteral("Projektwetter nicht verfügbar"), 14, 700, t.text.toQColor()));
        QLabel* message = Parts::label(WeatherPresentation::failureText(error), 12, 400, t.textMuted.toQColor(), true);
        message->setObjectName(QStringLiteral("dashboard.weather.error"));
        texts->addWidget(message);
        row->addLayout(texts, 1);
        auto* retry = new QPushButton(QStringLiteral("Erneut laden"));
        retry->setObjectName(QStringLiteral("dashboard.weather.retry"));
        retry->setProperty("zarnKind", QStringLiteral("text"));
        retry->setIcon(ZarnIcons::icon(QStringLiteral("refresh"), 18, t.accent.toQColor()));
        connect(retry, &QPushButton::clicked, this, [guard = m_guard] {
            if (guard)
                raiseRefreshCount(*guard);
        });
        row->addWidget(retry, 0, Qt::AlignVCenter);
        return box;
    }

    // Builds the pieces first and arranges them last: compact and wide share the header, metrics,
    // hint and outlook, and differ in the placing and in the number passed for the outlook days.
    QWidget* shown(const ProjectWeatherSnapshot& snapshot)
    {
        const ZarnThemeTokens& t = zarn();
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);

        auto* header = new QHBoxLayout;
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        QLabel* title = Parts::label(QStringLiteral("PROJEKTWETTER"), 12, 800, t.text.toQColor());
        title->setObjectName(QStringLiteral("dashboard.weather.title"));
        titles->addWidget(title);
        QLabel* subtitle = Parts::label(WeatherPresentation::cardSubtitle(snapshot), 12, 400, t.textMuted.toQColor());
        subtitle->setObjectName(QStringLiteral("dashboard.weather.subtitle"));
        titles->addWidget(subtitle);
        header->addLayout(titles, 1);
        // The doubled ampersand shows as a single one; one alone would mark a keyboard shortcut in
        // a Qt button.
        auto* details = new QPushButton(QStringLiteral("Details && 7 Tage"));
        details->setObjectName(QStringLiteral("dashboard.weather.details"));
        details->setProperty("zarnKind", QStringLiteral("text"));
        details->setIcon(ZarnIcons::icon(QStringLiteral("open_in_new"), 18, t.accent.toQColor()));
        // Captures a copy of the snapshot, as the reference points into the load while the click
        // may come much later. The details page thus gets the very data this card shows.
        connect(details, &QPushButton::clicked, this, [guard = m_guard, snapshot] {
            if (guard)
                DashboardPage::openWeatherDetailsAfterPointer(*guard, snapshot);
        });
        header->addWidget(details, 0, Qt::AlignVCenter);
        QToolButton* refresh =
            zarnIconButton(ZarnIcons::icon(QStringLiteral("refresh"), 20, t.accent.toQColor()), 20,
                           QStringLiteral("Wetter aktualisieren"), QStringLiteral("dashboard.weather.refresh"));
        connect(refresh, &QToolButton::clicked, this, [guard = m_guard] {
            if (guard)
                raiseRefreshCount(*guard);
        });
        header->addWidget(refresh, 0, Qt::AlignVCenter);
        column->addLayout(header);

        // An empty day list gives a default-constructed day instead of an out-of-range access; the
        // metrics and the hint are then made from that blank day.
        const ProjectWeatherDay today = snapshot.days.value(0);
        QList<QWidget*> metrics;
        for (const WeatherMetric& metric : WeatherPresentation::cardMetrics(today))
            metrics.append(weatherMetric(metric));
        auto* metricBox = new QWidget;
        auto* flow = new ZarnFlowLayout(18, Qt::AlignLeft, metricBox);
        for (QWidget* metric : metrics)
            flow->addWidget(metric);
        QWidget* hint = Parts::hintBox(WeatherPresentation::hint(today));
        QList<QWidget*> days;
        for (const WeatherDayView& day : WeatherPresentation::outlook(snapshot, m_compact ? 3 : 4))
            days.append(weatherDay(day));
        auto* outlook = new QWidget;
        outlook->setObjectName(QStringLiteral("dashboard.weather.outlook"));
        // Counts the columns really built, not the 3 or 4 passed to the outlook.
        outlook->setProperty("days", int(days.size()));
        auto* outlookRow = new QHBoxLayout(outlook);
        outlookRow->setContentsMargins(0, 0, 0, 0);
        outlookRow->setSpacing(8);
        for (QWidget* day : days)
            outlookRow->addWidget(day, 1);

        if (m_compact) {
            column->addWidget(currentConditions(snapshot));
            column->addWidget(metricBox);
            column->addWidget(hint);
            column->addWidget(outlook);
        } else {
            // The current block keeps 220 pixels and the rest is shared 2:1:2. In a content width
            // of 1000, three gaps of 18 leave 1000 - 220 - 54 = 726, so metrics and outlook get
            // about 290 each and the hint about 145, as far as their minimum widths allow.
            auto* body = new QHBoxLayout;
            body->setSpacing(18);
            QWidget* current = currentConditions(snapshot);
            current->setFixedWidth(220);
            body->addWidget(current, 0, Qt::AlignTop);
            body->addWidget(metricBox, 2, Qt::AlignTop);
            body->addWidget(hint, 1, Qt::AlignTop);
            body->addWidget(outlook, 2, Qt::AlignTop);
            column->addLayout(body);
        }
        QLabel* source = Parts::label(WeatherPresentation::cardSource, 10, 400, t.textMuted.toQColor(), true);
        source->setObjectName(QStringLiteral("dashboard.weather.source"));
        column->addWidget(source);
        return Parts::card(QString(), content);
    }

    ShellGuard m_guard;
    bool m_compact;
    std::shared_ptr<DashboardWeatherLoad> m_load;
    QVBoxLayout* m_column = nullptr;
    // Turns null by itself when the frame is destroyed, so build does not touch a deleted frame.
    QPointer<QWidget> m_frame;
};

} // namespace

QWidget* DashboardPage::weatherCard(ShellContext& context, bool compact)
{
    // Returned without a parent; the caller has to put it into a layout or widget, which then owns
    // it.
    return new WeatherCard(context, compact);
}

// Changes the module from a timer rather than inside the click handler. Even a delay of 0 runs
// from the event loop, after the click has been handled.
void DashboardPage::openWeatherDetailsAfterPointer(ShellContext& context, const ProjectWeatherSnapshot& snapshot)
{
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    const ShellGuard guard(context);
    const int delay = context.moduleState<ShellDashboardState>().detailsDelayMs;
    // The timer is tied to the shell's lifetime object and does not fire once that is gone. The
    // lambda owns copies of the guard and the snapshot, because the caller's reference may no
    // longer be valid by then.
    QTimer::singleShot(delay, context.lifetime(), [guard, snapshot] {
        if (!guard || !guard->shown())
            return;
        // Stored before the change of module, so the snapshot is already in the state when the
        // weather module is entered.
        guard->moduleState<ShellDashboardState>().weatherDetailsSnapshot = snapshot;
        guard->goToModule(ShellDashboardState::weatherModule);
    });
}
