/*
 * Shows the help articles in a window-modal page with a title bar, a searchable sidebar and a
 * reading pane. m_state holds the article, the query and the history; the widgets are views that
 * are thrown away and built again from it. Typing changes the query and rebuilds the sidebar
 * alone. Choosing an article, going back or following an article link changes the state first,
 * then moves the selection fade and rebuilds the pane alone. A theme switch rebuilds everything
 * through build(). Videos first read the website setting in the background and then join the path
 * of ordinary links.
 */
#include "help/help_center_page.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/help/help_videos.h"
#include "core/platform/file_opener.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/ui/zarn_selection_fade.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/ui/zarn_text_lines.h"
#include "core/util/app_version.h"
#include "help/help_markdown.h"
#include "help/report_problem_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int helpSidebarWidth = 310;
constexpr int helpPaneMaxWidth = 780;
constexpr int helpFadeMs = 200;

// Shared by the log entry and the snack bar in openVideo(), so both say the same.
const QString& helpNoVideoAddress()
{
    static const QString text = QStringLiteral("Für die Schulungsvideos ist keine Adresse eingestellt.");
    return text;
}

QColor helpMix(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// The tonal button of the page: the accent's soft tint, the text in the accent.
QPushButton* helpTonalButton(const QString& name, const QString& text, const QString& icon, QWidget* parent)
{
    QPushButton* button = ZarnForm::button(name, text, QStringLiteral("tonal"), icon, parent);
    button->setCursor(Qt::PointingHandCursor);
    // The colours are written into the sheet as text, so a theme switch reaches the button only
    // when it is built again.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; font-weight: 600; }"
                                         "QPushButton:hover { background: %3; }")
                              .arg(css(zarn().accentSoft), css(zarn().accent), css(zarn().surfaceAlt)));
    return button;
}

// The rule of a label of the page: its colour, no fill, and its size and weight, which an
// application rule for labels would otherwise set.
QString helpLabelStyle(double px, int weight, const ZarnColor& color, const QString& more = {})
{
    // Converts pixels to points at 0.75 and applies the text scale: 12 px gives 9.00pt at scale 1
    // and 13.50pt at scale 1.5. The extra declarations go inside the same rule, after the others.
    return QStringLiteral("QLabel { color: %1; background: transparent; font-size: %2pt; font-weight: %3; %4 }")
        .arg(css(color))
        .arg(px * ZarnThemeContext::instance().textScale() * 0.75, 0, 'f', 2)
        .arg(weight)
        .arg(more);
}

QLabel* helpLabel(const QString& text, const QString& name, double px, int weight, const ZarnColor& color,
                  QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Size and weight are set both here and in the sheet. A later setStyleSheet() replaces the
    // whole sheet, so it has to start from helpLabelStyle() again, as the footer and the support
    // text do, or the label loses its colour and size.
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(helpLabelStyle(px, weight, color));
    return label;
}

