/*
 * Builds and fills a card that lists what one measurement or room is linked to. load() raises a
 * generation number, shows the waiting state and hands a repository query to ZarnAsync; the
 * callbacks store the links or an error text and call showState(). showState() rebuilds the body
 * from m_error, m_links and m_loading, so a change to these has to be followed by a call to it.
 * content() puts the rows together from small builder methods that write the current theme's
 * colours into their widgets, which is why restyle() ends in the same rebuild.
 */
#include "planviewer/controls/core_links_panel.h"

#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/controls/properties_style_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Fixed ARGB values that stay the same in each theme. Where they go into a style sheet,
// QColor::name() drops the alpha byte: 0xFF135E9F becomes "#135e9f".
constexpr QRgb failureRed = 0xFFB83232;
constexpr QRgb currentRevisionGreen = 0xFFE9F5ED;
constexpr QRgb linkedBlue = 0xFF135E9F;
constexpr QRgb openIssueRed = 0xFFD94A4A;
constexpr QRgb doneIssueGreen = 0xFF2E9D59;
constexpr QRgb chipInk = 0xFF1F2A33;

// A small turning arc while a load runs.
class LinksSpinner : public QWidget {
public:
    // The timer is a child of the spinner, so it ends when showState() deletes the spinner. Steps
    // of 30° every 80 ms make 12 steps, or 960 ms, for a full turn.
    explicit LinksSpinner(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("pv.links.progress"));
        setFixedSize(14, 14);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
        timer->start(80);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(zarn().accent.toQColor(), 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree and counter-clockwise, so the negated
        // angle turns the arc clockwise: m_angle 30 starts at -480. The span of 270° leaves a
        // quarter open. The inset of 1.5 keeps the stroke, which reaches 1 pixel to either side of
        // its path, inside the widget.
        p.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

// Leaves out empty parts, so a missing one brings no stray separator: {"", "Grundriss"} with " · "
// gives "Grundriss". If all parts are empty the result is empty too, which content() tests for.
QString joined(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept << part;
    return kept.join(separator);
}

} // namespace

// The order matters: restyle() and showState() use the card, icon, title, button and body layout
// without a null check, so all of them are made before the first call. load() comes last, as it
// draws the state as well.
CoreLinksPanel::CoreLinksPanel(QString projectId, QString itemId, bool isRoom, QWidget* parent)
    : QWidget(parent), m_projectId(std::move(projectId)), m_itemId(std::move(itemId)), m_isRoom(isRoom)
{
    setObjectName(QStringLiteral("pv.links"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 14);
    outer->setSpacing(0);
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("pv.links.card"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(m_card);
    auto* column = new QVBoxLayout(m_card);
    // The margin of 1 keeps the head off the card's 1 px border; the head's corner radius of 7 in
    // restyle() is the card's 8 less this pixel.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    m_head = new QWidget(m_card);
    m_head->setObjectName(QStringLiteral("pv.links.head"));
    m_head->setAttribute(Qt::WA_StyledBackground);
    auto* head = new QHBoxLayout(m_head);
    head->setContentsMargins(10, 4, 4, 4);
    head->setSpacing(6);
    m_hubIcon = new QLabel(m_head);
    head->addWidget(m_hubIcon);
    m_title = new QLabel(QStringLiteral("VERBINDUNGEN"), m_head);
    m_title->setObjectName(QStringLiteral("pv.links.title"));
    QFont titleFont = zarnFont(10.5, 800);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_title->setFont(titleFont);
    head->addWidget(m_title, 1);
    m_refresh = new QToolButton(m_head);
    m_refresh->setObjectName(QStringLiteral("pv.links.refresh"));
    m_refresh->setToolTip(QStringLiteral("Verbindungen aktualisieren"));
    m_refresh->setAccessibleName(m_refresh->toolTip());
    m_refresh->setAutoRaise(true);
    m_refresh->setIconSize(QSize(16, 16));
    m_refresh->setCursor(Qt::PointingHandCursor);
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        // A click during a load is ignored, so the button cannot stack up queries; configure() may
        // still start a new one at that time.
        if (!m_loading)
            load();
    });
    head->addWidget(m_refresh);
    column->addWidget(m_head);

    m_body = new QWidget(m_card);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(10, 8, 10, 10);
    m_bodyLayout->setSpacing(0);
    column->addWidget(m_body);

    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &CoreLinksPanel::restyle);
    restyle();
    load();
}

// Comparing before storing lets a caller repeat the same values at no cost: a query starts when at
// least one of the three differs.
void CoreLinksPanel::configure(const QString& projectId, const QString& itemId, bool isRoom)
{
    if (projectId == m_projectId && itemId == m_itemId && isRoom == m_isRoom)
        return;
    m_projectId = projectId;
    m_itemId = itemId;
    m_isRoom = isRoom;
    load();
}

