/*
 * Prepares a dialog made by the caller and returns its column, to which the caller adds its own
 * widgets below the heading.
 */
#include "costs/row_picker_frame.h"

#include "core/theme/zarn_theme_context.h"

#include <QLabel>
#include <QVBoxLayout>

namespace RowPickerFrame {

QVBoxLayout* build(QDialog& dialog, const QString& objectName, const QString& title, QSize size)
{
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    dialog.setModal(true);
    dialog.setFixedSize(size);
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    auto* heading = new QLabel(title);
    heading->setObjectName(objectName + QStringLiteral(".title"));
    heading->setFont(zarnFont(17, 700));
    // The column is the dialog's layout, so adding the parentless heading makes the dialog its
    // owner.
    column->addWidget(heading);
    return column;
}

} // namespace RowPickerFrame
