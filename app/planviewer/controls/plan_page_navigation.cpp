/*
 * Lays a page indicator and an optional strip of page previews over a plan with more than one
 * page. Changes in the view or the model lead to PlanPageNavigation::follow(), which reads the
 * page count, the current page and the strip's open flag, hands them to both widgets and then
 * calls place() for geometry and mask. Clicks travel the other way through callbacks into the
 * navigation controller, and the page shown moves on with the next follow(). Page numbers count
 * from 1, while the preview cache is asked with indexes from 0.
 */
#include "planviewer/controls/plan_page_navigation.h"

#include "core/pdf/pdf_engine.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/document/plan_viewer_state.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/interaction/plan_thumbnail_cache.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QToolButton* navigationButton(const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    // A click leaves the keyboard focus with the widget that has it.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// ---- Indicator ----

PlanPageIndicator::PlanPageIndicator(std::function<void()> previous, std::function<void()> next,
                                     std::function<void()> toggleStrip, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pv.pageIndicator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(2);
    m_strip = navigationButton(QStringLiteral("pv.pageIndicator.strip"), this);
    // A checkable button flips itself on a click; set() later brings it back in line with the
    // strip's real state.
    m_strip->setCheckable(true);
    m_up = navigationButton(QStringLiteral("pv.pageIndicator.previous"), this);
    m_up->setToolTip(QStringLiteral("Vorherige Seite (Bild auf)"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("pv.pageIndicator.text"));
    m_text->setFont(zarnFont(12, 600));
    m_text->setContentsMargins(4, 0, 4, 0);
    m_down = navigationButton(QStringLiteral("pv.pageIndicator.next"), this);
    m_down->setToolTip(QStringLiteral("Nächste Seite (Bild ab)"));
    row->addWidget(m_strip);
    row->addWidget(m_up);
    row->addWidget(m_text);
    row->addWidget(m_down);
    // The callbacks are called without a check, so all three must be set: calling an empty
    // std::function throws.
    connect(m_strip, &QToolButton::clicked, this, [toggleStrip] { toggleStrip(); });
    connect(m_up, &QToolButton::clicked, this, [previous] { previous(); });
    connect(m_down, &QToolButton::clicked, this, [next] { next(); });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanPageIndicator::applyTheme);
    applyTheme();
}

QString PlanPageIndicator::text(int pageNumber, int pageCount)
{
    return QStringLiteral("Seite ") + QString::number(pageNumber) + QStringLiteral(" / ") + QString::number(pageCount);
}

void PlanPageIndicator::set(int pageNumber, int pageCount, bool stripOpen)
{
    m_stripOpen = stripOpen;
    m_strip->setChecked(stripOpen);
    m_strip->setToolTip(stripOpen ? QStringLiteral("Seitenleiste schließen")
                                  : QStringLiteral("Seitenleiste mit Vorschaubildern"));
    // On page 1 of 5 only the way down is enabled, on page 5 only the way up.
    m_up->setEnabled(pageNumber > 1);
    m_down->setEnabled(pageNumber < pageCount);
    m_text->setText(text(pageNumber, pageCount));
    // The label's width changes with its digits, for instance from page 9 to page 10, so the box
    // is fitted again.
    adjustSize();
}

void PlanPageIndicator::applyTheme()
{
    const ZarnThemeTokens& tokens = zarn();
    const QColor ink = tokens.text.toQColor();
    // The colour is fixed when an icon is made, so a change of theme needs new icons.
    m_strip->setIcon(ZarnIcons::icon(QStringLiteral("view_sidebar"), 18, ink));
    m_up->setIcon(ZarnIcons::icon(QStringLiteral("keyboard_arrow_up"), 20, ink));
    m_down->setIcon(ZarnIcons::icon(QStringLiteral("keyboard_arrow_down"), 20, ink));
    m_text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(tokens.text)));
    update();
}

void PlanPageIndicator::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& tokens = zarn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Raised: a soft shadow under the box.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // At a height of 34 the shadow runs from 2 to 34 and the box drawn over it, with its border,
    // ends at 32. That leaves a rim of 2 pixels showing below.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, 0), 8, 8);
    p.setPen(QPen(tokens.border.toQColor(), 1));
    p.setBrush(tokens.surfaceRaised.toQColor());
    // The half-pixel insets put the one-pixel border on pixel centres, which keeps its straight
    // edges sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5), 8, 8);
}

// ---- Strip ----

// One page of the strip: its preview in a white box and its number under it.
class PlanPageStripItem : public QWidget {
public:
    static constexpr int boxHeight = PlanThumbnailCache::thumbnailHeight;

