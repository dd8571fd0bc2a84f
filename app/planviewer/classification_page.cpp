/*
 * Shows a filterable table of trades beside a card with the details of the chosen one. What is
 * displayed derives from one state, m_view: a control or an outside caller changes one of its
 * fields through a setter, and rebuild() carries the state back into the controls, the table, the
 * count line and the detail. The table does not decide the choice; it emits tradePicked, and the
 * page answers through showRows with the selected id. An event filter on three containers adapts
 * the layout to their widths, and restyle() renews colours and symbols when the theme changes. The
 * constructor creates the widgets first, because restyle() and rebuild() dereference them.
 */
#include "planviewer/classification_page.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Row keys are this prefix followed by the trade's id, so "classification.trade.x7" addresses the
// trade "x7". hitRect and press cut the prefix off again by its length.
const QString tradeKeyPrefix = QStringLiteral("classification.trade.");

// The page's look, by the role each widget carries in the property "cp".
QString classificationStyleSheet()
{
    const ZarnThemeTokens& t = zarn();
    // Font sizes follow the theme's text scale and are rounded to whole pixels: 12.5 gives "13px"
    // at scale 1.0 and "15px" at 1.2. Paddings, borders and radii below are written as fixed
    // pixels and do not scale.
    const double s = ZarnThemeContext::instance().textScale();
    auto px = [s](double size) { return QString::number(qRound(size * s)) + QStringLiteral("px"); };
    QString sheet;
    sheet += QStringLiteral("ClassificationPage { background: %1; }\n").arg(css(t.background));
    sheet += QStringLiteral("QLabel[cp] { background: transparent; }\n");
    sheet += QStringLiteral("QFrame[cp=\"header\"] { background: %1; border: none; border-bottom: 1px solid %2; }\n")
                 .arg(css(t.surface), css(t.border));
    sheet += QStringLiteral("QFrame[cp=\"card\"] { background: %1; border: 1px solid %2; border-radius: 12px; }\n")
                 .arg(css(t.surface), css(t.border));
    sheet += QStringLiteral("QFrame[cp=\"note\"] { background: %1; border: 1px solid %2; border-radius: 8px; }\n")
                 .arg(css(t.surfaceAlt), css(t.border));
    sheet += QStringLiteral("QFrame[cp=\"divider\"] { background: %1; border: none; }\n").arg(css(t.border));
    sheet += QStringLiteral("QLabel[cp=\"tile\"] { background: %1; border-radius: 8px; }\n").arg(css(t.accentSoft));
    sheet += QStringLiteral("QLabel[cp=\"title\"] { color: %1; font-size: %2; font-weight: 700; }\n")
                 .arg(css(t.text), px(17));
    sheet += QStringLiteral("QLabel[cp=\"muted\"] { color: %1; font-size: %2; }\n").arg(css(t.textMuted), px(12));
    sheet += QStringLiteral("QLabel[cp=\"caption\"] { color: %1; font-size: %2; font-weight: 600; }\n")
                 .arg(css(t.textMuted), px(12));
    sheet += QStringLiteral("QLabel[cp=\"text\"] { color: %1; font-size: %2; }\n").arg(css(t.text), px(12.5));
    sheet += QStringLiteral("QLabel[cp=\"strong\"] { color: %1; font-size: %2; font-weight: 700; }\n")
                 .arg(css(t.text), px(12.5));
    sheet += QStringLiteral("QLabel[cp=\"count\"] { color: %1; font-size: %2; font-weight: 600; }\n")
                 .arg(css(t.textMuted), px(12));
    sheet += QStringLiteral("QLabel[cp=\"code\"] { color: %1; font-size: %2; font-weight: 700; }\n")
                 .arg(css(t.accent), px(12));
    sheet += QStringLiteral("QLabel[cp=\"name\"] { color: %1; font-size: %2; font-weight: 800; }\n")
                 .arg(css(t.text), px(20));
    sheet += QStringLiteral("QLabel[cp=\"section\"] { color: %1; font-size: %2; font-weight: 800;"
                            " letter-spacing: 0.6px; }\n")
                 .arg(css(t.textMuted), px(10.5));
    sheet += QStringLiteral("QLabel[cp=\"status\"] { color: %1; font-size: %2; font-weight: 600; }\n")
                 .arg(css(t.accent), px(11.5));
    // The five values are passed in a single arg call, so a placeholder may repeat: %1, the text
    // colour, serves the closed box, its list and the selected entry.
    sheet += QStringLiteral("QComboBox[cp] { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                            " padding: 4px 10px; min-height: 22px; font-size: %4; }\n"
                            "QComboBox[cp]::drop-down { border: none; width: 18px; }\n"
                            "QComboBox[cp] QAbstractItemView { color: %1; background: %2;"
                            " selection-background-color: %5; selection-color: %1; }\n")
                 .arg(css(t.text), css(t.surface), css(t.border), px(12.5), css(t.accentSoft));
    sheet += QStringLiteral("QLineEdit[cp] { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                            " padding: 6px 8px; font-size: %4; }\n"
                            "QLineEdit[cp]:focus { border: 1px solid %5; }\n")
                 .arg(css(t.text), css(t.surfaceAlt), css(t.border), px(12.5), css(t.accent));
    // The scroll area and its content stay transparent so that the surface and the rounded corners
    // of the surrounding card remain visible behind the detail.
    sheet += QStringLiteral("QScrollArea[cp] { background: transparent; border: none; }\n"
                            "QWidget[cp=\"detailContent\"] { background: transparent; }\n");
    return sheet;
}