// One article in the sidebar: its title, and a hit's snippet under it in two lines at most. The
// article shown now wears the soft accent, fading in and out with the page's selection fade.
class HelpEntry : public QAbstractButton {
public:
    HelpEntry(const HelpArticle& article, const QString& snippet, const QString& name, const ZarnSelectionFade* fade,
              QWidget* parent)
        : QAbstractButton(parent), m_id(article.id), m_title(article.title), m_snippet(snippet), m_fade(fade)
    {
        setObjectName(name);
        setText(article.title);
        // The painted title is limited to three lines, so the tool tip gives the full text.
        setToolTip(article.title);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover); // repaints on entering and leaving
    }

    bool hasHeightForWidth() const override { return true; }
    // Must add up the same parts that paintEvent() draws: padding, title lines, and a gap of 2
    // plus the snippet lines if there is a snippet. Two title lines at a spacing of 17 give 14 +
    // 34 = 48; one snippet line at 15 makes it 65. The title is measured at weight 600 whatever
    // the selection, so choosing an entry does not shift the ones below.
    int heightForWidth(int width) const override
    {
        // Keeps the wrapping width positive for very narrow widgets: a width of 30 would leave 10
        // after padding and is raised to 40. paintEvent() uses the same lower bound, so both wrap
        // to the same width.
        const int inner = std::max(40, width - 2 * padX);
        int height = 2 * padY + lineCount(titleText(inner, 600)) * QFontMetrics(titleFont(600)).lineSpacing();
        if (!m_snippet.isEmpty())
            height += 2 + lineCount(snippetText(inner)) * QFontMetrics(snippetFont()).lineSpacing();
        return height;
    }
    QSize sizeHint() const override { return {helpSidebarWidth - 30, heightForWidth(helpSidebarWidth - 30)}; }
    QSize minimumSizeHint() const override { return {80, heightForWidth(width() > 0 ? width() : 280)}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractButton::resizeEvent(event);
        // The wrapped height depends on the width, so it is fixed anew after each resize.
        // setFixedHeight() can trigger another resize event, but the width is then unchanged, the
        // same height comes out and the recursion ends.
        setFixedHeight(heightForWidth(width()));
    }
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& t = zarn();
        const double shade = m_fade ? m_fade->shade(m_id) : 0.0;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The hover fill is the starting point and the accent tint is laid over it by the shade:
        // at 0 the hover or transparent fill remains, at 1 only the tint shows. An entry without a
        // fade counts as shade 0.
        QColor fill = underMouse() ? t.surfaceAlt.toQColor() : QColor(Qt::transparent);
        fill = helpMix(fill, t.accentSoft.toQColor(), shade);
        if (fill.alpha() > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            p.fillPath(path, fill);
        }
        const int inner = std::max(40, width() - 2 * padX);
        // Colours can blend but the weight has just two values, so it switches halfway: shade 0.49
        // draws at 600, shade 0.5 at 800. The title is wrapped and measured again at that weight,
        // because heavier glyphs take more room and the snippet starts below the result.
        const int weight = shade >= 0.5 ? 800 : 600;
        p.setFont(titleFont(weight));
        p.setPen(helpMix(t.text.toQColor(), t.accent.toQColor(), shade));
        const QString title = titleText(inner, weight);
        const int titleHeight = lineCount(title) * QFontMetrics(titleFont(weight)).lineSpacing();
        p.drawText(QRect(padX, padY, inner, titleHeight), Qt::AlignLeft | Qt::AlignTop, title);
        if (m_snippet.isEmpty())
            return;
        p.setFont(snippetFont());
        p.setPen(t.textMuted.toQColor());
        const QString snippet = snippetText(inner);
        p.drawText(QRect(padX, padY + titleHeight + 2, inner, height() - titleHeight - padY),
                   Qt::AlignLeft | Qt::AlignTop, snippet);
    }

private:
    static constexpr int padX = 10;
    static constexpr int padY = 7;

    static QFont titleFont(int weight) { return zarnFont(13, weight); }
    static QFont snippetFont() { return zarnFont(11.5, 400); }
    // Counts line breaks plus one, so an empty text still counts as one line. That is why the
    // snippet is tested with isEmpty() before its lines are added or drawn.
    static int lineCount(const QString& lines) { return int(lines.count(QLatin1Char('\n'))) + 1; }
    // Returns the title with its line breaks already inserted. Measuring and painting both go
    // through here, so they must pass the same font weight and width to get the same lines.
    QString titleText(int width, int weight) const
    {
        return ZarnTextLines::lines(m_title, titleFont(weight), width, 3);
    }
    QString snippetText(int width) const { return ZarnTextLines::lines(m_snippet, snippetFont(), width, 2); }

    QString m_id;
    QString m_title;
    QString m_snippet;
    // Not owned: the page creates it and passes it to each entry, so it has to outlive them. Null
    // is allowed and paints the entry as not selected.
    const ZarnSelectionFade* m_fade;
};

