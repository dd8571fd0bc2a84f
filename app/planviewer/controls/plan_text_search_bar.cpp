/*
 * Puts a search field over the plan and reports what the text searcher finds. The bar knows
 * nothing of the search: it sends typing, stepping and closing out through callbacks and gets the
 * results back through set(). The overlay joins the two: follow() creates or removes the bar as
 * the page state opens or closes the search, and showSearcher() copies the searcher's figures into
 * it. A closed bar is discarded, and the next opening builds a new one from the query in the
 * state.
 */
#include "planviewer/controls/plan_text_search_bar.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/document/plan_viewer_state.h"
#include "planviewer/interaction/pdf_text_searcher.h"
#include "planviewer/interaction/plan_navigation_controller.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

// A small ring filled as far as the scan has come.
class PlanSearchProgress : public QWidget {
public:
    explicit PlanSearchProgress(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("pv.textSearch.progress"));
        setFixedSize(16, 16);
    }
    void setValue(double value)
    {
        // Values outside 0 to 1 are cut off, so the arc never runs past a full turn.
        m_value = std::clamp(value, 0.0, 1.0);
        update();
    }
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& tokens = zarn();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 2 leaves room for the pen, which is 2 wide and centred on the outline, so
        // it is not cut at the widget's edge.
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(tokens.border.toQColor(), 2));
        p.drawEllipse(ring);
        p.setPen(QPen(tokens.accent.toQColor(), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree, from three o'clock and counter-clockwise. So
        // 90 * 16 starts at the top and the minus sign turns clockwise: a value of 0.25 gives
        // -1440, a quarter turn to three o'clock.
        p.drawArc(ring, 90 * 16, -int(m_value * 360 * 16));
    }

private:
    double m_value = 0;
};

namespace {

QToolButton* barButton(const QString& objectName, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(26, 26);
    button->setToolTip(tooltip);
    // Clicking a button leaves the keyboard with the field, so Enter and Esc keep working.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

PlanTextSearchBar::PlanTextSearchBar(Callbacks callbacks, const QString& query, QWidget* parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("pv.textSearch"));
    setFixedSize(barWidth, barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 6, 4);
    row->setSpacing(4);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    row->addWidget(m_icon);
    // The field is made with the query before it reports changes: opening searches nothing.
    m_field = new QLineEdit(query, this);
    m_field->setObjectName(QStringLiteral("pv.textSearch.field"));
    m_field->setPlaceholderText(QStringLiteral("Im Plan suchen (Raum, Achse, Bauteil …)"));
    m_field->setFrame(false);
    m_field->setFont(zarnFont(12.5));
    // Lets eventFilter() see Enter and Esc before the field handles them.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    m_progress = new PlanSearchProgress(this);
    m_progress->hide();
    row->addWidget(m_progress);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("pv.textSearch.status"));
    m_status->setFont(zarnFont(11.5, 600));
    row->addWidget(m_status);
    m_previous = barButton(QStringLiteral("pv.textSearch.previous"),
                           QStringLiteral("Vorheriger Treffer (Umschalt+Enter)"), this);
    m_next = barButton(QStringLiteral("pv.textSearch.next"), QStringLiteral("Nächster Treffer (Enter)"), this);
    m_close = barButton(QStringLiteral("pv.textSearch.close"), QStringLiteral("Suche schließen (Esc)"), this);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_close);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Before the callback, so that emptying the field clears the status at once. Until the
        // next set() the text is built from the previous counts.
        showStatus();
        // Each callback may be left empty; calling an empty std::function would throw.
        if (m_callbacks.onChanged)
            m_callbacks.onChanged(text);
    });
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onPrevious)
            m_callbacks.onPrevious();
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onNext)
            m_callbacks.onNext();
    });
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanTextSearchBar::applyTheme);
    // Ends in showStatus(), so the status label and the field must exist by now.
    applyTheme();
    set(std::nullopt, 0, false, std::nullopt);
    // After the first frame: typing replaces the last query.
    QTimer::singleShot(0, this, [this] {
        // The bar is the timer's context object, so this does not run if the bar is deleted first.
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
    });
}

QString PlanTextSearchBar::statusText(std::optional<int> currentIndex, int matchCount, const QString& query,
                                      bool searching)
{
    // A query of blanks counts as none, whatever the counts say.
    if (query.trimmed().isEmpty())
        return {};
    // Zero matches is final only when the scan has ended; until then the text says that it is
    // searching.
    if (matchCount == 0)
        return searching ? QStringLiteral("Suche …") : QStringLiteral("Kein Treffer");
    // The index counts from 0, the display from 1: index 2 of 7 matches gives "3 / 7", with " …"
    // added while the scan runs. Without a current match it is "– / 7".
    const QString current = currentIndex ? QString::number(*currentIndex + 1) : QStringLiteral("–");
    return current + QStringLiteral(" / ") + QString::number(matchCount) +
           (searching ? QStringLiteral(" …") : QString());
}

QString PlanTextSearchBar::status() const
{
    return m_status->text();
}

void PlanTextSearchBar::set(std::optional<int> currentIndex, int matchCount, bool searching,
                            std::optional<double> progress)
{
    // Kept because typing and theme changes rebuild the status text between two calls of set().
    m_currentIndex = currentIndex;
    m_matchCount = matchCount;
    m_searching = searching;
    // The ring needs both a running scan and a known progress; without a progress it is hidden and
    // keeps its last value.
    m_progress->setVisible(searching && progress.has_value());
    if (progress)
        m_progress->setValue(*progress);
    m_previous->setEnabled(matchCount > 0);
    m_next->setEnabled(matchCount > 0);
    showStatus();
}