// Sets the property the style sheet selects on and returns the same pointer with its own type, so
// creation and role fit in one expression. Set the role before the widget is first styled: Qt does
// not re-evaluate property selectors by itself when a property changes later.
template <class W> W* withRole(W* widget, const char* role)
{
    widget->setProperty("cp", QString::fromLatin1(role));
    return widget;
}

// The label has no parent yet. The caller must put it into a layout, which hands it to the widget
// that owns the layout.
QLabel* label(const QString& text, const char* role)
{
    return withRole(new QLabel(text), role);
}

// The colour is baked into the pixmap, which is drawn for the label's pixel ratio. A theme change
// therefore does not reach an existing icon label; it has to be created again, as restyle() does
// for the detail.
QLabel* iconLabel(const QString& name, int px, const QColor& color)
{
    auto* icon = withRole(new QLabel, "icon");
    icon->setPixmap(ZarnIcons::pixmap(name, px, color, icon->devicePixelRatioF()));
    icon->setFixedSize(px, px);
    return icon;
}

QFrame* divider()
{
    auto* line = withRole(new QFrame, "divider");
    line->setFixedHeight(1);
    return line;
}

// A small upper-case section title.
QLabel* section(const QString& title)
{
    auto* head = label(title.toUpper(), "section");
    head->setContentsMargins(0, 10, 0, 2);
    return head;
}

// A label and a value on one line.
QWidget* info(const QString& caption, const QString& value)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->addWidget(label(caption, "muted"));
    row->addStretch(1);
    row->addWidget(label(value, "strong"));
    return line;
}

// A line with a symbol, a text and a value on the right.
QWidget* markedLine(const QString& icon, const QString& text, const QString& value, const char* valueRole)
{
    const ZarnThemeTokens& t = zarn();
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(8);
    row->addWidget(iconLabel(icon, 16, t.textMuted.toQColor()));
    auto* name = label(text, "text");
    // The text wraps and takes the spare width, so a long name grows downwards and the value keeps
    // its place at the right edge.
    name->setWordWrap(true);
    row->addWidget(name, 1);
    row->addWidget(label(value, valueRole));
    return line;
}

// A classification system with its link mark and status.
QWidget* classificationLine(const ClassificationLine& line)
{
    return markedLine(QStringLiteral("link"), line.label, line.value, "status");
}

// The values are given by position and must keep the order of the row's fields. Only the code
// depends on the chosen system; the standard is worked out once by the caller and is the same text
// for each row.
ClassificationTradeRow rowOf(const ConstructionTrade& trade, const ClassificationView& view, const QString& standard)
{
    return {trade.id,   ClassificationView::displayCode(trade, view.system), trade.group, trade.name,
            trade.unit, ZarnMeasurementTypeX::label(trade.measurementType),  standard};
}

} // namespace

// ---- the list ------------------------------------------------------------------------

