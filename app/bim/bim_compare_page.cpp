/*
 * Shows what differs between two states of a model, and can move the assignments over to the newer
 * one. A stack holds an error text, a waiting body and the result, and refresh() picks one of them
 * from the shared state whenever that reports a change. The result is not updated in place:
 * buildResult() makes its widgets anew and refresh() swaps them in, keeping the scroll position.
 * Clicks go back to the state as calls for the 3D view or, after a question in a dialog, for the
 * move. The choice of the model to compare with is a separate dialog that uses nothing of the
 * page.
 */
#include "bim/bim_compare_page.h"

#include "core/bim/bim_compare_text.h"
#include "core/bim/ifc_labels.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/ui/zarn_table_delegate.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The values are indices into m_body, so the constructor has to add the three bodies in just this
// order: error, loading, result. A body added in between would shift what refresh() shows.
enum Body { errorBody = 0, loadingBody = 1, resultBody = 2 };

// Shared by the heads and the figures of both tables. Each line there has a layout of its own, so
// only equal fixed widths keep the columns under each other.
constexpr int numberWidth = 110;

// The background is transparent so that a tile's surface or a row's tint shows through behind the
// label.
QString colorCss(const ZarnColor& color)
{
    return QStringLiteral("color: %1; background: transparent;").arg(css(color));
}

// A label with a style sheet of its own, for the few outside LabelLooks. The font is set on the
// widget, where section() takes it up to change it, and again in the sheet, which wins over
// setFont().
QLabel* text(const QString& value, double px, int weight, const ZarnColor& color, QWidget* parent = nullptr)
{
    auto* label = new QLabel(value, parent);
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(colorCss(color) + cssFont(zarnFont(px, weight)));
    return label;
}

// Small, bold, muted capitals with wide letter spacing.
QLabel* section(const QString& title)
{
    QLabel* label = text(title, 11, 800, zarn().textMuted);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    // This replaces the sheet that text() has set, so colour and font must be given again. The
    // spacing stands in the font and in the sheet, to keep both descriptions of the label the
    // same.
    label->setStyleSheet(colorCss(zarn().textMuted) + cssFont(font) + QStringLiteral(" letter-spacing: 1.2px;"));
    return label;
}

// The label looks of one result as one style sheet on its content: a style sheet of its own on
// each of some hundred labels costs a parse and a style each, which held the result back.
class LabelLooks {
public:
    // Gives the label its font at once but its colour only through styleSheet(). Equal looks share
    // one rule, found by its text: in the tiles the first count becomes "l0" and the first caption
    // "l1", and the other three tiles reuse them, so eight labels need two rules. The search runs
    // over the distinct looks, not over the labels, and stays short.
    QLabel* text(const QString& value, double px, int weight, const ZarnColor& color)
    {
        auto* label = new QLabel(value);
        const QFont font = zarnFont(px, weight);
        label->setFont(font);
        const QString rule = colorCss(color) + cssFont(font);
        qsizetype index = m_rules.indexOf(rule);
        if (index < 0) {
            index = m_rules.size();
            m_rules.append(rule);
        }
        // The selector in styleSheet() matches on this property. It is set before the sheet is
        // applied, because Qt does not look at property selectors again when a property changes
        // later.
        label->setProperty("bimcmpLook", QStringLiteral("l%1").arg(index));
        return label;
    }

    // To be called after the last text(): a look added later has an index without a rule in the
    // sheet already handed out, and its label would stay unstyled.
    QString styleSheet() const
    {
        QString sheet;
        for (qsizetype i = 0; i < m_rules.size(); ++i)
            sheet += QStringLiteral("QLabel[bimcmpLook=\"l%1\"] { %2 }\n").arg(i).arg(m_rules[i]);
        return sheet;
    }

private:
    QStringList m_rules;
};