// The widget at the top of the window's stack, whose size the page takes.
QWidget* helpTopWindow(QWidget* over)
{
    QWidget* top = over ? over->window() : nullptr;
    while (top && top->parentWidget())
        top = top->parentWidget()->window();
    return top;
}

} // namespace

// The order in here matters. The fade must exist before build(), because the sidebar entries take
// its pointer, and the snack bar comes after build(), so that it is stacked above the page
// content.
HelpCenterPage::HelpCenterPage(const QString& articleId, const QString& page, QWidget* parent)
    : QWidget(parent, Qt::Dialog), m_page(page), m_state(HelpLibrary::builtIn(), articleId)
{
    setObjectName(QStringLiteral("help.center"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Hilfe & Support"));
    setMinimumSize(720, 480);
    m_fade = new ZarnSelectionFade(
        helpFadeMs,
        [this] {
            // The fade is created before the sidebar, so neither the list nor its content can be
            // taken for granted when this callback runs.
            if (m_list && m_list->widget())
                for (HelpEntry* entry : m_list->widget()->findChildren<HelpEntry*>())
                    entry->update();
        },
        this);
    // Selected before the first build, so the entry of the opening article finds its shade when it
    // is first painted.
    m_fade->select(m_state.article().id, false);

    // build() adds its root through layout(), so this layout has to be in place before the call.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    build();
    m_snack = new ZarnSnackBar(this);
    m_snack->setObjectName(QStringLiteral("help.snack"));
    // A theme that takes effect while the page is up: the page is built again in its colours.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::switched, this, [this] {
        // build() replaces the search field, so the focus is noted on the old one and given to the
        // new one afterwards. Without this, a theme switch would interrupt typing.
        const bool searching = m_search && m_search->hasFocus();
        build();
        // The new root was created after the snack bar and would otherwise cover it.
        m_snack->raise();
        if (searching)
            m_search->setFocus(Qt::OtherFocusReason);
    });
}

// Builds a complete new widget tree and then swaps it for the previous one; serves both the first
// build and a theme switch. Article, query and history survive because they live in m_state.
// m_search, m_list and m_pane point into the new tree afterwards, so no pointer to them may be
// kept across a call.
void HelpCenterPage::build()
{
    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("help.root"));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTitleBar(column, root);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildSidebar(root));
    m_pane = new QScrollArea(root);
    m_pane->setObjectName(QStringLiteral("help.pane"));
    m_pane->setWidgetResizable(true);
    m_pane->setFrameShape(QFrame::NoFrame);
    m_pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->addWidget(m_pane, 1);
    column->addLayout(body, 1);
    root->setAttribute(Qt::WA_StyledBackground);
    root->setStyleSheet(QStringLiteral("QWidget#help\\.root { background: %1; }").arg(css(zarn().background)));

    // Absent on the first build. The old tree leaves the layout and the page at once, so lookups
    // by object name on the page no longer find its widgets, but it is deleted only later, in case
    // one of them is still handling an event.
    if (m_root) {
        layout()->removeWidget(m_root);
        m_root->hide();
        m_root->setParent(nullptr);
        m_root->deleteLater();
    }
    m_root = root;
    layout()->addWidget(root);
    // The search text stays, without a second build of the list.
    {
        const QSignalBlocker quiet(m_search);
        m_search->setText(m_state.query());
    }
    // The blocked textChanged signal would have updated the clear button, so it is done by hand
    // here.
    if (auto* clear = m_search->findChild<QAction*>(QStringLiteral("help.search.clear")))
        clear->setVisible(!m_state.query().isEmpty());
    // Both need the scroll areas made above, and the sidebar also needs the query, which it reads
    // from m_state and not from the field.
    rebuildSidebar();
    rebuildPane();
}