void CoreLinksPanel::load()
{
    // Raised before the check for an empty project, so that this path also outdates a load still
    // running. If load 3 runs and configure() starts load 4, the result of 3 finds 3 != 4 and is
    // dropped.
    const int generation = ++m_generation;
    if (m_projectId.isEmpty()) {
        // An empty value and not a reset: showState() shows the spinner as long as m_links holds
        // nothing. This path returns without emitting loadFinished().
        m_links = CoreLinks{};
        m_loading = false;
        m_error.reset();
        showState();
        return;
    }
    // m_links is left as it is, so until the new result arrives links() may still hold those of
    // the item shown before; loading() tells the two cases apart.
    m_loading = true;
    m_error.reset();
    showState();
    // The job works on copies of the ids and the kind, because configure() may change the members
    // while the query runs. The two callbacks take the generation along to see whether their load
    // is still the latest.
    ZarnAsync::run(
        this,
        [projectId = m_projectId, itemId = m_itemId, isRoom = m_isRoom] {
            CoreLinksRepository repository;
            return isRoom ? repository.forRoom(projectId, itemId) : repository.forMeasurement(projectId, itemId);
        },
        [this, generation](CoreLinks links) {
            // The links of an item the panel no longer shows are dropped.
            if (generation != m_generation)
                return;
            // The members and the display are brought up to date before the signal, so a slot on
            // loadFinished() already sees loading() false and the new links.
            m_links = std::move(links);
            m_loading = false;
            showState();
            emit loadFinished();
        },
        [this, generation](std::exception_ptr failure) {
            const QString message = ErrorLog::describe(failure);
            // Logged ahead of the generation check, so the failure of an outdated load still
            // leaves a trace although the panel does not show it.
            qInfo().noquote() << QStringLiteral("ZARNOVA Verbindungen konnten nicht geladen werden: ") + message;
            if (generation != m_generation)
                return;
            // The links of an earlier load are kept beside the error; showState() tests the error
            // first, so they are not displayed until a later load clears it.
            m_error = message;
            m_loading = false;
            showState();
            emit loadFinished();
        });
}

QString CoreLinksPanel::format(std::optional<double> value)
{
    // Infinity and NaN are treated like a missing value and do not reach the number formatting.
    if (!value || !std::isfinite(*value))
        return QStringLiteral("–");
    const double v = *value;
    // QString::number() writes a point whatever the locale, so the replacement finds it. 12.0
    // equals its floor and gives "12", 12.5 gives "12,50", and 2.999 is not whole and is rounded
    // to "3,00".
    return QString::number(v, 'f', v == std::floor(v) ? 0 : 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

void CoreLinksPanel::restyle()
{
    const ZarnThemeTokens& t = zarn();
    // The object names contain dots, which a style sheet would read as class selectors, hence the
    // escapes. Selecting by name keeps border and background from spreading to the child widgets.
    m_card->setStyleSheet(QStringLiteral("QWidget#pv\\.links\\.card { background: %1; border: 1px solid %2;"
                                         " border-radius: 8px; }"
                                         "QWidget#pv\\.links\\.head { background: %3; border: none;"
                                         " border-top-left-radius: 7px; border-top-right-radius: 7px; }")
                              .arg(css(t.surface), css(t.border), css(t.accentSoft)));
    m_hubIcon->setPixmap(ZarnIcons::pixmap(QStringLiteral("hub"), 15, t.accent.toQColor()));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.accent)));
    m_refresh->setIcon(ZarnIcons::icon(QStringLiteral("refresh"), 16, t.accent.toQColor()));
    // The rows hold colours and pixmaps made for the theme at the time they were built, so they
    // are made anew.
    showState();
}

void CoreLinksPanel::showState()
{
    m_refresh->setEnabled(!m_loading);
    // takeAt() hands over the layout item but not its widget, so both are deleted. Deleting at
    // once works because the refresh button sits in the head: its click handler reaches this loop
    // without destroying the button.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* shown = nullptr;
    // The order of the branches is the rule of precedence: an error hides everything else, and
    // then the spinner, the content and the note follow.
    if (m_error) {
        auto* failure = new QLabel(QStringLiteral("Verbindungen konnten nicht geladen werden."), m_body);
        failure->setObjectName(QStringLiteral("pv.links.error"));
        failure->setWordWrap(true);
        failure->setFont(zarnFont(11.5));
        failure->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(failureRed).name()));
        shown = failure;
    } else if (!m_links || (m_loading && !m_links->inCore())) {
        // Reached before the first result, and while loading again for an item whose last result
        // was not in the core. Links that are in the core stay visible during a reload, with no
        // flicker to the spinner.
        shown = new LinksSpinner(m_body);
    } else if (m_links->inCore()) {
        shown = content(*m_links, m_body);
    } else {
        shown = mutedText(QStringLiteral("Noch nicht im Projektkern. Nach dem nächsten automatischen Speichern "
                                         "erscheint die Verbindung hier (Aktualisieren)."),
                          m_body);
    }
    // The spinner has a fixed size and would be centred in the wider body without an alignment. It
    // has no Q_OBJECT macro, so dynamic_cast tells it apart and not qobject_cast.
    if (dynamic_cast<LinksSpinner*>(shown))
        m_bodyLayout->addWidget(shown, 0, Qt::AlignLeft);
    else
        m_bodyLayout->addWidget(shown);
}