// One line of figures in tabular digits, so the columns line up.
class TabularLabel : public QWidget {
public:
    // The text is painted, not held by a QLabel, so it is also set as the accessible name; a
    // screen reader would otherwise find nothing here. The width is fixed by the caller and the
    // text is not elided by this class. The height leaves two pixels beyond the font's own.
    TabularLabel(const QString& text, const QFont& font, const ZarnColor& ink, bool right, int width)
        : m_text(text), m_font(font), m_ink(ink.toQColor()), m_right(right)
    {
        setFixedWidth(width);
        setMinimumHeight(QFontMetrics(font).height() + 2);
        setAccessibleName(text);
        setToolTip({});
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(m_ink);
        p.setFont(m_font);
        ZarnTableLook::drawTabular(p, QRectF(rect()), m_text, m_font, m_right);
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_ink;
    bool m_right;
};

// A row of the position table: its divider on top and the tint, painted, so no style sheet
// reaches the labels inside it.
class TableRow : public QWidget {
public:
    // An invalid colour as `tint` means a row without tint.
    TableRow(const QColor& divider, const QColor& tint) : m_divider(divider), m_tint(tint) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_tint.isValid())
            p.fillRect(rect(), m_tint);
        // Drawn after the tint, so the divider keeps its full colour on tinted rows. Every row
        // draws its own top line, which also parts the first row from the table head.
        p.fillRect(QRect(0, 0, width(), 1), m_divider);
    }

private:
    QColor m_divider;
    QColor m_tint;
};

// The bordered box of the position table, painted for the same reason.
class TableBox : public QWidget {
public:
    TableBox(const QColor& fill, const QColor& border) : m_fill(fill), m_border(border) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(m_border);
        p.setBrush(m_fill);
        // A pen one pixel wide is centred on its path, so the path is moved in by half a pixel. In
        // a box 100 wide it runs from 0.5 to 99.5 and the line fills the outermost pixels exactly;
        // without this, half of it would be cut off and the rest blurred.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QColor m_fill;
    QColor m_border;
};

} // namespace

// Builds the frame that stays for the life of the page: the bar, the error label, the waiting body
// and the empty scroll area for the result. Only the content of that area is exchanged later.
// `state` must not be null, as its arguments are read here for the subtitle.
BimComparePage::BimComparePage(std::shared_ptr<BimComparePageState> state, BimComparePageScreen screen, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)), m_screen(std::move(screen))
{
    setObjectName(QStringLiteral("bimcmp.page"));
    const ZarnThemeTokens& t = zarn();
    // A subclass of QWidget does not paint a style sheet background without this attribute. The
    // selector names the page, so the rule does not spread to its children, and the dot in the
    // name is escaped because it would otherwise start a class selector.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#bimcmp\\.page { background: %1; }").arg(css(t.background)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("bimcmp.appBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#bimcmp\\.appBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(css(t.surface), css(t.border)));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 8, 6);
    barRow->setSpacing(6);
    auto* close = new QPushButton(QStringLiteral("Schließen"), bar);
    close->setObjectName(QStringLiteral("bimcmp.close"));
    close->setToolTip(QStringLiteral("Schließen"));
    close->setProperty("zarnKind", QStringLiteral("text"));
    close->setIcon(ZarnIcons::icon(QStringLiteral("arrow_back"), 18, t.text.toQColor()));
    close->setCursor(Qt::PointingHandCursor);
    // The callback is looked up at the click and may be empty; the button then does nothing.
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_screen.close)
            m_screen.close();
    });
    barRow->addWidget(close);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new ZarnElidedLabel(QStringLiteral("Modellvergleich"), bar);
    title->setObjectName(QStringLiteral("bimcmp.title"));
    title->setFont(zarnFont(16, 800));
    title->setInk(t.text.toQColor());
    auto* names =
        new ZarnElidedLabel(m_state->args().older.name + QStringLiteral("  →  ") + m_state->args().newer.name, bar);
    names->setObjectName(QStringLiteral("bimcmp.subtitle"));
    names->setFont(zarnFont(11.5, 400));
    names->setInk(t.textMuted.toQColor());
    titles->addWidget(title);
    titles->addWidget(names);
    barRow->addLayout(titles, 1);
    barRow->addWidget(
        new HelpButton(QStringLiteral("modellvergleich"), QStringLiteral("Modellvergleich"), m_screen.openHelp, bar));
    column->addWidget(bar);

    m_body = new QStackedWidget(this);
    m_error = new QLabel(m_body);
    m_error->setObjectName(QStringLiteral("bimcmp.error"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setMargin(24);
    m_error->setStyleSheet(colorCss(t.text));
    m_body->addWidget(m_error);

    auto* loading = new QWidget(m_body);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    auto* spinner = new QLabel(loading);
    // The pixmap is made for the screen's pixel ratio, so the icon stays sharp on a scaled
    // display. It is a still picture; progress shows only in the status text below it.
    spinner->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("hourglass_top"), 28, t.textMuted.toQColor(), devicePixelRatioF()));
    spinner->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    m_status = text(QString(), 13, 400, t.textMuted, loading);
    m_status->setObjectName(QStringLiteral("bimcmp.status"));
    m_status->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(m_status);
    loadingColumn->addStretch(1);
    m_body->addWidget(loading);

    m_result = ZarnPageScaffold::contentRoom(QStringLiteral("bimcmp.result"), m_body);
    m_body->addWidget(m_result);
    column->addWidget(m_body, 1);

    // Connected before start(), so that no change is missed, even one reported from within
    // start(). The refresh() in between puts up the current status before the work begins. As the
    // page is the receiver, Qt drops the connection when the page goes, though others may still
    // hold the state.
    connect(m_state.get(), &BimComparePageState::changed, this, &BimComparePage::refresh);
    refresh();
    m_state->start();
}

