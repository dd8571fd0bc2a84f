#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QScrollArea;
class QWidget;

// The pieces of the program's input forms: a caption above its field, fields side by side, and
// named line and choice fields (the names let tests and the probe find them).
namespace ZarnForm {

// A field caption in the muted text colour.
QLabel* fieldLabel(const QString& text, QWidget* parent);
// A caption above its field, as one column of a form row.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent);
// Columns side by side with the given stretch factors.
QHBoxLayout* formRow(const QList<std::pair<QWidget*, int>>& columns);
QLineEdit* lineField(const QString& name, const QString& text, const QString& hint, QWidget* parent);
// `current` below 0 shows no choice.
QComboBox* choiceField(const QString& name, const QStringList& items, int current, QWidget* parent);

// A button of a dialog's row, "filled", "outlined" or "text" (`kind`), with the symbol `icon` when
// one is given; Return does not press it.
QPushButton* button(const QString& name, const QString& text, const QString& kind, const QString& icon,
                    QWidget* parent);

// A dialog's head: its icon and its title (returned in `title` when asked for).
QHBoxLayout* dialogHead(const QPixmap& icon, const QString& text, QWidget* parent, QLabel** title = nullptr);
// A form that scrolls vertically when the dialog is too low for it, on the dialog's background.
QScrollArea* scrollingForm(QWidget* form, QWidget* parent);

} // namespace ZarnForm
