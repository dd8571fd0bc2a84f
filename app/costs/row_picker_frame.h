#pragma once

#include "core/data/zarn_row.h"

#include <QDialog>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QVBoxLayout;

// The frame the costs room's row choosers share: a modal dialog of fixed size with its bold title
// at the top of a column, and the window-modal opening that hands over the chosen row.
namespace RowPickerFrame {

// Names, titles and sizes `dialog`; the column under the title ("<name>.title").
QVBoxLayout* build(QDialog& dialog, const QString& objectName, const QString& title, QSize size);

// Opens `picker` window-modal to its parent (application-modal without one), deleted on close;
// `picked` gets `chosen()` of the picker once it closes.
template <class Picker, class Row> void open(Picker* picker, std::function<void(std::optional<Row>)> picked)
{
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(picker->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(picker, &QDialog::finished, picker, [picker, picked = std::move(picked)](int) {
        if (picked)
            picked(picker->chosen());
    });
    picker->QDialog::open();
}

} // namespace RowPickerFrame