// An error comes first and hides a diff that may also be there; without either, the page is still
// waiting. Each change with a diff present rebuilds the whole result, which is also how a change
// of busy() reaches the move button.
void BimComparePage::refresh()
{
    const BimComparePageState& s = *m_state;
    if (s.error()) {
        m_error->setText(*s.error());
        m_body->setCurrentIndex(errorBody);
        return;
    }
    if (!s.diff()) {
        m_status->setText(s.status());
        m_body->setCurrentIndex(loadingBody);
        return;
    }
    // Read before the swap, since new content can move the scroll bar. Setting it again below
    // limits it to the range the bar has by then.
    const int scrolled = m_result->verticalScrollBar()->value();
    QWidget* built = buildResult();
    ZarnPageScaffold::replaceContent(m_result, built);
    m_body->setCurrentIndex(resultBody);
    m_result->verticalScrollBar()->setValue(scrolled);
}

// Requires a diff, which refresh() has checked; it is dereferenced here without a test. The widget
// returned has no parent, so the caller has to place it or delete it. Handlers made here outlive
// this call and therefore hold copies of the GUIDs, not references to locals.
QWidget* BimComparePage::buildResult()
{
    const ZarnThemeTokens& t = zarn();
    const BimComparePageState& s = *m_state;
    const BimModelDiff& diff = *s.diff();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("bimcmp.content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    const QFont numbers = zarnFont(13, 400);
    const QFont boldNumbers = zarnFont(13, 700);
    LabelLooks looks;

    // 1. The four tiles.
    struct Tile {
        QString key;
        QString label;
        qint64 count;
        ZarnColor bar;
        QStringList guids;
    };
    // The GUID list decides whether a tile gets its "Im 3D" button. Removed and unchanged elements
    // pass an empty list and so have none, and the other two lose theirs when their lists are
    // empty.
    const std::vector<Tile> tiles = {
        {QStringLiteral("added"), QStringLiteral("Bauteile neu"), diff.added.size(), t.success, s.addedGuids()},
        {QStringLiteral("removed"), QStringLiteral("Bauteile entfallen"), diff.removed.size(), t.danger, {}},
        {QStringLiteral("changed"), QStringLiteral("Bauteile geändert"), diff.changed.size(), t.warning,
         s.changedGuids()},
        {QStringLiteral("same"), QStringLiteral("unverändert"), diff.unchanged, t.textMuted, {}}};
    auto* tileRow = new QHBoxLayout;
    tileRow->setSpacing(12);
    for (const Tile& tile : tiles) {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("bimcmp.tile.") + tile.key);
        // The thick left edge must come after `border`, which sets all four sides and would
        // overwrite it. The key is part of the object name, so each rule fits its own tile only.
        box->setStyleSheet(QStringLiteral("QFrame#bimcmp\\.tile\\.%1 { background: %2; border: 1px solid %3; "
                                          "border-left: 4px solid %4; border-radius: 8px; }")
                               .arg(tile.key, css(t.surface), css(t.border), css(tile.bar)));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(14, 10, 12, 10);
        inner->setSpacing(2);
        QLabel* count = looks.text(BimCompareText::fmt(0, double(tile.count)), 26, 800, t.text);
        count->setObjectName(QStringLiteral("bimcmp.") + tile.key);
        inner->addWidget(count);
        auto* under = new QHBoxLayout;
        under->addWidget(looks.text(tile.label, 12, 500, t.textMuted), 1);
        if (!tile.guids.isEmpty()) {
            auto* show =
                ZarnForm::button(QStringLiteral("bimcmp.") + tile.key + QStringLiteral(".3d"), QStringLiteral("Im 3D"),
                                 QStringLiteral("text"), QStringLiteral("view_in_ar"), box);
            show->setCursor(Qt::PointingHandCursor);
            connect(show, &QPushButton::clicked, this, [this, guids = tile.guids] { m_state->show3d(guids); });
            under->addWidget(show);
        }
        inner->addLayout(under);
        tileRow->addWidget(box, 1);
    }
    column->addLayout(tileRow);

    // 2. Pairs found by type and position.
    if (diff.byPosition >= 1) {
        QLabel* line = looks.text(s.byPositionText(), 12, 400, t.textMuted);
        line->setObjectName(QStringLiteral("bimcmp.byPosition"));
        line->setWordWrap(true);
        column->addWidget(line);
    }

    // 3. The effect on the LV.
    auto* lvHead = new QHBoxLayout;
    lvHead->addWidget(section(QStringLiteral("AUSWIRKUNG AUF DAS LV")), 1, Qt::AlignBottom);
    if (!s.items().isEmpty()) {
        QPushButton* move = ZarnForm::button(QStringLiteral("bimcmp.move"), s.moveButtonText(),
                                             QStringLiteral("filled"), QStringLiteral("swap_horiz"), content);
        // The state of the button is fixed at this point; a later change of busy() shows only with
        // the next rebuild. The click leads to askMove(), so nothing is moved without a
        // confirmation.
        move->setEnabled(!s.busy());
        move->setCursor(Qt::PointingHandCursor);
        connect(move, &QPushButton::clicked, this, &BimComparePage::askMove);
        lvHead->addWidget(move);
    }
    column->addSpacing(8);
    column->addLayout(lvHead);
    if (s.items().isEmpty()) {
        QLabel* empty = looks.text(s.emptyText(), 13, 400, t.textMuted);
        empty->setObjectName(QStringLiteral("bimcmp.empty"));
        empty->setWordWrap(true);
        column->addWidget(empty);
    } else {
        QLabel* summary = looks.text(s.summaryText(), 13, 700, t.text);
        summary->setObjectName(QStringLiteral("bimcmp.summary"));
        summary->setWordWrap(true);
        column->addWidget(summary);

        auto* table = new TableBox(t.surface.toQColor(), t.border.toQColor());
        table->setObjectName(QStringLiteral("bimcmp.positions"));
        auto* rows = new QVBoxLayout(table);
        rows->setContentsMargins(1, 1, 1, 1);
        rows->setSpacing(0);
        // Head and lines both pass through here to get the same columns. The first is 70 wide and
        // the five figures 110 each, so 620 pixels are fixed besides margins and spacing, and the
        // second column takes what is left. The side margins of 12 must also match between head
        // and lines.
        const auto addCells = [&](QHBoxLayout* row, QWidget* first, QWidget* second,
                                  const std::vector<QWidget*>& rest) {
            first->setFixedWidth(70);
            row->addWidget(first);
            row->addWidget(second, 1);
            for (QWidget* cell : rest)
                row->addWidget(cell);
        };
        auto* head = new QWidget;
        auto* headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(12, 8, 12, 8);
        std::vector<QWidget*> headCells;
        for (const QString& name :
             {QStringLiteral("Bauteile"), QStringLiteral("Alter Stand"), QStringLiteral("Neuer Stand"),
              QStringLiteral("Änderung"), QStringLiteral("Betrag")}) {
            QLabel* cell = looks.text(name, 11.5, 700, t.textMuted);
            cell->setFixedWidth(numberWidth);
            cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            headCells.push_back(cell);
        }
        addCells(headRow, looks.text(QStringLiteral("Pos."), 11.5, 700, t.textMuted),
                 looks.text(QStringLiteral("Kurztext"), 11.5, 700, t.textMuted), headCells);
        rows->addWidget(head);
        for (const BimComparePositionRow& r : s.positionRows()) {
            // QColor() is invalid, which TableRow takes as no tint.
            auto* line = new TableRow(t.border.toQColor(), r.tinted ? t.warning.withAlpha(0.06).toQColor() : QColor());
            line->setObjectName(QStringLiteral("bimcmp.pos.") + r.positionNo);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(12, 6, 12, 6);
            auto* texts = new QWidget;
            auto* textColumn = new QVBoxLayout(texts);
            textColumn->setContentsMargins(0, 0, 0, 0);
            textColumn->setSpacing(2);
            auto* shortText = new ZarnElidedLabel(r.shortText);
            shortText->setFont(zarnFont(13, 400));
            shortText->setInk(t.text.toQColor());
            textColumn->addWidget(shortText);
            if (r.newElements > 0) {
                // A wrapping label, so the link never widens the table beyond the page.
                auto* link = new QLabel(QStringLiteral("<a href=\"3d\" style=\"color: %1; text-decoration: none;\">"
                                                       "+%2 neue Bauteile gleicher Art noch nicht zugeordnet – im 3D "
                                                       "zeigen</a>")
                                            .arg(css(t.accent))
                                            .arg(r.newElements));
                link->setObjectName(QStringLiteral("bimcmp.new.") + r.positionNo);
                link->setWordWrap(true);
                link->setTextFormat(Qt::RichText);
                link->setCursor(Qt::PointingHandCursor);
                link->setFont(zarnFont(12.5, 600));
                link->setStyleSheet(QStringLiteral("background: transparent;"));
                // The number in the link comes from the row, the GUIDs from the map by the row's
                // node. A node the map does not have yields an empty list, not an error. The list
                // is built now and copied into the handler, which ignores the link's target "3d".
                QStringList guids;
                for (const BimCompareElement& e : s.newByNode().value(r.lvNodeId))
                    guids << e.guid;
                connect(link, &QLabel::linkActivated, this, [this, guids] { m_state->show3d(guids); });
                textColumn->addWidget(link);
            }
            // Only the sign of the tone counts: above zero is green in the sense of success, below
            // zero danger, and zero keeps the normal text colour.
            const ZarnColor changeInk = r.tone > 0 ? t.success : r.tone < 0 ? t.danger : t.text;
            std::vector<QWidget*> cells = {new TabularLabel(r.elements, numbers, t.text, true, numberWidth),
                                           new TabularLabel(r.oldQuantity, numbers, t.text, true, numberWidth),
                                           new TabularLabel(r.newQuantity, numbers, t.text, true, numberWidth),
                                           new TabularLabel(r.change, boldNumbers, changeInk, true, numberWidth),
                                           new TabularLabel(r.amount, numbers, t.text, true, numberWidth)};
            // Index 3 is the change, so the order of the cells above matters here. It must also
            // follow the order of the head names, as nothing else ties a figure to its heading.
            cells[3]->setObjectName(QStringLiteral("bimcmp.change.") + r.positionNo);
            addCells(row, looks.text(r.positionNo, 13, 700, t.text), texts, cells);
            rows->addWidget(line);
        }
        column->addWidget(table);
    }

    // 4. The changes by element type.
    column->addSpacing(8);
    column->addWidget(section(QStringLiteral("ÄNDERUNGEN NACH BAUTEILART")));
    if (s.types().empty()) {
        QLabel* same = looks.text(QStringLiteral("Keine Änderungen – die Stände sind gleich."), 13, 400, t.textMuted);
        same->setObjectName(QStringLiteral("bimcmp.types.none"));
        column->addWidget(same);
    } else {
        auto* types = new QWidget;
        types->setObjectName(QStringLiteral("bimcmp.types"));
        auto* typeColumn = new QVBoxLayout(types);
        typeColumn->setContentsMargins(0, 0, 0, 0);
        typeColumn->setSpacing(4);
        // Head and lines of the type table in one helper. Head cells are QLabels and need width
        // and alignment from here. Figures are TabularLabels, which are aligned by their own flag;
        // the cast below gives null for them and skips them.
        const auto typeRow = [&](const QString& label, const QStringList& values, bool head) {
            auto* row = new QHBoxLayout;
            QLabel* name = looks.text(label, head ? 11.5 : 13, head ? 700 : 400, head ? t.textMuted : t.text);
            row->addWidget(name, 1);
            for (const QString& value : values) {
                QWidget* cell = head ? static_cast<QWidget*>(looks.text(value, 11.5, 700, t.textMuted))
                                     : new TabularLabel(value, numbers, t.text, true, numberWidth);
                cell->setFixedWidth(numberWidth);
                if (auto* l = qobject_cast<QLabel*>(cell))
                    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                row->addWidget(cell);
            }
            typeColumn->addLayout(row);
        };
        typeRow(
            QStringLiteral("Bauteilart"),
            {QStringLiteral("neu"), QStringLiteral("entfallen"), QStringLiteral("geändert"), QStringLiteral("Volumen")},
            true);
        auto* divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(t.border)));
        typeColumn->addWidget(divider);
        for (const BimCompareTypeRow& row : s.types())
            typeRow(ifcTypeLabelUpper(row.type),
                    {QString::number(row.added), QString::number(row.removed), QString::number(row.changed),
                     BimCompareText::signedText(row.volume) + QStringLiteral(" m³")},
                    false);
        column->addWidget(types);
    }

    // 5. The changed elements one by one.
    if (!diff.changed.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(section(QStringLiteral("GEÄNDERTE BAUTEILE")));
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("bimcmp.changedList"));
        auto* grid = new QGridLayout(list);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(2);
        grid->setColumnStretch(1, 1);
        int at = 0;
        // One icon and one measure for all rows.
        const QIcon show3dIcon = ZarnIcons::icon(QStringLiteral("view_in_ar"), 18, t.accent.toQColor());
        // Must be the same font as the one given to the labels in the loop. Measured with another,
        // the shortened text could be wider than the 220 pixels it has.
        const QFontMetrics labelMetrics(zarnFont(12.5, 400));
        // The state gives indices into diff.changed and thereby decides which changes are listed
        // and in what order. The grid row is counted apart from them: indices 5 and 2 would land
        // in rows 0 and 1.
        for (const qsizetype i : s.changedRows()) {
            const BimElementChange& c = diff.changed[i];
            QLabel* type = looks.text(ifcTypeLabelUpper(c.after.type), 12.5, 400, t.textMuted);
            type->setFixedWidth(150);
            grid->addWidget(type, at, 0);
            // An element without a name is listed by its GUID, so the line can still be told
            // apart.
            auto* name = new ZarnElidedLabel(c.after.name.isEmpty() ? c.after.guid : c.after.name);
            name->setFont(zarnFont(13, 500));
            name->setInk(t.text.toQColor());
            name->setMinimumWidth(40);
            grid->addWidget(name, at, 1);
            // Cut here: a fixed width on an eliding label does not hold its grid column.
            const QString described = c.describe().join(QStringLiteral(", "));
            QLabel* labels =
                looks.text(labelMetrics.elidedText(described, Qt::ElideRight, 220), 12.5, 400, t.textMuted);
            // The tooltip holds the full list of changes, since the label itself may be cut.
            labels->setToolTip(described);
            labels->setFixedWidth(220);
            grid->addWidget(labels, at, 2);
            grid->addWidget(
                new TabularLabel(BimCompareText::signedText(c.after.quantities.volume - c.before.quantities.volume, 3) +
                                     QStringLiteral(" m³"),
                                 numbers, t.text, true, 120),
                at, 3);
            QToolButton* show = zarnIconButton(show3dIcon, 18, QStringLiteral("Im 3D zeigen"),
                                               QStringLiteral("bimcmp.changed.3d.") + c.after.guid);
            connect(show, &QToolButton::clicked, this, [this, guid = c.after.guid] { m_state->show3d({guid}); });
            grid->addWidget(show, at, 4);
            ++at;
        }
        column->addWidget(list);
    }
    column->addStretch(1);
    // Set last, when every look is known, and once for the whole content, so that it is parsed a
    // single time. Section titles have their own sheets and lack the property the rules ask for,
    // so they are not touched by it.
    content->setStyleSheet(looks.styleSheet());
    return content;
}

