/*
 * Builds the scrolling weather details page from a snapshot handed over on construction; it loads
 * nothing itself. The constructor stacks the header above one card that holds the hero, the value
 * tiles, the course of the day, the forecast and the source notes. The section methods turn the
 * snapshot into view data through WeatherPresentation, and small free functions make the tiles
 * from it. Changing widths are handled by the grids and by a hero row whose height depends on its
 * width. To refresh, the page raises a counter in the dashboard's module state and goes back to
 * the dashboard.
 */
#include "shell/dashboard/weather_details_page.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/weather/weather_presentation.h"
#include "shell/dashboard/dashboard_module.h"
#include "shell/dashboard/dashboard_parts.h"
#include "shell/shell_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

namespace Parts = DashboardParts;

QWidget* sectionTitle(const QString& symbol, const QString& title, const QString& subtitle)
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(8);
    row->addWidget(Parts::icon(symbol, 18, t.accent.toQColor()), 0, Qt::AlignVCenter);
    QLabel* heading = Parts::label(title.toUpper(), 12, 800, t.text.toQColor());
    row->addWidget(heading, 0, Qt::AlignVCenter);
    row->addWidget(Parts::label(subtitle, 12, 400, t.textMuted.toQColor()), 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so symbol, heading and subtitle stay together at the
    // left.
    row->addStretch(1);
    return box;
}

QWidget* detailMetric(const WeatherMetric& metric, int order)
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new Parts::Box(t.surfaceAlt.toQColor(), t.border.toQColor(), 9);
    box->setObjectName(QStringLiteral("weather.metric.%1").arg(order));
    box->setProperty("symbolColor", Parts::rgb(metric.color).name());
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    row->addWidget(Parts::symbolTile(metric.symbol, Parts::rgb(metric.color), 30, 18, 0.14, 8), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(Parts::label(metric.value, 14, 700, t.text.toQColor()));
    texts->addWidget(Parts::label(metric.label, 11, 400, t.textMuted.toQColor()));
    row->addLayout(texts, 1);
    return box;
}

QWidget* periodCard(const WeatherPeriod& period, int order)
{
    const ZarnThemeTokens& t = zarn();
    if (!period.present) {
        // A gap in its place: the other periods stay where they are.
        auto* gap = new QWidget;
        // The gap gets the number of its period: with the third of five periods absent it is
        // weather.period.3, and the fourth keeps its own number.
        gap->setObjectName(QStringLiteral("weather.period.%1").arg(order));
        gap->setProperty("empty", true);
        gap->setMinimumHeight(1);
        return gap;
    }
    auto* box = new Parts::Box(t.surfaceAlt.toQColor(), t.border.toQColor(), 9);
    box->setObjectName(QStringLiteral("weather.period.%1").arg(order));
    box->setProperty("empty", false);
    box->setProperty("symbol", period.symbol);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(Parts::symbolTile(period.symbol, Parts::rgb(period.color), 30, 18, 0.14, 8));
    top->addStretch(1);
    top->addWidget(Parts::label(period.chip, 11, 600, t.textMuted.toQColor()));
    column->addLayout(top);
    column->addWidget(Parts::label(period.label, 13, 700, t.text.toQColor()));
    column->addWidget(Parts::label(period.temperature, 13, 600, t.text.toQColor()));
    QLabel* rain = Parts::label(period.precipitation, 12, 400, t.textMuted.toQColor());
    rain->setObjectName(QStringLiteral("weather.period.rain"));
    column->addWidget(rain);
    column->addWidget(Parts::label(period.gust, 12, 400, t.textMuted.toQColor()));
    return box;
}

QWidget* forecastCard(const WeatherDayView& day, int order)
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new Parts::Box(t.surfaceAlt.toQColor(), t.border.toQColor(), 9);
    box->setObjectName(QStringLiteral("weather.day.%1").arg(order));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 10, 8, 10);
    column->setSpacing(4);
    auto centred = [&column](QLabel* l) {
        l->setAlignment(Qt::AlignCenter);
        column->addWidget(l);
    };
    centred(Parts::label(day.weekday + QLatin1Char(' ') + day.date, 12, 700, t.text.toQColor()));
    // A radius of 17 is half the side of 34, so the tile is a circle here, while the metric and
    // period tiles with 30 and 8 are rounded squares.
    column->addWidget(Parts::symbolTile(day.symbol, Parts::rgb(day.color), 34, 20, 0.14, 17), 0, Qt::AlignHCenter);
    centred(Parts::label(day.range, 13, 700, t.text.toQColor()));
    centred(Parts::label(day.precipitation, 11, 400, t.textMuted.toQColor()));
    centred(Parts::label(day.gust, 11, 400, t.textMuted.toQColor()));
    return box;
}