// The page deletes itself when closed, so the returned pointer must not be used after that. It is
// shown without waiting: the call returns while the page is still open.
HelpCenterPage* HelpCenterPage::open(QWidget* over, const QString& articleId, const QString& page)
{
    auto* center = new HelpCenterPage(articleId, page, over);
    center->setAttribute(Qt::WA_DeleteOnClose);
    // The size is taken over before show(), so the page appears in its final place. The filter
    // then keeps it there; Qt drops an event filter by itself when the filter object is destroyed,
    // so closing needs no removal.
    if (QWidget* top = helpTopWindow(over)) {
        center->m_below = top;
        center->followBelow();
        top->installEventFilter(center);
    } else {
        // Without a window to cover there is nothing to follow, so a fixed starting size is used.
        center->resize(1200, 800);
    }
    center->show();
    center->activateWindow();
    center->m_search->setFocus(Qt::OtherFocusReason);
    return center;
}

void HelpCenterPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar is not part of the layout, so it has to be placed again whenever the page changes
    // size.
    if (m_snack)
        m_snack->place();
}

// As large as the window below and over it, also when that one is resized or moved.
void HelpCenterPage::followBelow()
{
    if (!m_below)
        return;
    resize(m_below->size());
    move(m_below->geometry().topLeft());
}

// Only watches the window below: the base result is returned, so that window still receives its
// resize and move events.
bool HelpCenterPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_below && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        followBelow();
    return QWidget::eventFilter(watched, event);
}

