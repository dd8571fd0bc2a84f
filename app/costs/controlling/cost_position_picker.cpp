/*
 * Lets the user pick one cost row from a list that narrows while typing. Each change of the search
 * text recomputes the matches and replaces the table's lines in the same order, so a table row
 * number is also an index into the matches. Choosing a line stores its row and accepts the dialog;
 * cancelling leaves the choice empty.
 */
#include "costs/controlling/cost_position_picker.h"

#include "core/ava/controlling_execution.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"
#include "costs/row_picker_frame.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One displayed line: the finished text and a key for the list model.
struct PickLine {
    QString id;
    QString text;
};

} // namespace

// Stands outside the unnamed namespace because the header forward-declares it by this name.
class CostPositionPickerModel : public ZarnListModel<PickLine> {
public:
    explicit CostPositionPickerModel(QObject* parent)
        : ZarnListModel<PickLine>(
              {Column::ofText(QStringLiteral("Kostenposition"), {.flex = 1}, [](const PickLine& l) { return l.text; })},
              parent)
    {
    }
};

CostPositionPicker::CostPositionPicker(ControllingRows candidates, QWidget* parent)
    : QDialog(parent), m_candidates(std::move(candidates))
{
    QVBoxLayout* column = RowPickerFrame::build(*this, QStringLiteral("controlling.picker"),
                                                QStringLiteral("Kostenposition wählen"), QSize(560, 480));
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("controlling.picker.search"));
    m_field->setPlaceholderText(QStringLiteral("Code oder Bezeichnung"));
    // A placeholder is no label for a screen reader, so the same text is also set as the
    // accessible name.
    m_field->setAccessibleName(m_field->placeholderText());
    m_field->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, zarn().textMuted.toQColor()),
                       QLineEdit::LeadingPosition);
    column->addWidget(m_field);
    m_model = new CostPositionPickerModel(this);
    m_list = new ZarnTableView(m_model);
    m_list->setObjectName(QStringLiteral("controlling.picker.rows"));
    m_list->horizontalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(32);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Plain mouse clicks arrive as `clicked`, the Enter key as `activated`; both lead to the same
    // choice.
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    connect(m_list, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { choose(index.row()); });
    column->addWidget(m_list, 1);
    auto* buttons = new QDialogButtonBox;
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("controlling.picker.cancel"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    connect(m_field, &QLineEdit::textChanged, this, &CostPositionPicker::filter);
    // Setting up the field emits no textChanged, so the first filling is called by hand.
    filter(QString());
    m_field->setFocus();
}

CostPositionPicker::~CostPositionPicker() = default;

void CostPositionPicker::open(QWidget* parent, ControllingRows candidates,
                              std::function<void(std::optional<ControllingRow>)> picked)
{
    RowPickerFrame::open(new CostPositionPicker(std::move(candidates), parent), std::move(picked));
}

void CostPositionPicker::filter(const QString& text)
{
    // Matches and lines must be renewed together, as choose() looks up the table's row number in
    // `m_matches`.
    m_matches = ControllingExecution::pickerMatches(m_candidates, text);
    std::vector<PickLine> lines;
    lines.reserve(size_t(m_matches.size()));
    // The id is the position within this result, "0", "1" and so on. It says nothing about the
    // cost row itself, and the same id can mean another row after the next key press.
    for (const ControllingRow& row : std::as_const(m_matches))
        lines.push_back({QString::number(lines.size()), ControllingExecution::pickerLine(row)});
    m_model->replaceAll(std::move(lines));
}

void CostPositionPicker::choose(int row)
{
    // An invalid model index has row -1 and is ignored, as is a row beyond the current matches.
    if (row < 0 || row >= m_matches.size())
        return;
    // Stored before accept(), so that whoever reacts to the dialog's closing already finds the
    // choice.
    m_chosen = m_matches[row];
    accept();
}