QWidget* CoreLinksPanel::content(const CoreLinks& links, QWidget* parent) const
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("pv.links.content"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    QString plan =
        joined({links.planNumber.value_or(QString()), links.planTitle.value_or(QString())}, QStringLiteral(" · "));
    if (plan.isEmpty())
        plan = QStringLiteral("Plan nicht zugeordnet");
    // Stays null when there is no revision, and row() then adds nothing behind the value. The chip
    // is made without a parent; the layout in row() gives it one.
    QWidget* revision = nullptr;
    if (links.revision)
        revision = chip(QStringLiteral("Rev ") + *links.revision,
                        links.isCurrent ? QColor::fromRgba(currentRevisionGreen) : t.surfaceAlt.toQColor(), nullptr);
    column->addWidget(row(QStringLiteral("map"), QStringLiteral("Plan"), plan, box, false, revision));
    // Left out for a room, which would otherwise name itself here.
    if (!m_isRoom)
        column->addWidget(row(QStringLiteral("door_front"), QStringLiteral("Raum"),
                              links.roomLabel.value_or(QStringLiteral("liegt in keinem erfassten Raum")), box));
    if (links.raumbuch)
        column->addWidget(row(QStringLiteral("menu_book"), QStringLiteral("Raumbuch"), *links.raumbuch, box));
    else
        column->addWidget(
            row(QStringLiteral("menu_book"), QStringLiteral("Raumbuch"), QStringLiteral("nicht verknüpft"), box, true));
    if (!links.otherPlans.isEmpty())
        column->addWidget(row(QStringLiteral("layers"), QStringLiteral("Auch auf"),
                              links.otherPlans.join(QStringLiteral(", ")), box));

    column->addSpacing(6);
    column->addWidget(PropertiesStyle::heading(m_isRoom ? QStringLiteral("MENGEN IM RAUM · ") +
                                                              QString::number(links.quantities.size())
                                                        : QStringLiteral("MENGE → LV"),
                                               box));
    column->addSpacing(4);
    if (links.quantities.isEmpty())
        column->addWidget(mutedText(QStringLiteral("Keine Mengen in diesem Raum."), box));
    for (const CoreQuantityLink& quantity : links.quantities)
        column->addWidget(quantityRow(quantity, box));

    if (m_isRoom) {
        column->addSpacing(8);
        // Counts the open issues, while the list below shows the closed ones as well: five issues
        // with two open give "2 offen" above five rows. The note for an empty list therefore
        // depends on the list and not on this count.
        const auto open = std::count_if(links.issues.begin(), links.issues.end(),
                                        [](const CoreIssueLink& issue) { return issue.open; });
        column->addWidget(PropertiesStyle::heading(
            QStringLiteral("MÄNGEL & AUFGABEN · ") + QString::number(open) + QStringLiteral(" offen"), box));
        column->addSpacing(4);
        if (links.issues.isEmpty())
            column->addWidget(mutedText(QStringLiteral("Keine Mängel oder Aufgaben in diesem Raum."), box));
        for (const CoreIssueLink& issue : links.issues)
            column->addWidget(issueRow(issue, box));
    }
    return box;
}

QWidget* CoreLinksPanel::row(const QString& icon, const QString& label, const QString& value, QWidget* parent,
                             bool muted, QWidget* trailing) const
{
    const ZarnThemeTokens& t = zarn();
    auto* line = new QWidget(parent);
    // The visible label is part of the object name, as in "pv.links.row.Plan", so rewording a
    // label renames the row for whatever looks it up.
    line->setObjectName(QStringLiteral("pv.links.row.") + label);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    auto* glyph = new QLabel(line);
    glyph->setPixmap(ZarnIcons::pixmap(icon, 14, t.textMuted.toQColor()));
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto* caption = new QLabel(label, line);
    caption->setObjectName(QStringLiteral("pv.links.label"));
    // The same width in each row lines the values up in a column.
    caption->setFixedWidth(58);
    caption->setFont(zarnFont(11));
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    row->addWidget(caption, 0, Qt::AlignTop);
    auto* text = new QLabel(value, line);
    text->setObjectName(QStringLiteral("pv.links.value"));
    text->setWordWrap(true);
    text->setFont(zarnFont(11.5, muted ? 400 : 600));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(css(muted ? t.textMuted : t.text)));
    row->addWidget(text, 1, Qt::AlignTop);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignTop);
    return line;
}