void HelpCenterPage::keyPressEvent(QKeyEvent* event)
{
    // A plain QWidget does not close on Escape the way a QDialog does. Escape with a modifier,
    // like every other key, goes on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpCenterPage::buildTitleBar(QVBoxLayout* column, QWidget* root)
{
    const ZarnThemeTokens& t = zarn();
    auto* bar = new QFrame(root);
    bar->setObjectName(QStringLiteral("help.bar"));
    // The dot in the object name must be escaped, or the selector would read it as the start of a
    // class name. Selecting by name also keeps the border off the labels inside, since QLabel is
    // itself a QFrame. The other named frames on this page follow the same pattern.
    bar->setStyleSheet(QStringLiteral("QFrame#help\\.bar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(css(t.surface), css(t.border)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 8, 16, 8);
    row->setSpacing(8);
    QToolButton* close = zarnIconButton(ZarnIcons::icon(QStringLiteral("arrow_back"), 22, t.text.toQColor()), 22,
                                        QStringLiteral("Zurück"), QStringLiteral("help.close"), bar);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    row->addWidget(close);
    row->addWidget(helpLabel(QStringLiteral("Hilfe & Support"), QStringLiteral("help.heading"), 18, 700, t.text, bar));
    row->addStretch(1);

    QPushButton* videos = ZarnForm::button(QStringLiteral("help.videos"), QStringLiteral("Schulungsvideos"),
                                           QStringLiteral("text"), QStringLiteral("play_circle"), bar);
    // Passes an empty number, whereas the button above an article passes the number of its own
    // video.
    connect(videos, &QPushButton::clicked, this, [this] { openVideo(QString()); });
    QPushButton* news = ZarnForm::button(QStringLiteral("help.news"), QStringLiteral("Neu in ") + AppVersion::label(),
                                         QStringLiteral("text"), QStringLiteral("new_releases"), bar);
    // The id is fixed text and has to match an article of the library; if the state turns it down,
    // the click has no effect.
    connect(news, &QPushButton::clicked, this, [this] { showArticle(QStringLiteral("neu-in-version")); });
    QPushButton* report = helpTonalButton(QStringLiteral("help.report"), QStringLiteral("Problem melden"),
                                          QStringLiteral("support_agent"), bar);
    connect(report, &QPushButton::clicked, this, &HelpCenterPage::reportProblem);
    for (QPushButton* button : {videos, news, report}) {
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
    }
    column->addWidget(bar);
}

// Creates the lasting parts of the sidebar and leaves the list empty. build() calls
// rebuildSidebar() to fill it once the search text has been restored.
QWidget* HelpCenterPage::buildSidebar(QWidget* root)
{
    const ZarnThemeTokens& t = zarn();
    auto* sidebar = new QFrame(root);
    sidebar->setObjectName(QStringLiteral("help.sidebar"));
    sidebar->setFixedWidth(helpSidebarWidth);
    sidebar->setStyleSheet(QStringLiteral("QFrame#help\\.sidebar { background: %1; border: none; border-right: 1px "
                                          "solid %2; }")
                               .arg(css(t.surface), css(t.border)));
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);

    m_search = new QLineEdit(sidebar);
    m_search->setObjectName(QStringLiteral("help.search"));
    m_search->setPlaceholderText(QStringLiteral("Anleitungen durchsuchen …"));
    m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, t.textMuted.toQColor()),
                        QLineEdit::LeadingPosition);
    // Owned by the search field, so the raw pointer captured by the textChanged handler lives as
    // long as the field that sends the signal.
    auto* clear = new QAction(ZarnIcons::icon(QStringLiteral("close"), 16, t.textMuted.toQColor()),
                              QStringLiteral("Suche leeren"), m_search);
    clear->setObjectName(QStringLiteral("help.search.clear"));
    clear->setToolTip(QStringLiteral("Suche leeren"));
    m_search->addAction(clear, QLineEdit::TrailingPosition);
    // Hidden only once added: the field shows the button of an action it is given.
    clear->setVisible(false);
    // The line edit creates a tool button of its own for each added action. This finds the one
    // behind the clear action and names it too. The shared name does not confuse build(), which
    // looks for a QAction and not for a button.
    for (QToolButton* button : m_search->findChildren<QToolButton*>())
        if (button->defaultAction() == clear)
            button->setObjectName(QStringLiteral("help.search.clear"));
    connect(clear, &QAction::triggered, m_search, &QLineEdit::clear);
    // The query is stored before the rebuild, because rebuildSidebar() reads only m_state.
    // Clearing the field arrives here as well, with an empty text. The reading pane is left alone,
    // so searching does not disturb the open article.
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        clear->setVisible(!text.isEmpty());
        m_state.setQuery(text);
        rebuildSidebar();
    });
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(12, 12, 12, 8);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_list = new QScrollArea(sidebar);
    m_list->setObjectName(QStringLiteral("help.list"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The child selectors reach the viewport and the content widget inside it. Both would
    // otherwise paint their own background over the surface colour of the sidebar.
    m_list->setStyleSheet(QStringLiteral("QScrollArea#help\\.list, QScrollArea#help\\.list > QWidget > QWidget "
                                         "{ background: transparent; }"));
    column->addWidget(m_list, 1);

    // Counts the whole library and not the hits, so the footer needs no update while the user is
    // searching.
    auto* footer = helpLabel(QStringLiteral("%1 %2 · %3 Anleitungen")
                                 .arg(AppVersion::product(), AppVersion::label())
                                 .arg(m_state.library().articles.size()),
                             QStringLiteral("help.footer"), 11.5, 400, t.textMuted, sidebar);
    // helpLabel() turns word wrap on; the footer is meant to stay on one line.
    footer->setWordWrap(false);
    footer->setContentsMargins(14, 9, 14, 10);
    footer->setStyleSheet(
        helpLabelStyle(11.5, 400, t.textMuted, QStringLiteral("border-top: 1px solid %1;").arg(css(t.border))));
    column->addWidget(footer);
    return sidebar;
}

// Fills the list in one of three ways: all chapters with their articles, a notice when the search
// finds nothing, or the hits with their snippets. The new content is complete before it replaces
// the old. Entries are new each time, but the selection is kept in m_fade, so the open article
// stays marked.
void HelpCenterPage::rebuildSidebar()
{
    const ZarnThemeTokens& t = zarn();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("help.entries"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 2, 8, 12);
    column->setSpacing(1);
    const auto addEntry = [&](const HelpArticle& article, const QString& snippet, const QString& name) {
        auto* entry = new HelpEntry(article, snippet, name, m_fade, content);
        // The click comes after this method has returned and its local hit list is gone, so the
        // handler keeps its own copy of the id.
        const QString id = article.id;
        connect(entry, &QAbstractButton::clicked, this, [this, id] { showArticle(id); });
        column->addWidget(entry);
    };

    if (m_state.showsChapters()) {
        const HelpLibrary& library = m_state.library();
        for (const QString& chapter : library.chapters()) {
            // Upper case is for display only; ofChapter() below is given the chapter name as the
            // library has it.
            QLabel* header =
                helpLabel(chapter.toUpper(), QStringLiteral("help.chapterHeader"), 11, 700, t.textMuted, content);
            header->setContentsMargins(10, 14, 10, 4);
            column->addWidget(header);
            for (const HelpArticle& article : library.ofChapter(chapter))
                addEntry(article, QString(), QStringLiteral("help.article.") + article.id);
        }
    } else if (const QList<HelpHit> hits = m_state.hits(); hits.isEmpty()) {
        auto* none = helpLabel(QStringLiteral("Keine Anleitung gefunden."), QStringLiteral("help.noHits"), 13.5, 700,
                               t.text, content);
        none->setContentsMargins(10, 16, 10, 2);
        column->addWidget(none);
        auto* hint = helpLabel(QStringLiteral("Andere Begriffe versuchen – oder melden Sie uns, was Sie suchen."),
                               QStringLiteral("help.noHits.hint"), 12, 400, t.textMuted, content);
        hint->setContentsMargins(10, 0, 10, 8);
        column->addWidget(hint);
        QPushButton* report = ZarnForm::button(QStringLiteral("help.report.search"), QStringLiteral("Problem melden"),
                                               QStringLiteral("outlined"), QStringLiteral("support_agent"), content);
        report->setCursor(Qt::PointingHandCursor);
        connect(report, &QPushButton::clicked, this, &HelpCenterPage::reportProblem);
        auto* reportRow = new QHBoxLayout;
        reportRow->setContentsMargins(10, 0, 10, 0);
        reportRow->addWidget(report);
        reportRow->addStretch(1);
        column->addLayout(reportRow);
    } else {
        // hits was declared in the condition above and is still in scope here, so the search runs
        // once for the test, the count and the entries.
        QLabel* count = helpLabel(QString::number(hits.size()) + QStringLiteral(" Treffer"),
                                  QStringLiteral("help.hits"), 11.5, 700, t.textMuted, content);
        count->setContentsMargins(10, 8, 10, 4);
        column->addWidget(count);
        for (const HelpHit& hit : hits)
            addEntry(hit.article, hit.snippet, QStringLiteral("help.hit.") + hit.article.id);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // sidebar.
    column->addStretch(1);
    ZarnPageScaffold::replaceContent(m_list, content);
}

// Builds the reading pane from the current article in m_state, so callers must change the state
// first. The parts for going back, the video and further articles appear only when there is
// something to offer.
void HelpCenterPage::rebuildPane()
{
    const ZarnThemeTokens& t = zarn();
    const HelpArticle& article = m_state.article();
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("help.reading"));
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(holder);
    content->setObjectName(QStringLiteral("help.article"));
    // Caps the line length for reading: in a pane 1000 px wide, at least 220 px stay empty on the
    // right. The outer holder fills the pane and paints the background there.
    content->setMaximumWidth(helpPaneMaxWidth);
    line->addWidget(content, 1);
    line->addStretch(0);
    line->setAlignment(content, Qt::AlignLeft | Qt::AlignTop);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(36, 22, 36, 36);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    // The history is checked at each rebuild, so the button disappears once the last step back has
    // been taken.
    if (!m_state.history().isEmpty()) {
        QToolButton* backButton =
            zarnIconButton(ZarnIcons::icon(QStringLiteral("arrow_back"), 18, t.textMuted.toQColor()), 18,
                           QStringLiteral("Vorherige Anleitung"), QStringLiteral("help.back"), content);
        connect(backButton, &QToolButton::clicked, this, &HelpCenterPage::back);
        top->addWidget(backButton);
    }
    top->addWidget(helpLabel(article.chapter, QStringLiteral("help.chapter"), 12, 700, t.accent, content), 1);
    column->addLayout(top);

    QLabel* title = helpLabel(article.title, QStringLiteral("help.title"), 23, 800, t.text, content);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(title);

    if (!article.video.isEmpty()) {
        // A copy for the click handler, which outlives the local reference to the article.
        const QString number = article.video;
        QPushButton* video = helpTonalButton(QStringLiteral("help.video.") + number,
                                             QStringLiteral("Schulungsvideo ") + number + QStringLiteral(" ansehen"),
                                             QStringLiteral("play_circle"), content);
        connect(video, &QPushButton::clicked, this, [this, number] { openVideo(number); });
        auto* videoRow = new QHBoxLayout;
        videoRow->addWidget(video);
        videoRow->addStretch(1);
        column->addLayout(videoRow);
    }

    // A link to another article leads through followLink() to rebuildPane(), which replaces this
    // very widget. Its callback can therefore still be running while its successor is put in
    // place, so the old content must not be destroyed on the spot.
    auto* body = new HelpMarkdown(
        article.body, [this](const QString& target) { followLink(target); }, content);
    body->setObjectName(QStringLiteral("help.body.") + article.id);
    body->setSelectable(true);
    column->addWidget(body);

    if (const QList<HelpArticle> more = m_state.moreInChapter(); !more.isEmpty()) {
        column->addSpacing(10);
        column->addWidget(helpLabel(QStringLiteral("Weitere Anleitungen: ") + article.chapter,
                                    QStringLiteral("help.more"), 14, 700, t.text, content));
        QList<QWidget*> chips;
        for (const HelpArticle& other : more) {
            auto* chip = new QPushButton(other.title, content);
            chip->setObjectName(QStringLiteral("help.more.") + other.id);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setAutoDefault(false);
            chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                               "border-radius: 13px; padding: 3px 12px; font-size: 12px; }"
                                               "QPushButton:hover { background: %4; }")
                                    .arg(css(t.surface), css(t.text), css(t.border), css(t.accentSoft)));
            const QString id = other.id;
            connect(chip, &QPushButton::clicked, this, [this, id] { showArticle(id); });
            chips.append(chip);
        }
        column->addWidget(new ZarnWrapRow(chips, 8, false, content));
    }

    column->addSpacing(14);
    auto* box = new QFrame(content);
    box->setObjectName(QStringLiteral("help.support"));
    box->setStyleSheet(QStringLiteral("QFrame#help\\.support { background: %1; border: 1px solid %2; "
                                      "border-radius: 10px; }")
                           .arg(css(t.surface), css(t.border)));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(16, 14, 16, 14);
    boxRow->setSpacing(12);
    auto* symbol = new QLabel(box);
    // A pixmap has a fixed number of pixels, so it is drawn for the display's scale: 26 px at a
    // ratio of 2 needs 52 device pixels to stay sharp.
    symbol->setPixmap(ZarnIcons::pixmap(QStringLiteral("support_agent"), 26, t.accent.toQColor(), devicePixelRatioF()));
    symbol->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    boxRow->addWidget(symbol, 0, Qt::AlignTop);
    QLabel* text = helpLabel(QStringLiteral("Hat das nicht geholfen? Schicken Sie uns ein Support-Paket – mit Ihrer "
                                            "Beschreibung und dem Fehlerprotokoll."),
                             QStringLiteral("help.support.text"), 13, 400, t.text, box);
    text->setStyleSheet(helpLabelStyle(13, 400, t.text, QStringLiteral("border: none;")));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxRow->addWidget(text, 1);
    QPushButton* report = ZarnForm::button(QStringLiteral("help.report.bottom"), QStringLiteral("Problem melden"),
                                           QStringLiteral("outlined"), QStringLiteral("support_agent"), box);
    report->setCursor(Qt::PointingHandCursor);
    connect(report, &QPushButton::clicked, this, &HelpCenterPage::reportProblem);
    boxRow->addWidget(report, 0, Qt::AlignVCenter);
    column->addWidget(box);
    column->addStretch(1);

    holder->setStyleSheet(QStringLiteral("QWidget#help\\.reading { background: %1; }").arg(css(t.background)));
    ZarnPageScaffold::replaceContent(m_pane, holder);
    // Comes after the replacement so that it applies to the new content: each article opens at its
    // beginning, wherever the previous one was scrolled to.
    m_pane->verticalScrollBar()->setValue(0);
}

