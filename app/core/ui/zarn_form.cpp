/*
 * Makes and styles single pieces of a form and leaves placing them to the caller. Widgets get the
 * given parent, while rows come back as layouts without one, to be added to the caller's layout.
 * Theme colours are read once, when a piece is made, and stay fixed in its style sheet or icon.
 */
#include "core/ui/zarn_form.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ZarnForm {

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(css(zarn().textMuted)));
    return label;
}

QWidget* labelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* caption = fieldLabel(label, box);
    // A letter marked with & in the caption then moves the focus to the field.
    caption->setBuddy(field);
    column->addWidget(caption);
    // The field becomes a child of the box, whatever parent it had.
    column->addWidget(field);
    return box;
}

// Stretch factors share the width left after the gaps: 2 and 1 in a row 312 wide give about 200
// and 100, as far as the widgets' own limits allow.
QHBoxLayout* formRow(const QList<std::pair<QWidget*, int>>& columns)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    for (const auto& [widget, stretch] : columns)
        row->addWidget(widget, stretch);
    return row;
}

QLineEdit* lineField(const QString& name, const QString& text, const QString& hint, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    return field;
}

QComboBox* choiceField(const QString& name, const QStringList& items, int current, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    // Must follow addItems(), which selects the first item of an empty box; a negative `current`
    // clears that.
    combo->setCurrentIndex(current);
    return combo;
}

QPushButton* button(const QString& name, const QString& text, const QString& kind, const QString& icon, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("zarnKind", kind);
    // Push buttons in a QDialog are auto-default from the start, and Return would press the
    // focused one.
    button->setAutoDefault(false);
    if (!icon.isEmpty()) {
        // The icon is a drawn picture that does not follow the style sheet's text colour, so its
        // colour is picked here by kind.
        const QColor ink = kind == QLatin1String("filled")
                               ? ZarnThemeContext::instance().theme().components.filledButtonText.toQColor()
                               : zarn().accent.toQColor();
        button->setIcon(ZarnIcons::icon(icon, 18, ink));
    }
    return button;
}

QHBoxLayout* dialogHead(const QPixmap& icon, const QString& text, QWidget* parent, QLabel** title)
{
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* symbol = new QLabel(parent);
    symbol->setPixmap(icon);
    head->addWidget(symbol);
    auto* label = new QLabel(text, parent);
    // The dialogs' label rule sets the size, so the title states its own.
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 600;").arg(css(zarn().text)));
    head->addWidget(label, 1);
    if (title)
        *title = label;
    return head;
}

QScrollArea* scrollingForm(QWidget* form, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The form takes the viewport's width, so its texts wrap instead of needing the horizontal bar
    // turned off below.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the form, a grandchild through the viewport, whose own
    // background setWidget() would otherwise fill.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The scroll area now owns the form, which may come without a parent.
    scroll->setWidget(form);
    return scroll;
}

} // namespace ZarnForm
