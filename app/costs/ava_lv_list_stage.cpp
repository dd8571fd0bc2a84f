/*
 * Shows the tenders of a project as four figure tiles above a table, or an empty page with buttons
 * to start with; makeAvaLvStage() picks the editor instead when a tender is open. The constructor
 * builds the frame, shows a skeleton and requests the rows, and showTenders() then rebuilds tiles,
 * badge and body from whatever arrives. The body keeps the skeleton at index 0 and the current
 * result at index 1. Tiles are placed by width, so placeTiles() runs after new rows as well as on
 * each resize. Clicks are passed to AvaPageState, which carries out the action.
 */
#include "costs/ava_lv_list_stage.h"

#include "core/ava/ava_page_rules.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table.h"
#include "core/ui/zarn_table_delegate.h"
#include "core/ui/zarn_table_view.h"
#include "costs/ava_page_parts.h"
#include "costs/ava_page_state.h"
#include "costs/lv_editor/lv_editor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The stage's width from which the four tiles stand in one row.
constexpr int wideTiles = 1040;

// A table row: showTenders() copies id from the same ZarnRow that the columns read their values
// from.
struct LvListRow {
    QString id;
    ZarnRow row;
};

// Maps the tone of the page rules to that of the chip. There is no default label, so a compiler
// that warns about unhandled enumerators points here when a tone is added; neutral leaves the
// switch and shares the final return.
ZarnTone toneOf(AvaPageRules::TenderTone tone)
{
    switch (tone) {
    case AvaPageRules::TenderTone::info:
        return ZarnTone::info;
    case AvaPageRules::TenderTone::success:
        return ZarnTone::success;
    case AvaPageRules::TenderTone::critical:
        return ZarnTone::critical;
    case AvaPageRules::TenderTone::neutral:
        break;
    }
    return ZarnTone::neutral;
}

} // namespace

// The project's LVs in list order, newest first.
class LvListModel : public ZarnListModel<LvListRow> {
public:
    // columns() has to be static: it runs before the base class, and so the object, is
    // constructed.
    explicit LvListModel(QObject* parent) : ZarnListModel<LvListRow>(columns(), parent) {}

    // The action column shows an icon without words, so its tooltip says what a click does. Other
    // roles and columns go to the base class.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::ToolTipRole && index.column() == AvaLvListStage::actionColumn)
            return QStringLiteral("Leistungsverzeichnis löschen");
        return ZarnListModel<LvListRow>::data(index, role);
    }

private:
    // The order here is the column order of the table. The empty seventh column, index 6, holds
    // the delete icon, so AvaLvListStage::actionColumn must follow when columns are added or
    // moved.
    static std::vector<Column> columns()
    {
        // Makes a reader for one field. The closure keeps the bare pointer, which is fine for the
        // string literals passed below, as they live as long as the program.
        const auto text = [](const char* key) {
            return [key](const LvListRow& r) { return r.row.text(QLatin1String(key)); };
        };
        // Shared by the chip's label and its tone, so both come from the same field.
        const auto status = [](const LvListRow& r) { return r.row.text(QStringLiteral("status")); };
        return {
            Column::ofStrong(QStringLiteral("LV"), {{}, false, 90}, text("tender_code")),
            Column::ofText(QStringLiteral("Bezeichnung"), {3, false, {}}, text("title")),
            Column::ofText(QStringLiteral("Quelle"), {1, false, {}}, text("source_revision")),
            Column::ofNumber(
                QStringLiteral("Positionen"), {{}, false, 110},
                [](const LvListRow& r) { return double(r.row.int64(QStringLiteral("item_count"))); },
                [](const LvListRow& r) { return QString::number(r.row.int64(QStringLiteral("item_count"))); }),
            Column::ofNumber(
                QStringLiteral("Kalkulationswert"), {{}, false, 170},
                [](const LvListRow& r) { return r.row.optReal(QStringLiteral("calculation_total")).value_or(0.0); },
                [](const LvListRow& r) {
                    // Passes the optional on as it is, so money() can tell a missing total from a
                    // total of 0; the numeric function above turns a missing one into 0.0.
                    return AvaPageRules::money(r.row.optReal(QStringLiteral("calculation_total")));
                }),
            Column::ofChip(
                QStringLiteral("Status"), {{}, false, 150},
                [status](const LvListRow& r) { return AvaPageRules::tenderStatusLabel(status(r)); },
                [status](const LvListRow& r) { return toneOf(AvaPageRules::tenderTone(status(r))); }),
            Column::ofText(QString(), {{}, false, 40}, [](const LvListRow&) { return QString(); }),
        };
    }
};

