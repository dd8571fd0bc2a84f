/*
 * Lets the user search the items of one classification system and pick a row. The constructor and
 * each change of the search field call query, which reads the rows in the background; showRows
 * then fills m_rows and the model from the same answer and switches the stack to the table or the
 * empty text. choose takes a row number from the table, looks it up in m_rows and accepts the
 * dialog, so both lists must keep the same order.
 */
#include "costs/master_cost_item_picker.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table.h"
#include "core/ui/zarn_table_view.h"
#include "costs/row_picker_frame.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// One row of the list; `id` tells rows apart within one answer.
struct PickerRow {
    QString id;
    ZarnRow row;
};

} // namespace

// Both columns join two fields with a dot, for example "300 · Bauwerk". The texts are made from
// the ZarnRow on demand, so PickerRow needs no fields of its own for them.
class MasterCostItemModel : public ZarnListModel<PickerRow> {
public:
    MasterCostItemModel(QObject* parent)
        : ZarnListModel<PickerRow>({Column::ofStrong(QStringLiteral("Klassifikation"), {.flex = 3},
                                                     [](const PickerRow& r) {
                                                         return r.row.text(QStringLiteral("display_code")) +
                                                                QStringLiteral(" · ") +
                                                                r.row.text(QStringLiteral("display_title"));
                                                     }),
                                    Column::ofText(QStringLiteral("ZARNOVA-Kostenposition"), {.flex = 2},
                                                   [](const PickerRow& r) {
                                                       return r.row.text(QStringLiteral("zarn_id")) +
                                                              QStringLiteral(" · ") +
                                                              r.row.text(QStringLiteral("name"));
                                                   })},
                                   parent)
    {
    }
};

// The first query uses `initialSearch` although the field stays empty. Once the user has typed,
// that text is gone: clearing the field again searches for "" and not for the initial text. The
// query comes last because its answer needs the stack, the table and the model.
MasterCostItemPicker::MasterCostItemPicker(const QString& system, const QString& initialSearch, QWidget* parent)
    : QDialog(parent), m_system(system), m_search(initialSearch)
{
    QVBoxLayout* column = RowPickerFrame::build(*this, QStringLiteral("ava.picker"),
                                                QStringLiteral("ZARNOVA-Zuordnung · ") + system, QSize(760, 520));

    auto* label = new QLabel(QStringLiteral("Code, Bezeichnung oder ZARNOVA-ID suchen"));
    label->setFont(zarnFont(12, 500));
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("ava.picker.search"));
    m_field->setPlaceholderText(label->text());
    m_field->setAccessibleName(label->text());
    m_field->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, zarn().textMuted.toQColor()),
                       QLineEdit::LeadingPosition);
    label->setBuddy(m_field);
    column->addWidget(label);
    column->addWidget(m_field);

    m_stack = new QStackedWidget;
    auto* skeleton = new ZarnTableSkeleton(8, {3, 4, 2, 1, 3});
    // The list's place takes what the 520 high dialog leaves; the placeholder is cut at its end.
    skeleton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // The first widget added to a QStackedWidget becomes the current one, so the placeholder shows
    // until the first answer without being selected here.
    m_stack->addWidget(skeleton);
    m_empty = new QLabel(QStringLiteral("Keine passende Klassifikation gefunden."));
    m_empty->setObjectName(QStringLiteral("ava.picker.empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_empty);
    m_model = new MasterCostItemModel(this);
    m_table = new ZarnTableView(m_model);
    m_table->setObjectName(QStringLiteral("ava.picker.rows"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_table, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    // Activation brings in the keyboard, so a row can also be picked with Enter.
    connect(m_table, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { choose(index.row()); });
    m_stack->addWidget(m_table);
    column->addWidget(m_stack, 1);

    auto* buttons = new QDialogButtonBox;
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ava.picker.cancel"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    // The field starts empty even with a search text; its first change replaces that text.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_search = text;
        query();
    });
    m_field->setFocus();
    query();
}

MasterCostItemPicker::~MasterCostItemPicker() = default;

// Each call builds a new picker, so no search text, rows or choice carry over from an earlier one.
void MasterCostItemPicker::open(QWidget* parent, const QString& system, const QString& initialSearch,
                                std::function<void(std::optional<ZarnRow>)> picked)
{
    RowPickerFrame::open(new MasterCostItemPicker(system, initialSearch, parent), std::move(picked));
}

// Starts a read for the current search text without waiting for it, so several can be under way at
// once. A failed read changes neither the rows nor the stack; rows from an earlier answer stay on
// show.
void MasterCostItemPicker::query()
{
    // Numbers the queries so that late answers can be told apart. The constructor starts 1, typing
    // "a" starts 2 and "ab" starts 3; if answer 2 arrives after that, it no longer equals m_query
    // and is dropped.
    const int number = ++m_query;
    ZarnAsync::run(
        this,
        [search = m_search, system = m_system] {
            // Works on the captured copies of search text and system, because m_search may change
            // with the next keystroke while this read is running.
            return CostControllingRepository(ZarnDatabase::instance()).classificationRows(rowLimit, search, system);
        },
        [this, number](ZarnRows rows) {
            if (number == m_query)
                showRows(std::move(rows));
        },
        // The loading placeholder stays; the picker can still be cancelled.
        [](std::exception_ptr error) { ZarnFailure::report(QStringLiteral("Klassifikation laden"), error); });
}

// Replaces the rows as a whole. After the first answer the stack only changes between table and
// empty text; the placeholder doesn't come back for later queries.
void MasterCostItemPicker::showRows(ZarnRows rows)
{
    m_loaded = true;
    m_rows = std::move(rows);
    std::vector<PickerRow> list;
    list.reserve(static_cast<size_t>(m_rows.size()));
    // The id is the list's size before the row is added, so three rows get "0", "1" and "2". The
    // ids start again with each answer and don't identify an item across answers.
    for (const ZarnRow& row : std::as_const(m_rows))
        list.push_back({QString::number(list.size()), row});
    m_model->replaceAll(std::move(list));
    // The cast gives both branches of the conditional a common type, as a label pointer and a
    // table pointer have none by themselves.
    m_stack->setCurrentWidget(m_rows.isEmpty() ? static_cast<QWidget*>(m_empty) : m_table);
}

void MasterCostItemPicker::choose(int row)
{
    // Ignores a number outside the current rows, such as the −1 of an invalid index.
    if (row < 0 || row >= m_rows.size())
        return;
    // The row is copied before accept, so the choice is already there for whoever reacts to the
    // dialog closing.
    m_chosen = m_rows[row];
    accept();
}
