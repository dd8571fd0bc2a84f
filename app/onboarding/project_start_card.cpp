/*
 * Shows how far a project's first steps have come, either as a full card with a tile per step or
 * as one folded row. The data comes through a ProjectStartSource, by default one that queries the
 * database in a ZarnAsync task, and a finished load sets the status and the folded flag. build()
 * then discards the old form and makes a new one from these two and the inputs. New inputs,
 * folding and the end of a load all lead to build(), so forms are replaced and not updated in
 * place. Taps on a tile or on the next button leave through the onStep callback of the inputs.
 */
#include "onboarding/project_start_card.h"

#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_tap_box.h"
#include "core/ui/zarn_text_lines.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

class DatabaseStartSource : public ProjectStartSource {
public:
    void load(QObject* receiver, const QString& projectId, bool companyDone, bool projectDone, Done done,
              Failed failed) override
    {
        // The task holds copies of its arguments and makes its own repository, so it touches
        // nothing of the card while it runs.
        ZarnAsync::run(
            receiver,
            [projectId, companyDone, projectDone] {
                ProjectStartRepository repository;
                Loaded loaded;
                // Both answers travel in one value, so the card can take over the folded flag and
                // the status in a single step.
                loaded.hidden = repository.isHidden(projectId);
                loaded.status = repository.load(projectId, companyDone, projectDone);
                return loaded;
            },
            std::move(done), std::move(failed));
    }

    void storeHidden(QObject* receiver, const QString& projectId, bool hidden) override
    {
        // Success needs no reaction because the card has already redrawn itself. After a failure
        // the card keeps its new form, and the next load brings back the state that is stored.
        ZarnAsync::run(
            receiver, [projectId, hidden] { ProjectStartRepository().setHidden(projectId, hidden); }, [] {},
            [](std::exception_ptr error) {
                ErrorLog::info(QStringLiteral("Projektstart: Ausblenden nicht gespeichert: ") +
                               ErrorLog::describe(error));
            });
    }
};

QLabel* startIcon(const QString& symbol, int px, const QColor& color)
{
    auto* label = new QLabel;
    label->setPixmap(ZarnIcons::pixmap(symbol, px, color, label->devicePixelRatioF()));
    label->setFixedSize(px, px);
    // Kept as a property because the pixmap does not tell which symbol it shows.
    label->setProperty("symbol", symbol);
    return label;
}

ZarnElidedLabel* startLabel(const QString& text, double px, int weight, const QColor& ink)
{
    auto* label = new ZarnElidedLabel(text);
    label->setFont(zarnFont(px, weight));
    label->setInk(ink);
    return label;
}

// The bar of done steps: 5 px high, radius 3, the success colour on the muted surface.
class StartProgressBar : public QWidget {
public:
    // The clamp keeps the fill inside the track: a share of 1.2 is drawn as a full bar.
    explicit StartProgressBar(double share) : m_share(std::clamp(share, 0.0, 1.0)) { setFixedHeight(5); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& t = zarn();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.surfaceAlt.toQColor());
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        // With nothing done only the track is drawn, not a rounded fill of zero width.
        if (m_share <= 0)
            return;
        p.setBrush(t.success.toQColor());
        // A share of 0.5 on a bar 400 px wide fills the left 200 px.
        p.drawRoundedRect(QRectF(0, 0, width() * m_share, height()), 3, 3);
    }

private:
    double m_share;
};

