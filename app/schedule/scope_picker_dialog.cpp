/*
 * Lets the user tick entries of a fixed option list while a search narrows the rows on show.
 * fill() rebuilds the rows from the options whenever the search text changes, and every row
 * carries the index of its option. A tick is led back by that index to the selection object, which
 * outlives the rows, so ticks on options filtered away are kept. The caller reads the result from
 * there once the dialog is accepted.
 */
#include "schedule/scope_picker_dialog.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ScopePickerDialog::ScopePickerDialog(const QString& title, const QList<ScheduleScopeItem>& options,
                                     const QList<ScheduleScopeItem>& preselected, const QString& emptyText,
                                     QWidget* parent)
    : QDialog(parent), m_options(options), m_selection(preselected), m_search(new QLineEdit(this)),
      m_list(new QListWidget(this)), m_empty(new QLabel(emptyText, this)), m_count(new QLabel(this))
{
    setObjectName(QStringLiteral("schedule.scopePicker"));
    setWindowTitle(title);
    resize(560, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addLayout(ZarnForm::dialogHead(
        ZarnIcons::pixmap(QStringLiteral("checklist"), 24, zarn().accent.toQColor(), devicePixelRatioF()), title,
        this));
    m_search->setObjectName(QStringLiteral("schedule.scopePicker.search"));
    m_search->setPlaceholderText(QStringLiteral("Suchen …"));
    m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, zarn().textMuted.toQColor()),
                        QLineEdit::LeadingPosition);
    column->addWidget(m_search);
    m_empty->setObjectName(QStringLiteral("schedule.scopePicker.empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    // Whether this text or the list is shown depends on the options alone and is settled here
    // once: a search without hits leaves an empty list, not this text.
    m_empty->setVisible(m_options.isEmpty());
    column->addWidget(m_empty, 1);
    m_list->setObjectName(QStringLiteral("schedule.scopePicker.list"));
    m_list->setVisible(!m_options.isEmpty());
    column->addWidget(m_list, 1);

    auto* actions = new QHBoxLayout;
    m_count->setObjectName(QStringLiteral("schedule.scopePicker.count"));
    actions->addWidget(m_count);
    actions->addStretch();
    QPushButton* cancel = ZarnForm::button(QStringLiteral("schedule.scopePicker.cancel"), QStringLiteral("Abbrechen"),
                                           QStringLiteral("text"), {}, this);
    QPushButton* take = ZarnForm::button(QStringLiteral("schedule.scopePicker.apply"), QStringLiteral("Übernehmen"),
                                         QStringLiteral("filled"), {}, this);
    actions->addWidget(cancel);
    actions->addWidget(take);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(take, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_search, &QLineEdit::textChanged, this, [this] { fill(); });
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* row) {
        const int index = row->data(Qt::UserRole).toInt();
        // An index outside the options has no entry to tick, and at() must not be called with it.
        if (index < 0 || index >= m_options.size())
            return;
        if (row->checkState() == Qt::Checked)
            m_selection.tick(m_options.at(index));
        else
            m_selection.untick(m_options.at(index));
        m_count->setText(countText());
    });
    fill();
    m_search->setFocus();
}

QString ScopePickerDialog::countText() const
{
    return m_selection.countText();
}

void ScopePickerDialog::fill()
{
    // The rows are already in the list when their data is set, so the setters would emit
    // itemChanged. Without the block, setData() below would reach the handler while the row is
    // still unticked and so untick a chosen option.
    const QSignalBlocker block(m_list);
    m_list->clear();
    const QString query = m_search->text();
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        const ScheduleScopeItem& option = m_options.at(i);
        // The rule is asked about one option at a time, so i stays the position in m_options,
        // which the handler needs.
        if (ScheduleScopeRules::shown({option}, query).isEmpty())
            continue;
        auto* row = new QListWidgetItem(
            option.subtitle.isEmpty() ? option.label : option.label + QLatin1Char('\n') + option.subtitle, m_list);
        row->setData(Qt::UserRole, static_cast<int>(i));
        // Without Qt::ItemIsSelectable a row can be ticked but not highlighted as selected.
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        row->setCheckState(m_selection.contains(option) ? Qt::Checked : Qt::Unchecked);
    }
    m_count->setText(countText());
}