// The hero: temperature block and hint box, the hint below the block where narrower than 720.
class HeroRow : public QWidget {
public:
    // Becomes the parent of both widgets, which hands over their ownership and makes their
    // geometry relative to the row. No layout is set, so place alone positions them.
    HeroRow(QWidget* block, QWidget* hint) : m_block(block), m_hint(hint)
    {
        m_block->setParent(this);
        m_hint->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // Measured at 720, the narrowest width with both widgets side by side.
    QSize sizeHint() const override { return {720, place(720, false)}; }
    QSize minimumSizeHint() const override { return {200, 0}; }

protected:
    // Positions the children for the new width, then pins the minimum height to what they need
    // there. The minimum size hint reports a height of 0, so without this a surrounding layout
    // could squeeze the row and cut off its content. The value is computed anew on each resize, so
    // it falls again when the row gets wide enough for one line.
    void resizeEvent(QResizeEvent*) override
    {
        place(width(), true);
        setMinimumHeight(place(width(), false));
    }

private:
    // Computes the height for a width and moves the children only if asked, so measuring and
    // arranging share the same arithmetic. With a block 80 high and a hint 60 high, a width of 600
    // gives 80 + 12 + 60 = 152; a width of 900 gives max(80, 60) = 80, with the block 900 - 320 -
    // 16 = 564 wide and the hint starting at 580.
    int place(int width, bool apply) const
    {
        const int blockHeight = m_block->sizeHint().height();
        if (width < 720) {
            // heightForWidth gives -1 for a widget whose height does not depend on its width; the
            // size hint serves then.
            const int hintHeight =
                m_hint->heightForWidth(width) > 0 ? m_hint->heightForWidth(width) : m_hint->sizeHint().height();
            if (apply) {
                m_block->setGeometry(0, 0, width, blockHeight);
                m_hint->setGeometry(0, blockHeight + 12, width, hintHeight);
            }
            return blockHeight + 12 + hintHeight;
        }
        // Beside the block the hint is always 320 wide, so its height is measured at 320 and not
        // at the row's width.
        const int hintHeight =
            m_hint->heightForWidth(320) > 0 ? m_hint->heightForWidth(320) : m_hint->sizeHint().height();
        if (apply) {
            m_block->setGeometry(0, 0, width - 320 - 16, blockHeight);
            m_hint->setGeometry(width - 320, 0, 320, hintHeight);
        }
        return std::max(blockHeight, hintHeight);
    }
    QWidget* m_block;
    QWidget* m_hint;
};

} // namespace

// The snapshot is moved into the member before the body runs. The code below and the section
// methods read the member, as the parameter is left in a moved-from state.
WeatherDetailsPage::WeatherDetailsPage(ShellContext& context, ProjectWeatherSnapshot snapshot, QWidget* parent)
    : QWidget(parent), m_context(context), m_snapshot(std::move(snapshot))
{
    setObjectName(QStringLiteral("weather.page"));
    setProperty("moduleIndex", ShellDashboardState::weatherModule);
    const ZarnThemeTokens& t = zarn();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page scrolls in a room of its own, so its height never raises the window's minimum.
    QScrollArea* room = ZarnPageScaffold::contentRoom(QStringLiteral("weather.scroll"), this);
    outer->addWidget(room);
    auto* body = new QWidget;
    room->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    column->addWidget(header());

    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(14);
    inner->addWidget(hero());
    inner->addWidget(values());
    inner->addWidget(sectionTitle(QStringLiteral("schedule"), QStringLiteral("Tagesverlauf"),
                                  QStringLiteral("Wetter nach Arbeitsabschnitten")));
    inner->addWidget(course());
    inner->addWidget(sectionTitle(QStringLiteral("date_range"), QStringLiteral("7-Tage-Prognose"),
                                  QStringLiteral("Ausblick für die Baustellenplanung")));
    inner->addWidget(forecast());
    QLabel* source = Parts::label(WeatherPresentation::detailSource(m_snapshot), 11, 400, t.textMuted.toQColor(), true);
    source->setObjectName(QStringLiteral("weather.source"));
    inner->addWidget(source);
    QLabel* disclaimer = Parts::label(WeatherPresentation::disclaimer, 11, 400, t.textMuted.toQColor(), true);
    disclaimer->setObjectName(QStringLiteral("weather.disclaimer"));
    inner->addWidget(disclaimer);
    QWidget* card = Parts::card(QString(), content);
    card->setObjectName(QStringLiteral("weather.card"));
    column->addWidget(card);
    // Takes the spare height, so the card keeps to the top when the content is shorter than the
    // view.
    column->addStretch(1);
}