QWidget* CoreLinksPanel::quantityRow(const CoreQuantityLink& quantity, QWidget* parent) const
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("pv.links.quantity"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        QStringLiteral("QWidget#pv\\.links\\.quantity { background: %1; border-radius: 6px; }").arg(css(t.surfaceAlt)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* name = new QLabel(quantity.name.isEmpty() ? QStringLiteral("Menge") : quantity.name, box);
    name->setObjectName(QStringLiteral("pv.links.quantity.name"));
    name->setWordWrap(true);
    name->setFont(zarnFont(11.5, 500));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    first->addWidget(name, 1);
    // trimmed() removes the space left behind when the unit is empty, so a missing value without a
    // unit is a plain "–".
    auto* value = new QLabel((format(quantity.value) + QLatin1Char(' ') + quantity.unit).trimmed(), box);
    value->setObjectName(QStringLiteral("pv.links.quantity.value"));
    value->setFont(zarnFont(11.5, 700));
    value->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    first->addWidget(value, 0, Qt::AlignTop);
    column->addLayout(first);

    // Stands when the quantity has no position number. Otherwise number "01.02" with short text
    // "Mauerwerk" gives "Pos. 01.02 · Mauerwerk", followed by the remark in brackets if it is not
    // linked; joined() drops the parts that are empty.
    QString second = QStringLiteral("keine LV-Position");
    if (!quantity.positionNumber.isEmpty())
        second = joined({QStringLiteral("Pos. ") + quantity.positionNumber, quantity.avaShortText,
                         quantity.linked ? QString() : QStringLiteral("(nicht in AVA gefunden)")},
                        QStringLiteral(" · "));
    auto* position = new QLabel(second, box);
    position->setObjectName(QStringLiteral("pv.links.quantity.position"));
    position->setWordWrap(true);
    position->setFont(zarnFont(10.5));
    position->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(quantity.linked ? QColor::fromRgba(linkedBlue).name() : t.textMuted.toQColor().name()));
    column->addWidget(position);
    return box;
}

QWidget* CoreLinksPanel::issueRow(const CoreIssueLink& issue, QWidget* parent) const
{
    const ZarnThemeTokens& t = zarn();
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("pv.links.issue"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    auto* dot = new QLabel(line);
    // 16 by 16 real pixels at a ratio of 2 are 8 by 8 in painter units, which keeps the dot sharp
    // on a high-density screen.
    QPixmap pixmap(QSize(8, 8) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    {
        // The surrounding block ends the painter before the label takes the pixmap.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(issue.open ? openIssueRed : doneIssueGreen));
        p.drawEllipse(QRectF(0, 0, 8, 8));
    }
    dot->setPixmap(pixmap);
    row->addWidget(dot, 0, Qt::AlignTop);
    QString text = issue.displayId + QLatin1Char(' ') + issue.title + QStringLiteral(" · ") + issue.statusLabel;
    if (!issue.companyName.isEmpty())
        text += QStringLiteral(" · ") + issue.companyName;
    auto* label = new QLabel(text, line);
    label->setWordWrap(true);
    label->setFont(zarnFont(11));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(issue.open ? t.text : t.textMuted)));
    row->addWidget(label, 1);
    return line;
}

// Static and free of panel state; the caller chooses the fill, and the ink is matched to that fill
// rather than to the theme.
QWidget* CoreLinksPanel::chip(const QString& text, const QColor& fill, QWidget* parent)
{
    auto* pill = new ZarnPill(text, fill, parent);
    pill->setObjectName(QStringLiteral("pv.links.chip"));
    pill->setFont(zarnFont(9.5, 700));
    // Dark ink, lifted where the fill is dark itself.
    const ZarnColor ink = ZarnThemeFactory::readableOn(zarnArgb(chipInk), zarnArgb(fill.rgba()));
    pill->setStyleSheet(QStringLiteral("color: %1; padding: 1px 7px;").arg(css(ink)));
    return pill;
}

QLabel* CoreLinksPanel::mutedText(const QString& text, QWidget* parent) const
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("pv.links.note"));
    label->setWordWrap(true);
    label->setFont(zarnFont(11));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    return label;
}
