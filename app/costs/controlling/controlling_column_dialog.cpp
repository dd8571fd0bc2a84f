/*
 * Shows the cost table's columns as a checkable list that can be dragged into order, and hands the
 * result to the page state on saving. The two halves of the choice are tracked differently: each
 * tick updates the shared working copy at once, while the order lives in the list's rows and is
 * read back only when saving. Every row carries its column key as item data, which ties fill(),
 * the tick handler and orderOf() together.
 */
#include "costs/controlling/controlling_column_dialog.h"

#include "core/ava/controlling_columns.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "costs/controlling/controlling_page_state.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <memory>

namespace ControllingColumnDialog {

namespace {

namespace C = ControllingColumns;

const QString name = QStringLiteral("controlling.columnDialog");
constexpr int keyRole = Qt::UserRole;

// The working copies of the dialog.
struct Working {
    // Not updated by dragging; it is overwritten from the list's rows on saving.
    QStringList order;
    QStringList visible;
};

void fill(QListWidget* list, const Working& working)
{
    // Setting the data and check state of an item emits itemChanged. Without the blocker,
    // refilling on restore would run the tick handler on half-built rows and alter the working
    // copy.
    const QSignalBlocker blocker(list);
    list->clear();
    const QIcon handle = ZarnIcons::icon(QStringLiteral("drag_indicator"), 18, zarn().textMuted.toQColor());
    for (const QString& key : working.order) {
        // A key without a known column gets no row, and so also drops out of the order that
        // orderOf() returns.
        const std::optional<C::ControlColumn> column = ControllingSettings::column(key);
        if (!column)
            continue;
        auto* item = new QListWidgetItem(handle, column->label, list);
        item->setData(keyRole, key);
        // Without the drop flag an item is no drop target itself, so a dragged row lands between
        // others and not on one.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(working.visible.contains(key) ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList orderOf(const QListWidget* list)
{
    QStringList order;
    for (int i = 0; i < list->count(); ++i)
        order << list->item(i)->data(keyRole).toString();
    return order;
}

} // namespace

QDialog* open(ControllingPageState& state, QWidget* parent)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(
        parent, name, QStringLiteral("view_column"), zarn().accent.toQColor(), QStringLiteral("Spalten anordnen"), 568);
    QDialog* dialog = frame.dialog;
    // Shared because the handlers still use it after this function has returned.
    auto working = std::make_shared<Working>(Working{state.order(), state.visible()});
    frame.addText(QStringLiteral("Mit dem Griff verschieben. Häkchen blendet die Spalte ein oder aus."),
                  name + QStringLiteral(".hint"), QStringLiteral("color: %1;").arg(css(zarn().textMuted)));

    auto* list = new QListWidget(dialog);
    list->setObjectName(name + QStringLiteral(".list"));
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFixedHeight(500);
    list->setSpacing(1);
    frame.content->addWidget(list);
    fill(list, *working);
    QObject::connect(list, &QListWidget::itemChanged, dialog, [list, working](QListWidgetItem* item) {
        const QString key = item->data(keyRole).toString();
        const bool checked = item->checkState() == Qt::Checked;
        // The result shows whether the change was accepted. With only "a" visible, unticking it
        // leaves "a" in the list, so contains() gives true against checked = false and the tick is
        // put back.
        working->visible = C::toggled(working->visible, key, checked);
        // The last shown column stays checked.
        if (working->visible.contains(key) != checked) {
            // Keeps the correction from calling this same handler again.
            const QSignalBlocker blocker(list);
            item->setCheckState(Qt::Checked);
        }
    });

    QPushButton* restore =
        ZarnForm::button(name + QStringLiteral(".restore"), QStringLiteral("Standard wiederherstellen"), "text",
                         QStringLiteral("restart_alt"), dialog);
    frame.buttons->insertWidget(0, restore);
    QObject::connect(restore, &QPushButton::clicked, dialog, [list, working] {
        *working = Working{ControllingSettings::defaultOrder(), ControllingSettings::defaultVisible()};
        fill(list, *working);
    });
    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), name + QStringLiteral(".cancel"), "text");
    QPushButton* save = frame.addButton(QStringLiteral("Speichern"), name + QStringLiteral(".save"), "filled");
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Guards against the page state being destroyed while the dialog is still open; saving then
    // merely closes it.
    QPointer<ControllingPageState> page(&state);
    QObject::connect(save, &QPushButton::clicked, dialog, [page, dialog, list, working, save] {
        if (!page) {
            dialog->reject();
            return;
        }
        working->order = orderOf(list);
        // Prevents a second save while the first one is pending. Cancel stays usable, so the
        // dialog may be gone when the callback comes, hence the guarded pointer.
        save->setEnabled(false);
        QPointer<QDialog> open(dialog);
        page->saveColumns(working->order, working->visible, [open] {
            if (open)
                open->accept();
        });
    });
    frame.open();
    return dialog;
}

} // namespace ControllingColumnDialog