QWidget* WeatherDetailsPage::header()
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* back = new QPushButton(QStringLiteral("Heute"));
    back->setObjectName(QStringLiteral("weather.back"));
    back->setProperty("zarnKind", QStringLiteral("outlined"));
    back->setIcon(ZarnIcons::icon(QStringLiteral("arrow_back"), 18, t.accent.toQColor()));
    // Binds the shell context itself, so the lambdas below refer to it directly and not through
    // the page. The context has to outlive the page.
    ShellContext& context = m_context;
    connect(back, &QPushButton::clicked, this, [&context] { context.goToModule(0); });
    row->addWidget(back, 0, Qt::AlignVCenter);
    // The header symbol follows the current weather code, not the first day of the forecast.
    const WeatherCodeStyle style = WeatherPresentation::codeStyle(m_snapshot.currentWeatherCode);
    row->addWidget(Parts::icon(style.symbol, 30, Parts::rgb(style.color)), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(Parts::label(QStringLiteral("Projektwetter"), 22, 800, t.text.toQColor()));
    QLabel* place = Parts::label(WeatherPresentation::detailSubtitle(m_snapshot), 12, 400, t.textMuted.toQColor());
    place->setObjectName(QStringLiteral("weather.place"));
    titles->addWidget(place);
    row->addLayout(titles, 1);
    auto* refresh = new QPushButton(QStringLiteral("Aktualisieren"));
    refresh->setObjectName(QStringLiteral("weather.refresh"));
    refresh->setProperty("zarnKind", QStringLiteral("outlined"));
    refresh->setIcon(ZarnIcons::icon(QStringLiteral("refresh"), 18, t.accent.toQColor()));
    // The count goes up before the module changes, so the dashboard finds the raised value when it
    // is entered. No redraw is wrapped around it, unlike the card's reload buttons, which do not
    // change the module.
    connect(refresh, &QPushButton::clicked, this, [&context] {
        // Back to the dashboard, whose card then loads again with force.
        context.moduleState<ShellDashboardState>().weatherRefreshCount += 1;
        context.goToModule(0);
    });
    row->addWidget(refresh, 0, Qt::AlignVCenter);
    return box;
}

QWidget* WeatherDetailsPage::hero()
{
    const ZarnThemeTokens& t = zarn();
    const WeatherHero hero = WeatherPresentation::hero(m_snapshot);
    auto* block = new QWidget;
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(Parts::icon(hero.symbol, 56, Parts::rgb(hero.color)), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(Parts::label(hero.temperature, 34, 900, t.text.toQColor()));
    QLabel* label = Parts::label(hero.label, 14, 600, t.textMuted.toQColor());
    label->setObjectName(QStringLiteral("weather.heroLabel"));
    texts->addWidget(label);
    texts->addWidget(Parts::label(hero.felt, 12, 400, t.textMuted.toQColor()));
    row->addLayout(texts, 1);
    // The hint is made from the first day of the snapshot; value(0) gives a default-constructed
    // day if there is none. The row becomes the parent of both widgets.
    auto* heroRow = new HeroRow(block, Parts::hintBox(WeatherPresentation::hint(m_snapshot.days.value(0))));
    heroRow->setObjectName(QStringLiteral("weather.hero"));
    return heroRow;
}

// Six tiles fill one line from 780 pixels on and two lines of three below that. Their names are
// numbered from 1.
QWidget* WeatherDetailsPage::values()
{
    QList<QWidget*> tiles;
    const QList<WeatherMetric> metrics = WeatherPresentation::detailMetrics(m_snapshot);
    for (qsizetype i = 0; i < metrics.size(); ++i)
        tiles.append(detailMetric(metrics[i], int(i + 1)));
    return new Parts::Grid(tiles, 780, 6, 3, 10);
}

QWidget* WeatherDetailsPage::course()
{
    const QList<WeatherPeriod> periods = WeatherPresentation::periods(m_snapshot);
    // An empty list gives a text instead of the grid. A list in which single periods are absent
    // still goes through the grid, where periodCard puts gaps for them.
    if (periods.isEmpty()) {
        QLabel* text = Parts::label(WeatherPresentation::noHours, 13, 400, zarn().textMuted.toQColor(), true);
        text->setObjectName(QStringLiteral("weather.noHours"));
        return text;
    }
    QList<QWidget*> cards;
    for (qsizetype i = 0; i < periods.size(); ++i)
        cards.append(periodCard(periods[i], int(i + 1)));
    auto* grid = new Parts::Grid(cards, 780, 5, 2, 10);
    grid->setObjectName(QStringLiteral("weather.periods"));
    return grid;
}

QWidget* WeatherDetailsPage::forecast()
{
    QList<QWidget*> cards;
    const QList<WeatherDayView> days = WeatherPresentation::forecast(m_snapshot);
    // Cards are numbered from 0 here, unlike metrics and periods: the first day is weather.day.0.
    for (qsizetype i = 0; i < days.size(); ++i)
        cards.append(forecastCard(days[i], int(i)));
    // Seven cards share one line from 780 pixels on; below that they stand in pairs, which takes
    // four lines with a single card in the last.
    auto* grid = new Parts::Grid(cards, 780, 7, 2, 10);
    grid->setObjectName(QStringLiteral("weather.days"));
    return grid;
}