AvaLvListStage::AvaLvListStage(AvaPageState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    // The name carries the reload counter: with a counter of 3 it is "tenders-3".
    setObjectName(QStringLiteral("tenders-%1").arg(state.reloadCounter()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(AvaPageParts::stageTitle(QStringLiteral("Leistungsverzeichnisse")));
    QLabel* project = AvaPageParts::roleLabel(state.project().number + QStringLiteral(" · ") + state.project().name,
                                              "muted", 12.5, 400);
    project->setObjectName(QStringLiteral("ava.lv.project"));
    titles->addWidget(project);
    head->addLayout(titles, 1);
    QPushButton* import = ZarnForm::button(QStringLiteral("ava.lv.import"), QStringLiteral("Einlesen"),
                                           QStringLiteral("outlined"), QStringLiteral("upload"), this);
    connect(import, &QPushButton::clicked, this, [this] { m_state.importTenderFile(); });
    head->addWidget(import, 0, Qt::AlignVCenter);
    QPushButton* add = ZarnForm::button(QStringLiteral("ava.lv.new"), QStringLiteral("Neues LV"),
                                        QStringLiteral("filled"), QStringLiteral("add"), this);
    connect(add, &QPushButton::clicked, this, [this] { m_state.newTenderDialog(); });
    head->addWidget(add, 0, Qt::AlignVCenter);
    // The cast is unchecked and needs badge() to return a QLabel; showTenders() sets its text.
    m_badge = static_cast<QLabel*>(AvaPageParts::badge(QStringLiteral("0 LV")));
    m_badge->setObjectName(QStringLiteral("ava.lv.count"));
    head->addWidget(m_badge, 0, Qt::AlignVCenter);
    column->addLayout(head);

    m_tiles = new QWidget;
    m_tiles->setObjectName(QStringLiteral("ava.lv.tiles"));
    // A layout constructed with a widget installs itself there, so the pointer need not be kept;
    // placeTiles() fetches it through layout() and relies on it being a grid.
    new QGridLayout(m_tiles);
    m_tiles->layout()->setContentsMargins(0, 0, 0, 0);
    m_tiles->layout()->setSpacing(12);
    column->addWidget(m_tiles);

    QFrame* frame = new QFrame;
    frame->setProperty("avaRole", QStringLiteral("box"));
    frame->setAttribute(Qt::WA_StyledBackground);
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(1, 1, 1, 1);
    m_body = new QStackedWidget;
    auto* skeleton = new ZarnTableSkeleton(8, {1, 3, 1, 1, 2, 1});
    skeleton->setObjectName(QStringLiteral("ava.lv.loading"));
    skeleton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_body->addWidget(skeleton);
    inside->addWidget(m_body);
    column->addWidget(frame, 1);

    // Gives the tiles their zero figures right away. This also brings the empty page to the front,
    // so the next line returns to the skeleton. Both come before the request, since an answer
    // delivered at once would otherwise be covered by the skeleton.
    showTenders({});
    m_body->setCurrentIndex(0);
    // An error is shown like a project without tenders.
    m_state.tenders(
        this, [this](ZarnRows rows) { showTenders(rows); }, [this](std::exception_ptr) { showTenders({}); });
}

// Can be called repeatedly: tiles and result page of the previous call are replaced, the skeleton
// at index 0 stays.
void AvaLvListStage::showTenders(const ZarnRows& tenders)
{
    const AvaPageRules::LvListFigures figures = AvaPageRules::lvListFigures(tenders);
    m_badge->setText(QString::number(figures.count) + QStringLiteral(" LV"));
    // Deleting a widget also takes it out of its layout. The list is cleared straight after,
    // because placeTiles() walks it and must not meet deleted cards.
    qDeleteAll(m_cards);
    m_cards.clear();
    const QList<std::tuple<QString, QString, QString>> cards = {
        {QStringLiteral("Leistungsverzeichnisse"), QString::number(figures.count), QStringLiteral("list_alt")},
        {QStringLiteral("Kalkulierter LV-Wert"), AvaPageRules::money(figures.calculationTotal),
         QStringLiteral("calculate")},
        {QStringLiteral("In Ausschreibung"), QString::number(figures.published), QStringLiteral("outbox")},
        {QStringLiteral("Vergeben"), QString::number(figures.awarded), QStringLiteral("gavel")}};
    for (int i = 0; i < cards.size(); ++i) {
        const auto& [label, value, icon] = cards[i];
        QWidget* card = AvaPageParts::card(label, value, icon);
        card->setObjectName(QStringLiteral("ava.lv.tile.") + QString::number(i));
        // A widget given a parent this way is hidden until show() is called, which placeTiles()
        // does.
        card->setParent(m_tiles);
        m_cards << card;
    }
    // Neither 2 nor 4, so placeTiles() cannot take its early return and places the new cards even
    // if the width is unchanged.
    m_tileColumns = 0;
    placeTiles();
    // Holds from the second call on. The old page is deleted later rather than here, so a click
    // handler still running in its table can finish; the members are reset at once, as the empty
    // page sets neither of them.
    if (m_body->count() > 1) {
        QWidget* old = m_body->widget(1);
        m_body->removeWidget(old);
        old->deleteLater();
        m_table = nullptr;
        m_model = nullptr;
    }
    QWidget* shown = nullptr;
    if (tenders.isEmpty()) {
        shown = buildEmpty();
    } else {
        m_model = new LvListModel(this);
        std::vector<LvListRow> rows;
        rows.reserve(size_t(tenders.size()));
        for (const ZarnRow& tender : tenders)
            rows.push_back({tender.text(QStringLiteral("id")), tender});
        m_model->replaceAll(std::move(rows));
        m_table = new ZarnTableView(m_model);
        m_table->setObjectName(QStringLiteral("ava.lv.table"));
        m_table->setItemDelegateForColumn(actionColumn,
                                          new AvaIconCellDelegate(m_table, QStringLiteral("delete_outline")));
        m_table->setCursor(Qt::PointingHandCursor);
        connect(m_table, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
            // m_model is null while the empty page is shown, and a replaced table can still exist
            // until the event loop deletes it.
            if (!m_model || !index.isValid())
                return;
            // A copy, so the row stays valid if the action leads to the list being rebuilt.
            const ZarnRow row = m_model->at(index.row()).row;
            // The icon's column deletes; a click anywhere else in the row opens the tender.
            if (index.column() == actionColumn)
                m_state.deleteTender(row);
            else
                m_state.openTenderRow(row);
        });
        shown = m_table;
    }
    m_body->addWidget(shown);
    m_body->setCurrentWidget(shown);
}

void AvaLvListStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTiles();
}