// One step: the numbered or ticked circle, the label and the detail or hint, tappable as a whole.
class StartStepTile : public QWidget {
public:
    // Everything shown is fixed for the tile's life; a changed status leads to new tiles through
    // build().
    StartStepTile(int number, QString label, QString text, bool done, bool next, std::function<void()> tap)
        : m_number(number), m_label(std::move(label)), m_text(std::move(text)), m_done(done), m_next(next),
          m_tap(std::move(tap))
    {
        setFixedHeight(ProjectStartGrid::tileHeight);
        setCursor(Qt::PointingHandCursor);
        // The Tab key reaches the tile, while a click leaves the focus where it is.
        setFocusPolicy(Qt::TabFocus);
        // The tooltip carries the whole text because the tile has a fixed height and little room
        // for it.
        setToolTip(m_text);
        // The tile paints its content itself, so these properties make its state readable from
        // outside.
        setProperty("done", done);
        setProperty("next", next);
        setProperty("label", m_label);
        setProperty("text", m_text);
    }

    QColor stateColor() const
    {
        // Done is tested before next, so a tile with both flags set gets the success colour here.
        const ZarnThemeTokens& t = zarn();
        return (m_done ? t.success : m_next ? t.accent : t.textMuted).toQColor();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& t = zarn();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen((m_next ? t.accent : t.border).toQColor(), 1));
        p.setBrush((m_next ? t.accentSoft : t.surfaceAlt).toQColor());
        // The pen is centred on the outline; the inset of half a pixel keeps the 1 px border
        // inside the widget and on whole pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

        const QColor state = stateColor();
        const QRectF circle(10, 10, 22, 22);
        if (m_done) {
            p.setPen(Qt::NoPen);
            p.setBrush(state);
            p.drawEllipse(circle);
            QPainterPath tick;
            // The circle spans 10 to 32 both ways with its centre at 21, so the tick runs from
            // (16.5, 21.5) down to (19.8, 24.8) and up to (26.2, 17.4).
            tick.moveTo(circle.left() + 6.5, circle.center().y() + 0.5);
            tick.lineTo(circle.left() + 9.8, circle.center().y() + 3.8);
            tick.lineTo(circle.right() - 5.8, circle.center().y() - 3.6);
            p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            p.setPen(QPen(state, 1.5));
            p.setBrush(Qt::NoBrush);
            // The inset is half the pen width, so the outlined circle ends at the same outer edge
            // as the filled one.
            p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
            p.setFont(zarnFont(11, 700));
            p.drawText(circle, Qt::AlignCenter, QString::number(m_number));
        }