// The text of the question is taken from the state when the dialog is made and does not follow
// later changes. Anything but accepting, so also Escape, ends with another result and moves
// nothing.
void BimComparePage::askMove()
{
    const ZarnThemeTokens& t = zarn();
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("bimcmp.move.dialog"), QStringLiteral("swap_horiz"),
                              t.accent.toQColor(), QStringLiteral("Zuordnungen auf neuen Stand übernehmen"), 520);
    frame.addText(m_state->moveQuestion(), QStringLiteral("bimcmp.move.text"));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("bimcmp.move.cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Übernehmen"), QStringLiteral("bimcmp.move.ok"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // The handler holds neither the page nor a share in the state, so an open dialog does not
    // prolong the life of the state. If the state is gone by the time of the answer, the answer is
    // dropped.
    const std::weak_ptr<BimComparePageState> weak = m_state;
    QObject::connect(dialog, &QDialog::finished, dialog, [weak](int result) {
        if (result != QDialog::Accepted)
            return;
        if (const std::shared_ptr<BimComparePageState> state = weak.lock())
            state->move();
    });
    frame.open();
}

// Offers the candidates one below the other and passes the one clicked to `done`. After a cancel
// `done` is not called. With no candidates the dialog shows just the cancel button.
void BimComparePage::showChoice(QWidget* parent, const BimModelRecord& chosen, const QList<BimModelRecord>& candidates,
                                std::function<void(const BimModelRecord&)> done)
{
    const ZarnThemeTokens& t = zarn();
    const ZarnDialogFrame frame = ZarnDialogFrame::make(
        parent, QStringLiteral("bim.compareChoice"), QStringLiteral("compare_arrows"), t.accent.toQColor(),
        QStringLiteral("„") + chosen.name + QStringLiteral("“ vergleichen mit …"), 520);
    frame.content->setSpacing(4);
    QDialog* dialog = frame.dialog;
    // Starts empty and is shared by the option handlers and the final answer, because both run
    // after this function may have returned. Still empty at the end means that nothing was chosen.
    auto picked = std::make_shared<std::optional<BimModelRecord>>();
    for (const BimModelRecord& model : candidates) {
        auto* option = new QPushButton;
        option->setObjectName(QStringLiteral("bim.compare.") + model.name);
        option->setCursor(Qt::PointingHandCursor);
        // The button has no text of its own, only labels laid over it, so its name for a screen
        // reader must be given.
        option->setAccessibleName(model.name);
        option->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 6px; background: "
                                             "transparent; text-align: left; padding: 0; } QPushButton:hover { "
                                             "background: %1; }")
                                  .arg(css(t.accentSoft)));
        auto* lines = new QVBoxLayout(option);
        lines->setContentsMargins(10, 6, 10, 6);
        lines->setSpacing(1);
        QLabel* name = text(model.name, 13.5, 700, t.text);
        // Both labels cover the button; letting the mouse through them keeps click, hover colour
        // and pointer with the button.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        QLabel* line = text(BimComparePageState::candidateLine(model), 11.5, 400, t.textMuted);
        line->setObjectName(QStringLiteral("bim.compareLine.") + model.name);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(name);
        lines->addWidget(line);
        // A push button takes its size from its own text and icon, not from a layout inside it,
        // and would be too low for two lines. The 14 covers the margins of 6 + 6 and the spacing
        // of 1, with one pixel to spare.
        option->setMinimumHeight(name->sizeHint().height() + line->sizeHint().height() + 14);
        // The model is stored before accept(), since that finishes the dialog and the answer is
        // read from `picked`. It is captured as a copy, as the list of candidates belongs to the
        // caller.
        QObject::connect(option, &QPushButton::clicked, dialog, [dialog, picked, model] {
            *picked = model;
            dialog->accept();
        });
        frame.content->addWidget(option);
    }
    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("bim.compareChoice.cancel"),
                                          QStringLiteral("text"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Set up before the dialog opens, so the end of it cannot be missed. `done` is moved in
    // because it has to outlast this call, and it may be empty.
    zarnAnswerWhenFinished<BimModelRecord>(dialog, picked,
                                           [done = std::move(done)](std::optional<BimModelRecord> model) {
                                               if (model && done)
                                                   done(*model);
                                           });
    frame.open();
}