void PlanTextSearchBar::showStatus()
{
    const QString text = statusText(m_currentIndex, m_matchCount, m_field->text(), m_searching);
    // Compares with the wording returned by statusText(); if one changes, the other must too, or
    // the colour and the property are lost.
    const bool none = text == QLatin1String("Kein Treffer");
    const ZarnColor color = none ? ZarnColor::fromArgb(noMatchColor) : zarn().textMuted;
    m_status->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    m_status->setProperty("pvNoMatch", none);
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
}

void PlanTextSearchBar::applyTheme()
{
    const ZarnThemeTokens& tokens = zarn();
    const QColor ink = tokens.text.toQColor();
    m_icon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("search"), 18, tokens.textMuted.toQColor(), devicePixelRatioF()));
    m_previous->setIcon(ZarnIcons::icon(QStringLiteral("keyboard_arrow_up"), 20, ink));
    m_next->setIcon(ZarnIcons::icon(QStringLiteral("keyboard_arrow_down"), 20, ink));
    m_close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 18, ink));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; }").arg(css(tokens.text)));
    // The status colour comes from the theme as well, except for the no-match colour.
    showStatus();
    update();
}

bool PlanTextSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (key->key() != Qt::Key_Escape && !enter)
        return QWidget::eventFilter(watched, event);
    // Consumed either way; a held key's repeats do nothing.
    if (key->isAutoRepeat())
        return true;
    // Esc is tested first, so it closes with Shift held too. This is a reference into the bar's
    // own callbacks, so the bar has to outlive the call; the overlay therefore removes it with
    // deleteLater().
    const std::function<void()>& call = key->key() == Qt::Key_Escape           ? m_callbacks.onClose
                                        : key->modifiers() & Qt::ShiftModifier ? m_callbacks.onPrevious
                                                                               : m_callbacks.onNext;
    if (call)
        call();
    return true;
}

void PlanTextSearchBar::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& tokens = zarn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // The shadow goes first and reaches the bottom edge. The body drawn over it ends 2.5 higher,
    // which leaves a strip of shadow below; its half-pixel offsets put the 1 wide border on whole
    // pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, 0), 10, 10);
    p.setPen(QPen(tokens.border.toQColor(), 1));
    p.setBrush(tokens.surfaceRaised.toQColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5), 10, 10);
}

// ---- Layer ----

PlanTextSearchOverlay::PlanTextSearchOverlay(PlanNavigationController& navigation, const PlanViewerModel& model,
                                             QWidget* parent)
    : QWidget(parent), m_navigation(navigation), m_viewer(model)
{
    // The layer paints nothing itself, so the plan must not be covered by a background.
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&model.events, &PlanViewerEvents::changed, this, &PlanTextSearchOverlay::follow);
    connect(&model.events, &PlanViewerEvents::textSearchChanged, this, &PlanTextSearchOverlay::showSearcher);
    follow();
}

void PlanTextSearchOverlay::follow()
{
    // Both are needed: losing the active plan removes the bar even while the search flag is still
    // set.
    const bool open = m_viewer.state.textSearchOpen && m_viewer.document.activePlanPath();
    if (!open) {
        if (m_bar) {
            // Later: the close may come from within one of the bar's own key or click handlers.
            m_bar->hide();
            m_bar->deleteLater();
            // Cleared at once, so that reopening before the deferred deletion builds a new bar
            // instead of using the dying one.
            m_bar = nullptr;
        }
        setVisible(false);
        return;
    }
    if (!m_bar) {
        PlanNavigationController* navigation = &m_navigation;
        PlanTextSearchBar::Callbacks callbacks;
        callbacks.onChanged = [navigation](const QString& text) { navigation->onTextSearchChanged(text); };
        callbacks.onNext = [navigation] {
            // Asked for at each step and not stored, as there may be no searcher at that moment.
            if (PdfTextSearcher* searcher = navigation->textSearcher())
                searcher->goToNextMatch();
        };
        callbacks.onPrevious = [navigation] {
            if (PdfTextSearcher* searcher = navigation->textSearcher())
                searcher->goToPreviousMatch();
        };
        callbacks.onClose = [navigation] { navigation->closeTextSearch(); };
        m_bar = new PlanTextSearchBar(std::move(callbacks), m_viewer.state.textSearchQuery, this);
        m_bar->show();
    }
    // Filled, placed and masked before the layer is shown, so it does not appear with an old mask
    // or empty figures.
    showSearcher();
    place();
    setVisible(true);
}

void PlanTextSearchOverlay::showSearcher()
{
    if (!m_bar)
        return;
    const PdfTextSearcher* searcher = m_navigation.textSearcher();
    if (!searcher) {
        // Without a searcher the figures are reset, so those of an earlier search do not remain.
        m_bar->set(std::nullopt, 0, false, std::nullopt);
        return;
    }
    const int current = searcher->currentIndex();
    std::optional<double> progress;
    // With no pages there is no progress to show; leaving it unset hides the ring.
    if (searcher->pageCount() > 0)
        progress = searcher->progress();
    // A negative index stands for no current match and becomes an empty optional, which the bar
    // shows as a dash.
    m_bar->set(current >= 0 ? std::optional<int>(current) : std::nullopt, int(searcher->matches().size()),
               searcher->isSearching(), progress);
}

void PlanTextSearchOverlay::place()
{
    if (!m_bar)
        return;
    m_bar->move(width() - rightMargin - m_bar->width(), topMargin);
    // The mask cuts the layer down to the bar, so pointer events beside it reach the widgets
    // underneath. It has to be set again whenever the bar moves.
    setMask(QRegion(m_bar->geometry()));
}

void PlanTextSearchOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}