// The common way to an article for sidebar entries, further articles, links in the text and the
// news button. If the state refuses the id, nothing is repainted or rebuilt.
void HelpCenterPage::showArticle(const QString& id, bool remember)
{
    if (!m_state.show(id, remember))
        return;
    // Moving the fade repaints the existing entries through its callback. The sidebar is not
    // rebuilt, so the list stays where the user scrolled it.
    m_fade->select(m_state.article().id);
    rebuildPane();
}

// Takes the article from the history of the state, then updates fade and pane as showArticle()
// does. With no step to go back it leaves the page as it is.
void HelpCenterPage::back()
{
    if (!m_state.back())
        return;
    m_fade->select(m_state.article().id);
    rebuildPane();
}

void HelpCenterPage::followLink(const QString& target)
{
    switch (HelpCenterState::linkKind(target)) {
    case HelpCenterState::Link::article:
        // Drops the five characters of the link prefix, so that only the article id remains. This
        // length has to agree with the prefix that linkKind() recognises; change them together.
        showArticle(target.mid(5));
        return;
    case HelpCenterState::Link::external: {
        QString error;
        // A link that cannot be opened is only logged; the page shows no message for it.
        if (!FileOpener::tryOpenLink(target, &error))
            ErrorLog::error(QStringLiteral("Verweis nicht geöffnet (") + target + QStringLiteral("): ") + error);
        return;
    }
    // The switch has no default label, so a compiler that checks enum switches can point out a
    // link kind added later.
    case HelpCenterState::Link::ignored:
        return;
    }
}