    PlanPageStripItem(int pageNumber, std::function<void(int)> select, QWidget* parent)
        : QWidget(parent), m_pageNumber(pageNumber), m_select(std::move(select))
    {
        setObjectName(QStringLiteral("pv.pageStrip.page.") + QString::number(pageNumber));
        setCursor(Qt::PointingHandCursor);
        // Matches paintEvent(): 4 above the box, the box, a gap of 4, 18 for the number and 4 left
        // below.
        setFixedHeight(boxHeight + 8 + 22);
    }
    void setImage(const QImage& image)
    {
        m_image = image;
        update();
    }
    void setCurrent(bool current)
    {
        if (current == m_current)
            return;
        m_current = current;
        update();
    }
    bool isCurrent() const { return m_current; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& tokens = zarn();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(8, 4, width() - 16, boxHeight);
        p.fillRect(box, Qt::white);
        // Without an image the white box stays as a placeholder, and setImage() repaints the item
        // once there is one.
        if (!m_image.isNull()) {
            // The size is in logical pixels: an image 320 pixels wide with a device pixel ratio of
            // 2 covers 160 here. Using its raw size would draw it twice as large and off centre.
            const QSizeF size = m_image.deviceIndependentSize();
            const QPointF at(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2);
            p.drawImage(QRectF(at, size), m_image);
        }
        p.setBrush(Qt::NoBrush);
        if (m_current)
            p.setPen(QPen(tokens.accent.toQColor(), 2));
        else
            p.setPen(QPen(tokens.border.toQColor(), 1));
        // Moved outwards by half a pixel so that the thin border lies around the box and not over
        // the preview.
        p.drawRect(box.adjusted(-0.5, -0.5, 0.5, 0.5));
        p.setPen(m_current ? tokens.accent.toQColor() : tokens.textMuted.toQColor());
        p.setFont(zarnFont(11, m_current ? 700 : 400));
        p.drawText(QRectF(0, box.bottom() + 4, width(), 18), Qt::AlignCenter, QString::number(m_pageNumber));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Letting go outside the item selects nothing, so a press can be called off by dragging
        // away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_select(m_pageNumber);
    }

private:
    int m_pageNumber;
    std::function<void(int)> m_select;
    QImage m_image;
    bool m_current = false;
};

PlanPageStrip::PlanPageStrip(PlanThumbnailCache& thumbnails, std::function<void(int)> pageSelected,
                             std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_thumbnails(thumbnails), m_pageSelected(std::move(pageSelected))
{
    setObjectName(QStringLiteral("pv.pageStrip"));
    setFixedWidth(stripWidth);
    auto* column = new QVBoxLayout(this);
    // The free pixel on the right is where paintEvent() draws the dividing line; without it the
    // children would cover the line.
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 6, 6);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("pv.pageStrip.title"));
    m_title->setFont(zarnFont(11, 700));
    header->addWidget(m_title, 1);
    m_close = navigationButton(QStringLiteral("pv.pageStrip.close"), this);
    m_close->setToolTip(QStringLiteral("Seitenleiste schließen"));
    header->addWidget(m_close);
    column->addLayout(header);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pv.pageStrip.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 4, 0, 8);
    m_list->setSpacing(2);
    // The stretch stays last, behind the items set() inserts, and keeps a short list at the top.
    m_list->addStretch(1);
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    // setWidget() switches on auto-fill for the content, so this attribute is set after it to let
    // the strip's own surface show through.
    content->setAttribute(Qt::WA_NoSystemBackground);
    column->addWidget(m_scroll, 1);
    // Deferred: the close rebuilds the layer, and this button with it.
    connect(m_close, &QToolButton::clicked, this, [close] { QTimer::singleShot(0, [close] { close(); }); });
    // A preview may arrive after the strip has moved on to another plan or page count. The path
    // and the index are compared first, so it cannot land on a wrong item or beyond the list.
    connect(&thumbnails, &PlanThumbnailCache::thumbnailReady, this, [this](const QString& path, int pageIndex) {
        if (path == m_path && pageIndex < m_items.size())
            m_items[pageIndex]->setImage(m_thumbnails.thumbnail(path, pageIndex, devicePixelRatioF()));
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanPageStrip::applyTheme);
    applyTheme();
}

void PlanPageStrip::set(const QString& path, int pageCount, int pageNumber)
{
    // Items are made again only for another plan or another page count; a mere page change keeps
    // them and their images.
    if (path != m_path || pageCount != m_items.size()) {
        // A deleted widget leaves its layout by itself, so only the stretch remains and inserting
        // at n - 1 puts the pages in order before it.
        qDeleteAll(m_items);
        m_items.clear();
        m_path = path;
        m_title->setText(QStringLiteral("SEITEN · ") + QString::number(pageCount));
        for (int n = 1; n <= pageCount; ++n) {
            auto* item = new PlanPageStripItem(n, m_pageSelected, m_scroll->widget());
            item->setImage(m_thumbnails.thumbnail(path, n - 1, devicePixelRatioF()));
            m_list->insertWidget(n - 1, item);
            m_items.append(item);
        }
        // 0 matches no page number, so the comparison below lets the new items be marked even if
        // the page is the same as before, such as page 1 in both plans.
        m_current = 0;
    }
    if (pageNumber == m_current)
        return;
    m_current = pageNumber;
    for (PlanPageStripItem* item : std::as_const(m_items))
        item->setCurrent(m_items.indexOf(item) + 1 == pageNumber);
    // A number outside the list marks no item and must not be used as an index. Otherwise the list
    // scrolls just far enough to show the page with 8 pixels of room above or below.
    if (pageNumber >= 1 && pageNumber <= m_items.size())
        m_scroll->ensureWidgetVisible(m_items[pageNumber - 1], 0, 8);
}