        // The circle ends at 32 and a gap of 10 follows. A tile 200 px wide leaves 200 - 42 - 10 =
        // 148 px for text; below 52 px the width is held at 0 instead of turning negative.
        const int left = 42;
        const int textWidth = std::max(0, width() - left - 10);
        const QFont labelFont = zarnFont(13, 700);
        const QFontMetrics labelMetrics(labelFont);
        p.setFont(labelFont);
        p.setPen((m_done ? t.textMuted : t.text).toQColor());
        const QRect labelRect(left, 10, textWidth, labelMetrics.height());
        p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                   labelMetrics.elidedText(m_label, Qt::ElideRight, textWidth));

        const QFont small = zarnFont(11.5, 400);
        const QFontMetrics smallMetrics(small);
        // pixelSize() is -1 for a font set in points, and then the font metrics give the line
        // height. A pixel size of 12 gives lines of 15 px.
        const double lineHeight = small.pixelSize() > 0 ? small.pixelSize() * 1.25 : smallMetrics.height() * 1.1;
        p.setFont(small);
        p.setPen(t.textMuted.toQColor());
        // The text is split first and painted line by line so that the line height above applies.
        // A text width of 0 gives no lines at all.
        const QStringList lines =
            textWidth > 0 ? ZarnTextLines::lines(m_text, small, textWidth, 2).split(QLatin1Char('\n')) : QStringList();
        // QRect::bottom() is the last row inside the rectangle: a label 16 px high covers rows 10
        // to 25, the text starts at 28, and two rows stay free.
        double top = labelRect.bottom() + 3;
        for (const QString& line : lines) {
            p.drawText(QRectF(left, top, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            top += lineHeight;
        }
        // The focus ring is drawn last so that it lies over the border; its 2 px pen needs an
        // inset of 1 to stay inside.
        if (hasFocus()) {
            p.setPen(QPen(t.accent.toQColor(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Only a left press on the tile arms the tap; a press with another button disarms it.
        m_pressed = event->button() == Qt::LeftButton;
        QWidget::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Press and release must both be the left button, and the release must lie inside the
        // tile, so dragging off the tile cancels the tap.
        const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
        m_pressed = false;
        QWidget::mouseReleaseEvent(event);
        // The callback comes last because it can lead the card to replace its form, this tile
        // included.
        if (tapped && m_tap)
            m_tap();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Return, the keypad's Enter and Space act as a click does. Without a callback these keys
        // go on to the base class like the others.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
            m_tap) {
            m_tap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    int m_number;
    QString m_label;
    QString m_text;
    bool m_done;
    bool m_next;
    // May be empty; clicks and keys then trigger nothing.
    std::function<void()> m_tap;
    bool m_pressed = false;
};

// The flag on its 38 px soft-accent square.
QWidget* flagSquare()
{
    const ZarnThemeTokens& t = zarn();
    auto* square = new ZarnTapBox(t.accentSoft.toQColor(), std::nullopt, 9);
    square->setFixedSize(38, 38);
    auto* row = new QHBoxLayout(square);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(startIcon(QStringLiteral("flag"), 20, t.accent.toQColor()), 0, Qt::AlignCenter);
    return square;
}

} // namespace

std::shared_ptr<ProjectStartSource> ProjectStartSource::database()
{
    return std::make_shared<DatabaseStartSource>();
}

// ---------------------------------------------------------------------------------------------
// ProjectStartGrid

ProjectStartGrid::ProjectStartGrid(QList<QWidget*> tiles, QWidget* parent) : QWidget(parent), m_tiles(std::move(tiles))
{
    // The tiles become children of the grid and are deleted with it. No layout holds them;
    // resizeEvent() places them.
    for (QWidget* tile : m_tiles)
        tile->setParent(this);
    // Fewer columns mean more rows, so the height follows from the width. A surrounding layout
    // asks heightForWidth() only when this flag is set.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Whole columns that fit, held between 1 and 4: a width of two and a half times columnWidth gives
// two. A narrower grid than columnWidth still gets one column, and beyond four columns the tiles
// grow wider instead.
int ProjectStartGrid::columnsFor(int width)
{
    return std::clamp(width / columnWidth, 1, 4);
}

// The gaps are taken off before the rest is shared out. Three columns in 700 px with a spacing of
// 10, say, give (700 - 20) / 3 = 226, and the 2 px left over stay free at the right edge.
int ProjectStartGrid::tileWidthFor(int width)
{
    const int columns = columnsFor(width);
    return std::max(0, (width - spacing * (columns - 1)) / columns);
}

int ProjectStartGrid::heightForWidth(int width) const
{
    // Without this the formula below would give zero rows and a height of minus one spacing.
    if (m_tiles.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    // Rounds up, so a last row that is not full still counts: five tiles in three columns give (5
    // + 2) / 3 = 2 rows.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    return rows * tileHeight + (rows - 1) * spacing;
}

QSize ProjectStartGrid::sizeHint() const
{
    // The preferred width is the smallest one at which columnsFor() reaches four columns.
    const int width = 4 * columnWidth;
    return {width, heightForWidth(width)};
}

QSize ProjectStartGrid::minimumSizeHint() const
{
    // The width may shrink to nothing, while the height is that of a single column, the tallest
    // arrangement.
    return {0, heightForWidth(columnWidth)};
}

void ProjectStartGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int columns = columnsFor(width());
    const int tileWidth = tileWidthFor(width());
    // Fills row by row from the left: with three columns, index 4 lands in column 1 of row 1, both
    // counted from 0.
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        const int column = int(i % columns);
        const int row = int(i / columns);
        m_tiles[i]->setGeometry(column * (tileWidth + spacing), row * (tileHeight + spacing), tileWidth, tileHeight);
    }
}

// ---------------------------------------------------------------------------------------------
// ProjectStartCard

ProjectStartCard::ProjectStartCard(ProjectStartCardInputs inputs, std::shared_ptr<ProjectStartSource> source,
                                   QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)),
      m_source(source ? std::move(source) : ProjectStartSource::database())
{
    setObjectName(QStringLiteral("projectStart"));
    m_column = new QVBoxLayout(this);
    // The gap below the card is its own bottom margin, so it disappears together with the hidden
    // card.
    m_column->setContentsMargins(0, 0, 0, gap);
    m_column->setSpacing(0);
    // Nothing until the first load has finished.
    setVisible(false);
    // Started last because the answer builds a form into m_column, which must exist by then.
    load();
}

void ProjectStartCard::setInputs(ProjectStartCardInputs inputs)
{
    // Compared before the move below overwrites the old inputs. A new label or callback needs only
    // a redraw. refreshKey is not passed to the source, so changing it asks for a fresh load of
    // the same project.
    const bool reload = inputs.projectId != m_inputs.projectId || inputs.companyDone != m_inputs.companyDone ||
                        inputs.projectDone != m_inputs.projectDone || inputs.refreshKey != m_inputs.refreshKey;
    m_inputs = std::move(inputs);
    if (reload)
        load();
    // Until the reload is back the last status stays, under the new label and parent.
    build();
}

QString ProjectStartCard::progressLine(const QString& projectLabel, const ProjectStartStatus& status)
{
    return projectLabel + QStringLiteral(" · ") + QString::number(status.doneCount()) + QStringLiteral(" von ") +
           QString::number(stepCount) + QStringLiteral(" Schritten erledigt");
}

QString ProjectStartCard::collapsedText(const ProjectStartStatus& status)
{
    const std::optional<ProjectStartStep> next = status.next();
    // Without a next step the text ends after the colon, and the empty optional is not read.
    return QStringLiteral("Projektstart: ") + QString::number(status.doneCount()) + QStringLiteral(" von ") +
           QString::number(stepCount) + QStringLiteral(" erledigt · nächster Schritt: ") +
           (next ? title(*next) : QString());
}

QString ProjectStartCard::tileText(ProjectStartStep step, const ProjectStartStatus& status)
{
    if (!status.isDone(step))
        return hint(step);
    // value() gives an empty string for a step without an entry, so a missing detail and an empty
    // one both read "Erledigt".
    const QString detail = status.details.value(step);
    return detail.isEmpty() ? QStringLiteral("Erledigt") : detail;
}

void ProjectStartCard::load()
{
    // Each load takes a new number, and its answer counts only while that number is current. If
    // load 2 starts before load 1 has answered, the answer carrying 1 is dropped and cannot put
    // the old project's status under the new inputs.
    const int generation = ++m_loadGeneration;
    // Turns null when the card is destroyed; both callbacks test it before they touch a member.
    const QPointer<ProjectStartCard> self(this);
    m_source->load(
        this, m_inputs.projectId, m_inputs.companyDone, m_inputs.projectDone,
        [self, generation](const ProjectStartSource::Loaded& loaded) {
            if (!self || self->m_loadGeneration != generation)
                return;
            self->m_folded = loaded.hidden;
            self->m_status = loaded.status;
            self->build();
            // Sent after build(), so a listener finds the card in its new state.
            emit self->settled();
        },
        [self, generation](std::exception_ptr error) {
            // A failure of an outdated load is dropped too, before it reaches the log or clears
            // the newer status.
            if (!self || self->m_loadGeneration != generation)
                return;
            // The card stays away without a word; the log keeps the cause.
            ErrorLog::info(QStringLiteral("Projektstart nicht geladen: ") + ErrorLog::describe(error));
            // Without a status build() hides the card, even if an earlier load had filled it.
            self->m_status.reset();
            self->build();
            emit self->settled();
        });
}

void ProjectStartCard::setFolded(bool folded)
{
    // The card redraws at once and does not wait for the store. The flag is stored under the
    // project's id, so each project keeps its own.
    m_folded = folded;
    build();
    m_source->storeHidden(this, m_inputs.projectId, folded);
}

void ProjectStartCard::choose(ProjectStartStep step)
{
    // The tiles and the next button both end here. The callback is looked up at the time of the
    // click, and an unset one makes the click do nothing.
    if (m_inputs.onStep)
        m_inputs.onStep(step);
}

// Replaces the form to match m_status and m_folded. The order matters: the focus is noted while
// the old form is still in place, then that form goes, the visibility is decided, the new form is
// added, and the focus is given back last.
void ProjectStartCard::build()
{
    QWidget* focused = QApplication::focusWidget();
    const bool hadFocus = m_form && focused && m_form->isAncestorOf(focused);
    if (hadFocus) {
        // Hiding a focused button would hand the focus on and scroll the page to its new holder.
        focused->clearFocus();
    }
    if (m_form) {
        // A handler of the old form may still run: it goes once control is back in the loop.
        m_column->removeWidget(m_form);
        // Hidden and detached right away, so the old form neither shows beside the new one nor
        // counts as a child of the card while it waits for deletion.
        m_form->hide();
        m_form->setParent(nullptr);
        m_form->deleteLater();
        m_form = nullptr;
    }
    // No form before the first load, after a failed one, or once all is complete.
    const bool shows = m_status && !m_status->complete();
    setProperty("form", shows ? (m_folded ? QStringLiteral("collapsed") : QStringLiteral("expanded")) : QString());
    if (!shows) {
        hide();
        return;
    }
    m_form = m_folded ? collapsed(*m_status) : expanded(*m_status);
    m_column->addWidget(m_form);
    // A card without a parent would become a window of its own.
    if (parentWidget())
        show();
    // The keyboard stays on the card: on the button that folds or unfolds it.
    if (hadFocus) {
        // Each form has its own toggle under its own name, so after folding by keyboard the focus
        // lands on the button that unfolds again.
        const QString toggle = m_folded ? QStringLiteral("projectStart.show") : QStringLiteral("projectStart.hide");
        if (QWidget* button = m_form->findChild<QWidget*>(toggle))
            button->setFocus();
    }
}

// Stacks header, progress bar and tile grid. The card is returned without a parent and gets one
// when build() adds it to m_column.
QWidget* ProjectStartCard::expanded(const ProjectStartStatus& status)
{
    const ZarnThemeTokens& t = zarn();
    auto* card = new ZarnTapBox(t.surface.toQColor(), t.border.toQColor(), 10);
    card->setObjectName(QStringLiteral("projectStart.card"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(flagSquare(), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = startLabel(QStringLiteral("PROJEKTSTART"), 11.5, 800, t.text.toQColor());
    title->setObjectName(QStringLiteral("projectStart.title"));
    texts->addWidget(title);
    QLabel* line = startLabel(progressLine(m_inputs.projectLabel, status), 12.5, 400, t.textMuted.toQColor());
    line->setObjectName(QStringLiteral("projectStart.progress"));
    texts->addWidget(line);
    header->addLayout(texts, 1);

    const std::optional<ProjectStartStep> next = status.next();
    if (next) {
        // The label named title hides the function of that name, hence the leading colons.
        const QString text = QStringLiteral("Weiter: ") + ::title(*next);
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("projectStart.next"));
        button->setProperty("zarnKind", QStringLiteral("filled"));
        // Keeps the uncut text readable, since the button's own text may be shortened to 260 px.
        button->setProperty("fullText", text);
        button->setIcon(ZarnIcons::icon(QStringLiteral("arrow_forward"), 18,
                                        ZarnThemeFactory::readableOn(t.surface, t.fillOrAccent()).toQColor()));
        button->setCursor(Qt::PointingHandCursor);
        // One line: a long label is cut, the tooltip keeps it whole.
        button->setText(button->fontMetrics().elidedText(text, Qt::ElideRight, 260));
        button->setToolTip(text);
        // The step is copied into the lambda because next is a local that is gone by the time of a
        // click.
        connect(button, &QPushButton::clicked, this, [this, step = *next] { choose(step); });
        header->addWidget(button, 0, Qt::AlignVCenter);
    }
    auto* hide = new QToolButton;
    hide->setObjectName(QStringLiteral("projectStart.hide"));
    hide->setIcon(ZarnIcons::icon(QStringLiteral("unfold_less"), 20, t.textMuted.toQColor()));
    hide->setIconSize(QSize(20, 20));
    hide->setToolTip(QStringLiteral("Ausblenden"));
    hide->setAutoRaise(true);
    hide->setCursor(Qt::PointingHandCursor);
    // This click reaches build() from inside the button's own signal, which works because the old
    // form is deleted later and not at once.
    connect(hide, &QToolButton::clicked, this, [this] { setFolded(true); });
    header->addWidget(hide, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // The conversion comes before the division; two of five steps, say, would otherwise give 0 and
    // not 0.4.
    auto* bar = new StartProgressBar(double(status.doneCount()) / stepCount);
    bar->setObjectName(QStringLiteral("projectStart.bar"));
    bar->setProperty("share", double(status.doneCount()) / stepCount);
    column->addWidget(bar);

    QList<QWidget*> tiles;
    int number = 1;
    // The numbers start at 1 and follow the order of the list. An empty next equals no step, so no
    // tile is highlighted then.
    for (ProjectStartStep step : allProjectStartSteps())
        tiles.append(stepTile(number++, step, status, next == step));
    auto* grid = new ProjectStartGrid(tiles);
    grid->setObjectName(QStringLiteral("projectStart.grid"));
    column->addWidget(grid);
    return card;
}

// The folded form is a single row that keeps the count and the next step in view, with a button to
// unfold it.
QWidget* ProjectStartCard::collapsed(const ProjectStartStatus& status)
{
    const ZarnThemeTokens& t = zarn();
    auto* card = new ZarnTapBox(t.surface.toQColor(), t.border.toQColor(), 10);
    card->setObjectName(QStringLiteral("projectStart.collapsed"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 8, 8, 8);
    row->setSpacing(10);
    row->addWidget(startIcon(QStringLiteral("flag"), 18, t.accent.toQColor()), 0, Qt::AlignVCenter);
    QLabel* text = startLabel(collapsedText(status), 13, 600, t.text.toQColor());
    text->setObjectName(QStringLiteral("projectStart.collapsedText"));
    // The stretch gives the text the spare width, which keeps the button at the right edge.
    row->addWidget(text, 1, Qt::AlignVCenter);
    auto* show = new QPushButton(QStringLiteral("Anzeigen"));
    show->setObjectName(QStringLiteral("projectStart.show"));
    show->setProperty("zarnKind", QStringLiteral("text"));
    show->setCursor(Qt::PointingHandCursor);
    connect(show, &QPushButton::clicked, this, [this] { setFolded(false); });
    row->addWidget(show, 0, Qt::AlignVCenter);
    return card;
}

QWidget* ProjectStartCard::stepTile(int number, ProjectStartStep step, const ProjectStartStatus& status, bool next)
{
    // The tap is set whether or not the step is done, so finished steps can still be opened.
    auto* tile = new StartStepTile(number, title(step), tileText(step, status), status.isDone(step), next,
                                   [this, step] { choose(step); });
    // The step's name in the object name lets a single tile be found among its siblings.
    tile->setObjectName(QStringLiteral("projectStart.step.") + name(step));
    return tile;
}