// The reading step captures nothing and so touches no member of the page outside the UI thread.
// The two handlers do use the page, so they depend on run() not calling them after the page,
// passed as its first argument, is gone. The number is copied, since the caller's string may no
// longer exist by then.
void HelpCenterPage::openVideo(const QString& number)
{
    // The website is a stored setting: read off the UI thread, followed once it is there.
    ZarnAsync::run(
        this, [] { return WorkspaceRepository(ZarnDatabase::instance()).read(HelpVideos::websiteSetting); },
        [this, number](const QString& website) {
            const QString address = HelpVideos::urlFor(HelpVideos::trainingVideosAddress(website), number);
            // No address means that nothing is configured, not that something failed, so it is
            // logged as information and the user is told why no video opens.
            if (address.isEmpty()) {
                ErrorLog::info(helpNoVideoAddress());
                m_snack->showText(helpNoVideoAddress(), 5000);
                return;
            }
            // Goes the same way as links in articles, so the address is classified there too; one
            // that linkKind() ignores is not opened.
            followLink(address);
        },
        [this](std::exception_ptr error) {
            // Reached when reading the setting fails, unlike the empty address above. The log
            // receives the technical description, the snack bar the wording meant for the user.
            ErrorLog::info(QStringLiteral("Schulungsvideos nicht geöffnet: ") + ErrorLog::describe(error));
            m_snack->showError(QStringLiteral("Die Schulungsvideos können nicht geöffnet werden: ") +
                                   ZarnFailure::message(error),
                               5000);
        });
}

void HelpCenterPage::reportProblem()
{
    // m_page is the value handed in when the help was opened. It does not change with the article
    // on show, so each report button on this page passes the same one.
    showReportProblemDialog(this, m_page);
}