void PlanPageStrip::applyTheme()
{
    const ZarnThemeTokens& tokens = zarn();
    m_title->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; letter-spacing: 1px;").arg(css(tokens.textMuted)));
    m_close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 16, tokens.text.toQColor()));
    update();
}

void PlanPageStrip::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& tokens = zarn();
    QPainter p(this);
    p.fillRect(rect(), tokens.surface.toQColor());
    p.fillRect(QRect(width() - 1, 0, 1, height()), tokens.border.toQColor());
}

// ---- Layer ----

PlanPageNavigation::PlanPageNavigation(PlanNavigationController& navigation, PdfViewerController& view,
                                       const PlanViewerModel& model, QWidget* parent)
    : QWidget(parent), m_view(view), m_state(model.state)
{
    // The layer paints nothing itself, so the plan stays visible around its two children.
    setAttribute(Qt::WA_NoSystemBackground);
    // The callbacks keep this address, and the closing one also keeps that of the model's state,
    // so both objects must outlive the layer.
    PlanNavigationController* const p = &navigation;
    const auto stepBy = [p](int delta) { p->stepPlanPage(delta); };
    m_indicator =
        new PlanPageIndicator([stepBy] { stepBy(-1); }, [stepBy] { stepBy(1); }, [p] { p->togglePageStrip(); }, this);
    m_strip = new PlanPageStrip(
        navigation.thumbnailCache(), [p](int n) { p->goToPlanPage(n); },
        [p, state = &model.state] {
            // The close button's call comes deferred, and the strip may be closed by then.
            // Toggling without this check would open it again.
            if (state->pageStripOpen)
                p->togglePageStrip();
        },
        this);
    connect(&view, &PdfViewerController::changed, this, &PlanPageNavigation::follow);
    connect(&model.events, &PlanViewerEvents::changed, this, [this](PlanChanges changes) {
        if (changes & (PlanChange::view | PlanChange::tabs | PlanChange::loaded))
            follow();
    });
    follow();
}

void PlanPageNavigation::follow()
{
    const PdfViewerController& controller = m_view;
    // A view that is not ready counts as having no pages, so it hides the layer just as a
    // single-page plan does.
    const int count = controller.isReady() ? controller.pageCount() : 0;
    const bool shown = count > 1 && controller.document();
    if (!shown) {
        m_indicator->hide();
        m_strip->hide();
        setVisible(false);
        return;
    }
    // Without a current page, page 1 is assumed. The clamp handles a number beyond the count, so 7
    // of 5 becomes 5; its bounds are in order because count is at least 2 here.
    const int current = std::clamp(controller.currentPageNumber().value_or(1), 1, count);
    const bool stripOpen = m_state.pageStripOpen;
    m_indicator->set(current, count, stripOpen);
    m_indicator->show();
    if (stripOpen) {
        // The strip is filled only while open, so a closed one requests no previews from here and
        // catches up when it opens.
        m_strip->set(controller.document()->path(), count, current);
        m_strip->show();
    } else {
        m_strip->hide();
    }
    // Comes after the children are shown or hidden, because place() reads the strip's state.
    place();
    setVisible(true);
}

void PlanPageNavigation::place()
{
    // isHidden() tells the strip's own state even while the layer is still invisible, as when
    // follow() calls this before setVisible(true). isVisible() would be false then and leave the
    // strip without a place.
    const bool stripShown = !m_strip->isHidden();
    if (stripShown)
        m_strip->setGeometry(0, 0, PlanPageStrip::stripWidth, height());
    const QSize size = m_indicator->sizeHint();
    // Bottom left, moved right while the strip is open. The height is measured up from the lower
    // edge: 600 high with an indicator of 34 gives 566 less the margin.
    m_indicator->setGeometry(stripShown ? besideStrip : margin, height() - margin - size.height(), size.width(),
                             size.height());
    // Only the indicator and the strip take the pointer.
    QRegion taken(m_indicator->geometry());
    if (stripShown)
        taken += m_strip->geometry();
    // The mask also clips what is drawn, so it has to follow each change of the children's
    // geometry; an outdated one would cut off a wider indicator.
    setMask(taken);
}

void PlanPageNavigation::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The strip's height and the indicator's position both depend on the layer's height, and a
    // resize alone does not run follow().
    place();
}