ClassificationTradeModel::ClassificationTradeModel(QObject* parent)
    : ZarnListModel(
          {
              Column::ofStrong(QStringLiteral("ZARNOVA"), {.width = 110},
                               [](const ClassificationTradeRow& r) { return r.code; }),
              Column::ofText(QStringLiteral("Hauptgruppe"), {.flex = 2},
                             [](const ClassificationTradeRow& r) { return r.group; }),
              Column::ofStrong(QStringLiteral("Gewerk"), {.flex = 3},
                               [](const ClassificationTradeRow& r) { return r.name; }),
              Column::ofText(QStringLiteral("Einheit"), {.width = 76},
                             [](const ClassificationTradeRow& r) { return r.unit; }),
              Column::ofText(QStringLiteral("Messart"), {.width = 92},
                             [](const ClassificationTradeRow& r) { return r.measurement; }),
              Column::ofText(QStringLiteral("Projektstandard"), {.flex = 4},
                             [](const ClassificationTradeRow& r) { return r.standard; }),
          },
          parent)
{
}

ClassificationTradeTable::ClassificationTradeTable(QWidget* parent)
    : ZarnTableView(nullptr, parent), m_model(new ClassificationTradeModel(this))
{
    setObjectName(QStringLiteral("classification.trades"));
    // The base class starts without a model because m_model is initialised only after it. From
    // here on selectionModel() exists, which showRows needs.
    setModel(m_model);
    // The page decides which row is highlighted; a click or the keyboard only picks a trade.
    setSelectionMode(QAbstractItemView::NoSelection);
    // As a child of the viewport the text lies over the row area and below the column headings. It
    // is in no layout, so placeEmptyText() has to position it by hand.
    m_empty = new QLabel(QStringLiteral("Keine Gewerke für diesen Filter."), viewport());
    m_empty->setObjectName(QStringLiteral("classification.empty"));
    m_empty->setProperty("cp", QStringLiteral("muted"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    // A click on the row that is already current changes no current index, so currentChanged alone
    // would miss it. Picking the same trade twice does no harm, as the page then keeps the detail
    // it has.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit tradePicked(m_model->at(index.row()).id);
    });
}

void ClassificationTradeTable::showRows(std::vector<ClassificationTradeRow> rows,
                                        const std::optional<QString>& selectedId)
{
    // Replacing the rows and moving the current index below can call currentChanged. While this
    // flag is set those calls emit nothing; without it the page's own update would come back as a
    // pick and start another rebuild.
    m_syncing = true;
    m_model->setRows(std::move(rows));
    // The selected trade may be filtered out of the rows. indexOf then gives a negative row and
    // nothing is highlighted, though the page keeps its selected id.
    const int row = selectedId ? m_model->indexOf(*selectedId) : -1;
    if (row >= 0) {
        const QModelIndex index = m_model->index(row, 0);
        // The highlight goes straight through the selection model, as NoSelection only stops the
        // view from selecting in response to user input. Making the row current as well lets the
        // arrow keys continue from it.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selectionModel()->clearSelection();
        // Clearing the selection leaves the current index in place, so it is reset separately.
        // Otherwise the keyboard would go on from a row that is no longer the chosen one.
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    m_syncing = false;
    m_empty->setVisible(m_model->rowCount() == 0);
    placeEmptyText();
    viewport()->update();
}

// The rectangle is in viewport coordinates and spans the full visible width. A row scrolled out of
// view still gets one, lying above or below the visible area. A key with another prefix or an id
// that is not in the rows gives no rectangle.
std::optional<QRect> ClassificationTradeTable::hitRect(const QString& key) const
{
    if (!key.startsWith(tradeKeyPrefix))
        return std::nullopt;
    const int row = m_model->indexOf(key.mid(tradeKeyPrefix.size()));
    if (row < 0)
        return std::nullopt;
    return QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
}

// Does by key what a click does by mouse. The hitRect check also guarantees that indexOf finds the
// row below; for an unknown key nothing scrolls, nothing is emitted and the result is false.
bool ClassificationTradeTable::press(const QString& key)
{
    if (!hitRect(key))
        return false;
    const QString id = key.mid(tradeKeyPrefix.size());
    // Scrolls before the signal goes out, because the page replaces the rows while handling
    // tradePicked and this index would then be out of date.
    scrollTo(m_model->index(m_model->indexOf(id), 0), QAbstractItemView::EnsureVisible);
    emit tradePicked(id);
    return true;
}

void ClassificationTradeTable::resizeEvent(QResizeEvent* event)
{
    // The view's resize follows the viewport's, so the row width is the viewport's.
    setColumnShown(ClassificationTradeModel::standardColumn, viewport()->width() >= standardMinWidth);
    ZarnTableView::resizeEvent(event);
    placeEmptyText();
}

void ClassificationTradeTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The emit below leads through the page back into showRows while this call is still running;
    // m_syncing ends the circle there. Comparing the rows means that a move between columns of one
    // row picks nothing.
    ZarnTableView::currentChanged(current, previous);
    // Moving with the keyboard picks the trade as a click does; the page's own updates do not.
    if (!m_syncing && current.isValid() && current.row() != previous.row())
        emit tradePicked(m_model->at(current.row()).id);
}