// Arranges the cards in four columns from a width of 1040 on and in two below that. The last card,
// index 3, lands in row 0, column 3 or in row 1, column 1.
void AvaLvListStage::placeTiles()
{
    const int columns = width() >= wideTiles ? 4 : 2;
    // Most resize steps do not cross the limit, so the grid is left alone.
    if (columns == m_tileColumns)
        return;
    m_tileColumns = columns;
    auto* grid = static_cast<QGridLayout*>(m_tiles->layout());
    // All cards leave the grid before the first is placed again, so no card is held in two cells.
    for (QWidget* card : std::as_const(m_cards))
        grid->removeWidget(card);
    for (int i = 0; i < m_cards.size(); ++i) {
        grid->addWidget(m_cards[i], i / columns, i % columns);
        m_cards[i]->show();
    }
    // Runs over four columns even when two are in use: after a change from four to two, columns 2
    // and 3 would otherwise keep their stretch and half the width would stay empty.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, c < columns ? 1 : 0);
}

// The page for a result without rows. Its two buttons call the same state methods as those in the
// head.
QWidget* AvaLvListStage::buildEmpty()
{
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("ava.lv.empty"));
    auto* centre = new QVBoxLayout(empty);
    centre->setSpacing(10);
    centre->addStretch(1);
    auto* icon = new QLabel;
    QColor faint = zarn().textMuted.toQColor();
    // Half transparent, so the large icon stands back behind the title.
    faint.setAlphaF(0.5);
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("description"), 48, faint, devicePixelRatioF()));
    centre->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel* title = AvaPageParts::roleLabel(QStringLiteral("Noch kein Leistungsverzeichnis"), "text", 15, 700);
    title->setObjectName(QStringLiteral("ava.lv.empty.title"));
    centre->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* hint =
        AvaPageParts::roleLabel(QStringLiteral("Du kannst ein LV direkt im Editor anlegen oder einen Kalkulationsstand "
                                               "K01/K02 mit „An AVA“ übernehmen."),
                                "muted", 12.5, 400);
    hint->setObjectName(QStringLiteral("ava.lv.empty.text"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    // Across the width: a wrapped label placed centred would take its one-line height only.
    centre->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // The page is the parent, so its buttons are deleted along with it when rows arrive.
    QPushButton* import = ZarnForm::button(QStringLiteral("ava.lv.empty.import"), QStringLiteral("LV-Datei einlesen"),
                                           QStringLiteral("outlined"), QStringLiteral("upload"), empty);
    connect(import, &QPushButton::clicked, this, [this] { m_state.importTenderFile(); });
    buttons->addWidget(import);
    QPushButton* add =
        ZarnForm::button(QStringLiteral("ava.lv.empty.new"), QStringLiteral("Neues Leistungsverzeichnis"),
                         QStringLiteral("filled"), QStringLiteral("add"), empty);
    connect(add, &QPushButton::clicked, this, [this] { m_state.newTenderDialog(); });
    buttons->addWidget(add);
    buttons->addStretch(1);
    centre->addLayout(buttons);
    centre->addStretch(2);
    return empty;
}

// Creates the widget without a parent, so the caller has to put it into a layout or otherwise take
// ownership.
QWidget* makeAvaLvStage(AvaPageState& state)
{
    const std::optional<ZarnRow>& open = state.openTender();
    if (!open)
        return new AvaLvListStage(state);
    // The editor gets its inputs from the state for the open row. Its name joins id and reload
    // counter: id 7 and counter 2 give "lveditor-7-2", so it differs after each change of the
    // counter.
    auto* editor = new LvEditor(state.editorInputs(*open));
    editor->setObjectName(
        QStringLiteral("lveditor-%1-%2").arg(open->text(QStringLiteral("id"))).arg(state.reloadCounter()));
    return editor;
}
