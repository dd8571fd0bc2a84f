/*
 * Offers LV positions as clickable rows and yields the id of the chosen one. The constructor
 * builds one button per position; a click stores the id in m_choice and accepts the dialog, while
 * the cancel button rejects it and leaves m_choice empty. ask() runs the dialog modally and reads
 * the choice through choice().
 */
#include "planviewer/markups/lv_assign_dialog.h"

#include "planviewer/controls/modal_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

LvAssignDialog::LvAssignDialog(const std::vector<LvPosition>& positions, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("lvAssign"));
    setWindowTitle(QStringLiteral("Screenshot einer LV-Position zuordnen"));
    setModal(true);
    resize(460, 420);
    auto* layout = new QVBoxLayout(this);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("lvAssign.list"));
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (const LvPosition& position : positions) {
        const QString title = position.number + QStringLiteral("  ") + position.title;
        const QString subtitle = position.trade + QStringLiteral(" · ") + position.unit;
        auto* row = new QPushButton(title + QLatin1Char('\n') + subtitle, list);
        row->setObjectName(QStringLiteral("lvAssign.row.") + position.id);
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 10px;"));
        // The id is captured by value, because the positions belong to the caller and the click
        // comes later. It is stored before accept(), so the result is in place when the dialog
        // ends.
        connect(row, &QPushButton::clicked, this, [this, id = position.id] {
            m_choice = id;
            accept();
        });
        rows->addWidget(row);
        m_rows.append(row);
    }
    // Takes the spare height, so that a few rows stay at the top instead of spreading out.
    rows->addStretch();
    // Qt wants the widget's layout in place before it is handed to the scroll area.
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("lvAssign.cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

QPushButton* LvAssignDialog::row(int index) const
{
    // Rows follow the order of the positions: with three of them, 0 to 2 give a button and other
    // indexes give null.
    return index >= 0 && index < m_rows.size() ? m_rows.at(index) : nullptr;
}

std::optional<QString> LvAssignDialog::ask(QWidget* context, const std::vector<LvPosition>& positions)
{
    return runModalDialog<LvAssignDialog, QString>(new LvAssignDialog(positions, context),
                                                   [](const LvAssignDialog& dialog) { return dialog.choice(); });
}