void ClassificationTradeTable::placeEmptyText()
{
    // Leaves 16 px at the sides and 24 px above, and ends at 80 px from the top. A viewport of 400
    // × 300 gives a box at (16, 24) of 368 × 56; one only 50 px high gives a height of 26.
    m_empty->setGeometry(viewport()->rect().adjusted(16, 24, -16, 0).intersected(QRect(0, 0, viewport()->width(), 80)));
}

// ---- the page ------------------------------------------------------------------------

ClassificationPage::ClassificationPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("classification.page"));
    // A QWidget subclass does not paint a background from a style sheet by itself; this attribute
    // makes the page's background rule take effect.
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("classification.body"));
    // A plain QBoxLayout, because fitBody() turns its direction. The catalogue takes the spare
    // space, while the detail card gets a fixed width or height there.
    m_bodyLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_body);
    m_bodyLayout->setContentsMargins(20, 16, 20, 20);
    m_bodyLayout->setSpacing(16);
    m_bodyLayout->addWidget(buildCatalogCard(), 1);
    m_detail = withRole(new QFrame, "card");
    m_detail->setObjectName(QStringLiteral("classification.detail"));
    auto* detailColumn = new QVBoxLayout(m_detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->addWidget(m_detail);
    column->addWidget(m_body, 1);
    m_body->installEventFilter(this);

    // Needs the header icon, the search field, the footer icon and the detail card with its
    // layout, so it must follow their creation. It also builds the detail for the first time,
    // before rebuild() fills the table.
    restyle();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &ClassificationPage::restyle);
    rebuild();
    // The fit functions otherwise run only on resize events. Calling them here gives the page a
    // defined arrangement before the first one arrives.
    fitHeader();
    fitBody();
    fitFilters();
}

QWidget* ClassificationPage::buildHeader()
{
    m_header = withRole(new QFrame, "header");
    m_header->setObjectName(QStringLiteral("classification.header"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    m_headerIcon = withRole(new QLabel, "tile");
    m_headerIcon->setFixedSize(38, 38);
    m_headerIcon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_headerIcon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The texts give way to the choices: the header's width decides what it shows, not its content.
    m_title = withRole(new ZarnElidedLabel(QStringLiteral("Gewerke & Klassifikation")), "title");
    m_subtitle =
        withRole(new ZarnElidedLabel(QStringLiteral("ZARNOVA Construction Core · neutraler DACH-Datenstamm")), "muted");
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    m_systemLabel = label(QStringLiteral("Gliederung"), "caption");
    m_system = withRole(new QComboBox, "choice");
    m_system->setObjectName(QStringLiteral("classification.system"));
    for (const ClassificationSystem s : ClassificationView::structures())
        m_system->addItem(ClassificationSystemX::label(s), static_cast<int>(s));
    // The activated signal comes only from a choice by the user, not from setCurrentIndex. That is
    // why rebuild() can set the boxes without starting itself again.
    connect(m_system, &QComboBox::activated, this,
            [this](int index) { setSystem(static_cast<ClassificationSystem>(m_system->itemData(index).toInt())); });
    m_countryLabel = label(QStringLiteral("Projektstandard"), "caption");
    m_country = withRole(new QComboBox, "choice");
    m_country->setObjectName(QStringLiteral("classification.country"));
    // This list fixes the order of the choices. The enum value travels as item data, so neither
    // the order nor the wording affects which country is set.
    for (const ProjectCountry c :
         {ProjectCountry::austria, ProjectCountry::germany, ProjectCountry::switzerland, ProjectCountry::liechtenstein})
        m_country->addItem(ClassificationView::countryChoice(c), static_cast<int>(c));
    connect(m_country, &QComboBox::activated, this,
            [this](int index) { setCountry(static_cast<ProjectCountry>(m_country->itemData(index).toInt())); });
    for (QWidget* w : {static_cast<QWidget*>(m_systemLabel), static_cast<QWidget*>(m_system),
                       static_cast<QWidget*>(m_countryLabel), static_cast<QWidget*>(m_country)})
        row->addWidget(w, 0, Qt::AlignVCenter);
    // An explicit minimum overrides the one the layout would demand. The header can thus become
    // narrower than its content, and its width can fall below the limit at which fitHeader() hides
    // parts of it.
    m_header->setMinimumWidth(1);
    m_header->installEventFilter(this);
    return m_header;
}

QWidget* ClassificationPage::buildCatalogCard()
{
    m_catalog = withRole(new QFrame, "card");
    m_catalog->setObjectName(QStringLiteral("classification.catalog"));
    auto* column = new QVBoxLayout(m_catalog);
    column->setContentsMargins(0, 14, 0, 0);
    column->setSpacing(12);

    auto* filters = new QWidget;
    m_filterLayout = new QBoxLayout(QBoxLayout::LeftToRight, filters);
    m_filterLayout->setContentsMargins(16, 0, 16, 0);
    m_filterLayout->setSpacing(10);
    m_search = withRole(new QLineEdit, "field");
    m_search->setObjectName(QStringLiteral("classification.search"));
    m_search->setPlaceholderText(QStringLiteral("Gewerk, Gruppe oder ZARNOVA-Code suchen …"));
    m_search->setClearButtonEnabled(true);
    // Filters on each change of the text, including the clear button. rebuild() blocks this signal
    // when it writes to the field itself.
    connect(m_search, &QLineEdit::textChanged, this, &ClassificationPage::setQuery);
    m_filterLayout->addWidget(m_search, 1);
    m_group = withRole(new QComboBox, "choice");
    m_group->setObjectName(QStringLiteral("classification.group"));
    // The first entry carries the filter's own value for no restriction, so setGroup needs no
    // special case and findData finds the entry again. The other entries use the group name as
    // both text and data.
    m_group->addItem(QStringLiteral("Alle Hauptgruppen"), ClassificationView::allGroups);
    for (const QString& group : ClassificationView::groups())
        m_group->addItem(group, group);
    m_group->setMinimumWidth(200);
    connect(m_group, &QComboBox::activated, this, [this](int index) { setGroup(m_group->itemData(index).toString()); });
    m_filterLayout->addWidget(m_group);
    column->addWidget(filters);

    m_table = new ClassificationTradeTable;
    m_table->setMinimumHeight(120);
    connect(m_table, &ClassificationTradeTable::tradePicked, this, &ClassificationPage::selectTrade);
    column->addWidget(m_table, 1);

    column->addWidget(divider());
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 0, 16, 12);
    footer->setSpacing(6);
    m_count = label(QString(), "count");
    m_count->setObjectName(QStringLiteral("classification.count"));
    footer->addWidget(m_count);
    footer->addStretch(1);
    // The label stays empty until restyle() draws its symbol in the theme's success colour.
    m_verifiedIcon = withRole(new QLabel, "icon");
    m_verifiedIcon->setFixedSize(16, 16);
    footer->addWidget(m_verifiedIcon);
    m_verified = label(QStringLiteral("Neutraler ZARNOVA-Stamm"), "muted");
    footer->addWidget(m_verified);
    column->addLayout(footer);
    m_catalog->installEventFilter(this);
    return m_catalog;
}

// Like the other setters, changes one field of the state and rebuilds, so a call from outside and
// a choice in the box take the same path and the box follows either way.
void ClassificationPage::setCountry(ProjectCountry country)
{
    m_view.country = country;
    rebuild();
}

void ClassificationPage::setSystem(ClassificationSystem system)
{
    m_view.system = system;
    rebuild();
}

void ClassificationPage::setQuery(const QString& query)
{
    // When the text was typed, the field already equals the query, so rebuild() leaves it alone
    // and the cursor stays where the user is typing.
    m_view.query = query;
    rebuild();
}

void ClassificationPage::setGroup(const QString& group)
{
    m_view.group = group;
    rebuild();
}

void ClassificationPage::selectTrade(const QString& id)
{
    // The id is stored before rebuild() replaces the rows, as the reference may point into one of
    // them.
    m_view.selectedTradeId = id;
    rebuild();
}

void ClassificationPage::rebuild()
{
    // The controls show the state, also when it was set from outside.
    m_country->setCurrentIndex(m_country->findData(static_cast<int>(m_view.country)));
    // A value without an entry makes findData return -1, which leaves the box without a choice
    // instead of showing a wrong one.
    m_system->setCurrentIndex(m_system->findData(static_cast<int>(m_view.system)));
    m_group->setCurrentIndex(m_group->findData(m_view.group));
    // Writing only on a difference matters because setText moves the cursor to the end. The
    // blocker keeps textChanged from calling setQuery, which would run a second rebuild inside
    // this one.
    if (m_search->text() != m_view.query) {
        const QSignalBlocker quiet(m_search);
        m_search->setText(m_view.query);
    }

    // The text depends on the view and not on a single trade, so it is fetched once and shared by
    // the rows.
    const QString standard = m_view.nationalLabels();
    std::vector<ClassificationTradeRow> rows;
    for (const ConstructionTrade* trade : m_view.visibleTrades())
        rows.push_back(rowOf(*trade, m_view, standard));
    m_table->showRows(std::move(rows), m_view.selectedTradeId);
    m_count->setText(m_view.countLine());
    rebuildDetail();
}

void ClassificationPage::rebuildDetail()
{
    // The detail is identified by trade and country. While both stay the same, typing in the
    // search field or picking the trade again keeps the existing widget and its scroll position.
    // Reading selectedTradeId below relies on detail() giving a value only when a trade is
    // selected.
    const std::optional<ClassificationDetail> detail = m_view.detail();
    std::optional<std::pair<QString, ProjectCountry>> shown;
    if (detail)
        shown = std::make_pair(*m_view.selectedTradeId, m_view.country);
    // The flag is needed besides the comparison: before the first build m_detailShown is empty,
    // which equals the state with no trade, and the hint would never be created. restyle() clears
    // it to force a rebuild.
    if (m_detailBuilt && shown == m_detailShown)
        return;
    m_detailBuilt = true;
    m_detailShown = shown;
    if (m_detailContent) {
        // Deletion waits for the event loop, so the old content is still in the layout when the
        // new one is added. Hiding it at once keeps the two from sharing the card.
        m_detailContent->hide();
        m_detailContent->deleteLater();
    }
    m_detailContent = detail ? detailContent(*detail) : detailEmpty();
    m_detail->layout()->addWidget(m_detailContent);
    // At once, not when the layout gets round to it: the card shows the choice it was given.
    if (m_detail->isVisible())
        m_detailContent->show();
}

QWidget* ClassificationPage::detailEmpty()
{
    const ZarnThemeTokens& t = zarn();
    auto* empty = new QWidget;
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    // This stretch and the equal one at the end keep the hint in the vertical middle of the card,
    // whatever its height.
    column->addStretch(1);
    auto* icon = iconLabel(QStringLiteral("touch_app"), 40, t.textMuted.toQColor());
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = label(QStringLiteral("Gewerk auswählen"), "strong");
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = label(QStringLiteral("Hier erscheinen Messregel, Leistungen und Klassifikationsbezüge."), "muted");
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch(1);
    return empty;
}

QWidget* ClassificationPage::detailContent(const ClassificationDetail& detail)
{
    const ZarnThemeTokens& t = zarn();
    auto* scroll = withRole(new QScrollArea, "scroll");
    // The content follows the width of the viewport. With the horizontal bar off, long texts have
    // to wrap, and only the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("classification.detail.content"));
    withRole(content, "detailContent");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(4);

    column->addWidget(label(detail.displayCode, "code"));
    auto* name = label(detail.name, "name");
    name->setWordWrap(true);
    column->addWidget(name);
    column->addWidget(label(detail.group, "muted"));

    column->addWidget(section(QStringLiteral("Standard-Messregel")));
    column->addWidget(info(QStringLiteral("Messart"), detail.measurement));
    column->addWidget(info(QStringLiteral("Einheit"), detail.unit));

    column->addWidget(section(QStringLiteral("Leistungen")));
    // Without services the section shows a line saying so, as a bare title would look like content
    // that failed to appear.
    if (detail.services.isEmpty()) {
        auto* none = label(QStringLiteral("Noch keine Standardleistung hinterlegt."), "muted");
        none->setWordWrap(true);
        column->addWidget(none);
    }
    for (const ClassificationLine& service : detail.services)
        column->addWidget(markedLine(QStringLiteral("construction"), service.label, service.value, "strong"));

    column->addWidget(section(detail.classificationTitle));
    for (const ClassificationLine& line : detail.national)
        column->addWidget(classificationLine(line));
    column->addWidget(section(QStringLiteral("International")));
    for (const ClassificationLine& line : detail.international)
        column->addWidget(classificationLine(line));

    column->addSpacing(10);
    auto* note = withRole(new QFrame, "note");
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(10, 8, 10, 8);
    noteRow->setSpacing(8);
    noteRow->addWidget(iconLabel(QStringLiteral("info"), 16, t.textMuted.toQColor()), 0, Qt::AlignTop);
    auto* noteText =
        label(QStringLiteral("Externe Katalogcodes werden referenziert und nicht als erfundene 1:1-Zuordnung "
                             "gespeichert."),
              "muted");
    noteText->setWordWrap(true);
    noteRow->addWidget(noteText, 1);
    column->addWidget(note);
    // Takes up the height left over in a tall card, so the sections stay together at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    // The viewport would otherwise paint its own background over the card's surface.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

bool ClassificationPage::eventFilter(QObject* watched, QEvent* event)
{
    // The widget already has its new size when the resize event arrives, so the fit functions can
    // read width() directly. The event is only observed: it goes on to the base class and then to
    // the widget as usual.
    if (event->type() == QEvent::Resize) {
        if (watched == m_header)
            fitHeader();
        else if (watched == m_body)
            fitBody();
        else if (watched == m_catalog)
            fitFilters();
    }
    return QWidget::eventFilter(watched, event);
}

// Below the limit the icon, the title and the country box remain, and the box stands without its
// caption. A width equal to the limit counts as wide.
void ClassificationPage::fitHeader()
{
    const bool wide = m_header->width() >= headerWideMin;
    for (QWidget* w : {static_cast<QWidget*>(m_subtitle), static_cast<QWidget*>(m_systemLabel),
                       static_cast<QWidget*>(m_system), static_cast<QWidget*>(m_countryLabel)})
        w->setVisible(wide);
}

void ClassificationPage::fitBody()
{
    const bool wide = m_body->width() >= bodyWideMin;
    m_bodyLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // setFixedWidth and setFixedHeight set minimum and maximum together. Each branch therefore
    // first releases the dimension the other one fixed; otherwise the card would keep its narrow
    // height beside the table, or its side width below it.
    if (wide) {
        m_detail->setMinimumHeight(0);
        m_detail->setMaximumHeight(QWIDGETSIZE_MAX);
        m_detail->setFixedWidth(detailWidth);
    } else {
        m_detail->setMinimumWidth(0);
        m_detail->setMaximumWidth(QWIDGETSIZE_MAX);
        m_detail->setFixedHeight(detailHeight);
    }
}

// Search field and group box stand side by side or one above the other. The card's own width
// decides, not the page's, because the detail may take part of the row.
void ClassificationPage::fitFilters()
{
    m_filterLayout->setDirection(m_catalog->width() >= filterWideMin ? QBoxLayout::LeftToRight
                                                                     : QBoxLayout::TopToBottom);
}

void ClassificationPage::restyle()
{
    const ZarnThemeTokens& t = zarn();
    setStyleSheet(classificationStyleSheet());
    // Pixmaps take no colour from the style sheet, so these two are drawn again with the current
    // theme.
    m_headerIcon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("account_tree"), 20, t.accent.toQColor(), m_headerIcon->devicePixelRatioF()));
    m_verifiedIcon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("verified"), 16, t.success.toQColor(), m_verifiedIcon->devicePixelRatioF()));
    const QIcon searchIcon = ZarnIcons::icon(QStringLiteral("search"), 18, t.textMuted.toQColor());
    // The first run adds the action to the search field, later runs only exchange its icon. Adding
    // it each time would put another magnifier into the field with every theme change.
    if (m_searchIcon)
        m_searchIcon->setIcon(searchIcon);
    else
        m_searchIcon = m_search->addAction(searchIcon, QLineEdit::LeadingPosition);
    // The detail's symbols take the new colours.
    m_detailBuilt = false;
    // Creates the content anew even though trade and country are unchanged, which also takes its
    // scroll position back to the top.
    rebuildDetail();
}
