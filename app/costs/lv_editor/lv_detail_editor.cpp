/*
 * Shows the selected row of the editor state for editing: a keyboard help when nothing is being
 * edited, otherwise a panel with either the row's fields or its quantity lines. The widgets hold
 * no data of their own; typed changes go to LvEditorState, and its change flags come back through
 * `rebuild`. That method does as little as it can: `build` replaces the panel when its `shape`
 * differs, `fill` reloads the fields after a new editor load, and `refresh` updates the derived
 * labels. Quantity lines are read asynchronously and matched to the panel by a key, so a late
 * result cannot land in another row's panel.
 */
#include "costs/lv_editor/lv_detail_editor.h"

#include "core/ava/lv_editor_rules.h"
#include "core/ava/lv_norm.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "costs/lv_editor/lv_editor_state.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using Field = LvEditorState::DetailField;

const QString detailIdKey = QStringLiteral("id");

QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(zarnFont(11.5, 500));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(zarn().textMuted)));
    return label;
}

QLabel* textLabel(const QString& name, double px = 12.5, int weight = 400)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(zarn().text)));
    return label;
}

// One sheet for the whole field view, set on the container and inherited by the fields inside it.
// The accent serves both as selection background and as focus border, and the colour of selected
// text is chosen to be readable on it.
QString fieldStyle()
{
    const ZarnThemeTokens& t = zarn();
    return QStringLiteral("QLineEdit, QPlainTextEdit { color: %1; background: %2; border: 1px solid %3; "
                          "border-radius: 6px; padding: 4px 6px; selection-background-color: %4; selection-color: %5; }"
                          " QLineEdit:focus, QPlainTextEdit:focus { border-color: %4; }"
                          " QLineEdit:read-only, QPlainTextEdit:read-only { color: %6; background: %7; }"
                          " QComboBox { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; "
                          "padding: 4px 8px; } QComboBox:disabled { color: %6; }")
        .arg(css(t.text), css(t.surfaceAlt), css(t.border), css(t.accent),
             css(ZarnThemeFactory::readableOn(t.surface, t.accent)), css(t.textMuted), css(t.surface));
}

QString chipStyle()
{
    const ZarnThemeTokens& t = zarn();
    return QStringLiteral(
               "QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 13px; "
               "padding: 3px 12px; } QPushButton:checked { background: %3; border-color: %4; "
               "font-weight: 600; }")
        .arg(css(t.text), css(t.border), css(t.accentSoft), css(t.accent));
}

// Knows "filled" and "tonal"; every other kind gets the plain text look at the end.
QString buttonStyle(const QString& kind)
{
    const ZarnThemeTokens& t = zarn();
    if (kind == u"filled")
        return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px; "
                              "padding: 6px 16px; font-weight: 600; }")
            .arg(css(ZarnThemeFactory::readableOn(t.surface, t.accent)), css(t.accent));
    if (kind == u"tonal")
        return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px; "
                              "padding: 5px 12px; }")
            .arg(css(t.text), css(t.accentSoft));
    return QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 4px 8px; "
                          "font-weight: 600; } QPushButton:hover { background: %2; border-radius: 6px; }")
        .arg(css(t.accent), css(t.surfaceAlt));
}

QPushButton* button(const QString& name, const QString& text, const QString& kind)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // Inside a QDialog a push button is auto-default and could be triggered by Enter in a field;
    // here Enter has its own meaning.
    button->setAutoDefault(false);
    button->setStyleSheet(buttonStyle(kind));
    return button;
}

QLineEdit* lineField(const QString& name, const QString& accessible)
{
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setAccessibleName(accessible);
    return field;
}

// The button Qt places inside a line field for an action: named, so it can be found and pressed.
QToolButton* actionButton(QLineEdit* field, QAction* action, const QString& name)
{
    // QLineEdit offers no accessor for the button, so it is found by comparing default actions.
    // The action must already have been added to the field; without a match the result is null and
    // nothing is named.
    for (QToolButton* button : field->findChildren<QToolButton*>()) {
        if (button->defaultAction() == action) {
            button->setObjectName(name);
            button->setToolTip(action->toolTip());
            button->setCursor(Qt::PointingHandCursor);
            return button;
        }
    }
    return nullptr;
}

// Stacks a caption over the field. The box takes the field as a child through the layout, and
// `captionOut` hands out the caption for callers that need the label itself.
QWidget* labelled(const QString& label, QWidget* field, QLabel** captionOut = nullptr)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    QLabel* head = caption(label);
    head->setBuddy(field);
    column->addWidget(head);
    column->addWidget(field);
    if (captionOut)
        *captionOut = head;
    return box;
}

// Clears the names of a panel on its way out, so nothing finds it before it is gone.
void retire(QWidget* widget)
{
    // The panel vanishes at once, but deletion waits for the event loop. That keeps the widgets
    // valid when the replacement was started by a signal from one of them.
    widget->hide();
    widget->setObjectName(QString());
    for (QObject* child : widget->findChildren<QObject*>())
        child->setObjectName(QString());
    widget->deleteLater();
}

} // namespace

// Keeps a reference to the state, which therefore has to outlive the editor. The first panel is
// built right here, without waiting for a change flag.
LvDetailEditor::LvDetailEditor(LvEditorState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("lv.detailEditor"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(14, 10, 14, 10);
    m_column->setSpacing(8);
    build();
}

// Sums up what decides which widgets are needed, so that equal strings mean the panel can be kept.
// An unlocked position on its first tab with three quantity lines gives "0|0|3|0". The row id is
// not part of it there, so moving on to a similar position reuses the widgets and just loads new
// values. On the quantity tab id and quantity are appended, and another row builds the tab anew.
QString LvDetailEditor::shape() const
{
    const std::optional<ZarnRow> row = m_state.selected();
    if (!row || !m_state.editingId())
        return QStringLiteral("help");
    const QString id = row->text(detailIdKey);
    const bool heading = LvStructure::isHeading(*row);
    const int lines = m_state.quantityLineCounts().value(id, 0);
    QString shape = QStringLiteral("%1|%2|%3|%4")
                        .arg(heading)
                        .arg(heading ? 0 : m_state.detailTab())
                        .arg(lines)
                        .arg(m_state.locked());
    // The quantity tab reads the row's lines when it is built.
    if (!heading && m_state.detailTab() == 1)
        shape += QLatin1Char('|') + id + QLatin1Char('|') + row->text(QStringLiteral("quantity"));
    return shape;
}

// Flags that don't touch the panel are ignored. After that a changed shape costs a full build,
// while a new load of the editor only refills the fields. With neither, the fields are left as
// they are, so a notification during typing does not disturb text or cursor; the derived labels
// are brought up to date in every case.
void LvDetailEditor::rebuild(int flags)
{
    if (!(flags & (LvEditorState::editorChanged | LvEditorState::rowsChanged | LvEditorState::selectionChanged |
                   LvEditorState::statusChanged)))
        return;
    if (shape() != m_shape)
        build();
    else if (m_loads != m_state.editorLoads())
        fill();
    refresh();
}

void LvDetailEditor::build()
{
    // The old names are cleared before the new panel is created, since both exist until the event
    // loop deletes the old one and the new one uses the same names.
    if (m_content)
        retire(m_content);
    m_shape = shape();
    const std::optional<ZarnRow> row = m_state.selected();
    // Dereferencing the row is allowed in the second branch: `shape` returns "help" whenever no
    // row is selected.
    m_content = m_shape == u"help" ? buildHelp() : buildPanel(*row);
    m_column->addWidget(m_content, 1);
    m_content->show();
    fill();
    refresh();
    placeColumn();
}

// Needs no row and connects no signals; the key list comes from LvEditorRules and is laid out in
// two halves.
QWidget* LvDetailEditor::buildHelp()
{
    const ZarnThemeTokens& t = zarn();
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("lv.help"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("keyboard"), 18, t.textMuted.toQColor(), devicePixelRatioF()));
    head->addWidget(icon);
    QLabel* title = textLabel(QStringLiteral("lv.help.title"), 13.5, 700);
    title->setText(QStringLiteral("Bedienung mit der Tastatur"));
    head->addWidget(title, 1);
    column->addLayout(head);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(4);
    const QList<std::pair<QString, QString>> rows = LvEditorRules::keyboardHelp();
    // Two columns of five rows.
    for (int i = 0; i < int(rows.size()); ++i) {
        QLabel* key = textLabel(QStringLiteral("lv.help.key.%1").arg(i), 12, 600);
        key->setText(rows[i].first);
        key->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 4px; "
                                          "padding: 1px 6px;")
                               .arg(css(t.text), css(t.surfaceAlt), css(t.border)));
        QLabel* meaning = textLabel(QStringLiteral("lv.help.text.%1").arg(i), 12);
        meaning->setText(rows[i].second);
        // Rounds up, so an odd entry goes to the left half. With ten entries half is 5, and entry
        // 7 lands in row 2 at grid column 2 with its meaning in column 3. With nine entries the
        // left half has five and the right four.
        const int half = int(rows.size() + 1) / 2;
        const int gridRow = i % half;
        const int gridColumn = (i / half) * 2;
        grid->addWidget(key, gridRow, gridColumn, Qt::AlignLeft);
        grid->addWidget(meaning, gridRow, gridColumn + 1);
    }
    // Columns 1 and 3 hold the meanings and share the spare width; the key columns stay as narrow
    // as their labels.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    column->addLayout(grid);
    column->addStretch(1);
    return card;
}

// Puts a header, a body and a footer together. A heading gets its subtotal in the header, a
// position the two tab chips. Texts that depend on the row are left empty here, because `refresh`
// sets them after the build.
QWidget* LvDetailEditor::buildPanel(const ZarnRow& row)
{
    const ZarnThemeTokens& t = zarn();
    const bool heading = LvStructure::isHeading(row);
    const QString id = row.text(detailIdKey);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("lv.detailPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_icon = new QLabel;
    m_icon->setPixmap(ZarnIcons::pixmap(heading ? QStringLiteral("folder") : QStringLiteral("description"), 18,
                                        t.textMuted.toQColor(), devicePixelRatioF()));
    header->addWidget(m_icon);
    m_title = textLabel(QStringLiteral("lv.detail.title"), 13.5, 700);
    header->addWidget(m_title);
    header->addSpacing(8);
    if (!heading) {
        const QStringList names = {QStringLiteral("Text und Preis"), QStringLiteral("Mengenermittlung")};
        for (int tab = 0; tab < 2; ++tab) {
            auto* chip = new QPushButton(names[tab]);
            chip->setObjectName(QStringLiteral("lv.detailTab.%1").arg(tab));
            chip->setCheckable(true);
            chip->setAutoDefault(false);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setStyleSheet(chipStyle());
            // A checkable button has already toggled itself when clicked arrives. The chip is
            // first set back to the tab the state holds, so a click on the active chip doesn't
            // uncheck it, and a change the state does not make leaves no wrong mark.
            connect(chip, &QPushButton::clicked, this, [this, tab] {
                if (m_chips[tab])
                    m_chips[tab]->setChecked(m_state.detailTab() == tab);
                m_state.setDetailTab(tab);
            });
            m_chips[tab] = chip;
            header->addWidget(chip);
        }
    }
    header->addStretch(1);
    if (heading) {
        m_subtotal = textLabel(QStringLiteral("lv.detail.subtotal"), 13, 700);
        header->addWidget(m_subtotal);
    }
    column->addLayout(header);

    // A heading gets the field view whatever tab number the state holds, since it has no quantity
    // tab.
    QWidget* body = heading || m_state.detailTab() == 0 ? buildFieldView(row) : buildQuantityTab(row);
    column->addWidget(body, 1);

    auto* footer = new QHBoxLayout;
    QLabel* hint = caption(QStringLiteral("Strg+Enter übernimmt · Esc verwirft"));
    footer->addWidget(hint, 1);
    QPushButton* save = button(QStringLiteral("lv.edit.save"), QStringLiteral("Übernehmen"), QStringLiteral("filled"));
    connect(save, &QPushButton::clicked, this, [this] { m_state.commitEditor(); });
    footer->addWidget(save);
    column->addLayout(footer);

    // The whole panel: Ctrl+Enter saves, then the grid; Esc drops the edits. The field view binds
    // its own keys, so these hold for the header, the quantity tab and the footer.
    if (body->objectName() != u"lv.fieldView") {
        // Qt names the Return key of the main block and the Enter key of the number pad
        // separately, so both are bound. If a key were bound here and in the field view too, Qt
        // would call it ambiguous and emit activated for neither, hence the test of the body's
        // name.
        for (const QKeyCombination key : {QKeyCombination(Qt::ControlModifier, Qt::Key_Return),
                                          QKeyCombination(Qt::ControlModifier, Qt::Key_Enter)}) {
            auto* shortcut = new QShortcut(QKeySequence(key), panel);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, [this] { m_state.saveToGrid(); });
        }
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), panel);
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, [this] { m_state.discardToGrid(); });
    }
    return panel;
}

// Builds the scrolling column of short fields on the left and the long text on the right. The line
// fields report through textEdited, which Qt emits for typing but not for setText; values put in
// by `fill` therefore do not return to the state as edits. Read-only states are fixed at build
// time, which is why lock and line count belong to `shape`.
QWidget* LvDetailEditor::buildFieldView(const ZarnRow& row)
{
    const ZarnThemeTokens& t = zarn();
    const bool heading = LvStructure::isHeading(row);
    const bool locked = m_state.locked();
    const QString id = row.text(detailIdKey);
    const int lines = m_state.quantityLineCounts().value(id, 0);
    const LvNorm norm = LvNorm::of(m_state.profileCode());

    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("lv.fieldView"));
    view->setStyleSheet(fieldStyle());
    auto* split = new QHBoxLayout(view);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(14);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Remembered for two later uses: `placeColumn` sets its width, and `fill` scrolls it back to
    // the top for another row.
    m_left = scroll;
    auto* left = new QWidget;
    left->setObjectName(QStringLiteral("lv.fieldColumn"));
    // The object name contains a dot, which a style sheet would take as the start of a class
    // selector, so it is escaped. Naming the widget keeps the transparent background from
    // spreading to the fields.
    left->setStyleSheet(QStringLiteral("QWidget#lv\\.fieldColumn { background: transparent; }"));
    auto* form = new QVBoxLayout(left);
    form->setContentsMargins(0, 0, 4, 0);
    form->setSpacing(6);
    scroll->setWidget(left);
    scroll->viewport()->setAutoFillBackground(false);
    split->addWidget(scroll);

    m_oz = lineField(QStringLiteral("lv.edit.oz"), QStringLiteral("OZ"));
    m_oz->setPlaceholderText(m_state.mask().example());
    m_oz->setReadOnly(locked);
    m_oz->setFixedWidth(120);
    connect(m_oz, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.editField(Field::oz, text); });
    const QString textLabelText = heading ? QStringLiteral("Bezeichnung") : QStringLiteral("Kurztext");
    m_text = lineField(QStringLiteral("lv.edit.text"), textLabelText);
    m_text->setReadOnly(locked);
    connect(m_text, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state.editField(Field::shortText, text); });
    // Return in this field saves and goes on to the grid, without the Ctrl that the long text
    // needs for a line break of its own.
    connect(m_text, &QLineEdit::returnPressed, this, [this] { m_state.saveToGrid(); });
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(labelled(QStringLiteral("OZ"), m_oz));
    first->addWidget(labelled(textLabelText, m_text), 1);
    form->addLayout(first);

    // A heading has number, name and long text; everything in this block exists for positions
    // alone, so the later methods test these pointers before use.
    if (!heading) {
        m_qty = lineField(QStringLiteral("lv.edit.qty"), LvEditorRules::quantityLabel(lines));
        m_qty->setAlignment(Qt::AlignRight);
        // With quantity lines the number is not typed here even when the list is unlocked. The
        // calculator action is added in every case, so the lines stay reachable from a read-only
        // field.
        m_qty->setReadOnly(locked || lines > 0);
        connect(m_qty, &QLineEdit::textEdited, this,
                [this](const QString& text) { m_state.editField(Field::quantity, text); });
        QAction* calc = m_qty->addAction(
            ZarnIcons::icon(QStringLiteral("calculate"), 18, (lines > 0 ? t.accent : t.textMuted).toQColor()),
            QLineEdit::TrailingPosition);
        calc->setToolTip(QStringLiteral("Mengenermittlung (Rechenansätze)"));
        connect(calc, &QAction::triggered, this, [this] { m_state.openQuantities(); });
        actionButton(m_qty, calc, QStringLiteral("lv.edit.qtyCalc"));

        m_unit = lineField(QStringLiteral("lv.edit.unit"), QStringLiteral("EH"));
        m_unit->setReadOnly(locked);
        m_unit->setFixedWidth(90);
        connect(m_unit, &QLineEdit::textEdited, this,
                [this](const QString& text) { m_state.editField(Field::unit, text); });
        // The list is offered when the norm of the profile has units and the field may be changed.
        // It is a help, not a limit, as other units can still be typed.
        if (!norm.units().isEmpty() && !locked) {
            QAction* menu =
                m_unit->addAction(ZarnIcons::icon(QStringLiteral("arrow_drop_down"), 18, t.textMuted.toQColor()),
                                  QLineEdit::TrailingPosition);
            menu->setToolTip(QStringLiteral("Einheiten ") + norm.label());
            connect(menu, &QAction::triggered, this, [this, units = norm.units()] {
                auto* list = new QMenu(this);
                list->setObjectName(QStringLiteral("lv.edit.unitMenu.list"));
                // A new menu is made on every click, so a closed one has to delete itself or they
                // would pile up under the editor.
                list->setAttribute(Qt::WA_DeleteOnClose);
                for (const QString& unit : units) {
                    QAction* item = list->addAction(unit);
                    item->setObjectName(QStringLiteral("lv.edit.unit.") + unit);
                    connect(item, &QAction::triggered, this, [this, unit] {
                        // The menu belongs to the editor and not to the panel, so it can still be
                        // open after the field was deleted.
                        if (!m_unit)
                            return;
                        m_unit->setText(unit);
                        // setText does not emit textEdited, so the state has to be told of the
                        // chosen unit explicitly.
                        m_state.editField(Field::unit, unit);
                    });
                }
                // Opens at the lower left corner of the field, or at the cursor if the field is
                // gone. `popup` returns at once, so the choice arrives later through the items'
                // handlers.
                list->popup(m_unit ? m_unit->mapToGlobal(QPoint(0, m_unit->height())) : QCursor::pos());
            });
            actionButton(m_unit, menu, QStringLiteral("lv.edit.unitMenu"));
        }

        m_ep = lineField(QStringLiteral("lv.edit.ep"), QStringLiteral("EP (Kalk.)"));
        m_ep->setAlignment(Qt::AlignRight);
        m_ep->setReadOnly(locked);
        connect(m_ep, &QLineEdit::textEdited, this,
                [this](const QString& text) { m_state.editField(Field::ep, text); });
        auto* second = new QHBoxLayout;
        second->setSpacing(10);
        QLabel* qtyCaption = nullptr;
        second->addWidget(labelled(LvEditorRules::quantityLabel(lines), m_qty, &qtyCaption), 1);
        m_qtyLabel = qtyCaption;
        second->addWidget(labelled(QStringLiteral("EH"), m_unit));
        second->addWidget(labelled(QStringLiteral("EP (Kalk.)"), m_ep), 1);
        form->addLayout(second);

        m_total = textLabel(QStringLiteral("lv.edit.total"), 13, 700);
        m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->addWidget(m_total);

        m_kind = new QComboBox;
        m_kind->setAccessibleName(QStringLiteral("Positionsart"));
        // Items are added in the order of `LvPositionKind::all()`. The handler below and `refresh`
        // translate between index and kind through that same list, so sorting or filtering the box
        // alone would select wrong kinds.
        for (const LvPositionKind kind : LvPositionKind::all())
            m_kind->addItem(LvEditorRules::kindItem(kind, norm.family()), kind.code());
        m_kind->setEnabled(!locked);
        // Qt emits activated for a choice by the user and not for setCurrentIndex, so the
        // selection made in `refresh` does not come back as a change.
        connect(m_kind, &QComboBox::activated, this,
                [this](int index) { m_state.setKind(LvPositionKind::all().value(index)); });
        m_kindInfo = caption(QString());
        m_kindInfo->setObjectName(QStringLiteral("lv.edit.kindInfo"));
        m_kindInfo->setWordWrap(true);
        // Room for two lines of text and 2 pixels: at a line spacing of 14 this is 30 pixels.
        m_kindInfo->setMaximumHeight(QFontMetrics(m_kindInfo->font()).lineSpacing() * 2 + 2);
        auto* kindBox = new QVBoxLayout;
        kindBox->setSpacing(3);
        kindBox->addWidget(labelled(QStringLiteral("Positionsart"), m_kind));
        kindBox->addWidget(m_kindInfo);
        form->addLayout(kindBox);

        auto* link = new QHBoxLayout;
        m_cost = textLabel(QStringLiteral("lv.edit.costLink"), 12);
        link->addWidget(m_cost, 1);
        QPushButton* assign =
            button(QStringLiteral("lv.edit.assign"), QStringLiteral("Zuordnen"), QStringLiteral("text"));
        connect(assign, &QPushButton::clicked, this, [this] { m_state.assignCostItem(); });
        link->addWidget(assign);
        form->addLayout(link);
    }
    form->addStretch(1);

    m_long = new QPlainTextEdit;
    m_long->setObjectName(QStringLiteral("lv.edit.long"));
    const QString longLabel = heading ? QStringLiteral("Vorbemerkung") : QStringLiteral("Langtext");
    m_long->setAccessibleName(longLabel);
    m_long->setReadOnly(locked);
    // Tab moves on to the next widget instead of putting a tab character into the text.
    m_long->setTabChangesFocus(true);
    // QPlainTextEdit has no signal for typing alone; textChanged also comes from setPlainText. The
    // `m_filling` flag filters out the changes made by `fill`, which would otherwise be reported
    // as edits.
    connect(m_long, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling && m_long)
            m_state.editField(Field::longText, m_long->toPlainText());
    });
    auto* longBox = new QVBoxLayout;
    longBox->setSpacing(3);
    longBox->addWidget(caption(longLabel));
    longBox->addWidget(m_long, 1);
    split->addLayout(longBox, 1);

    // The state supplies the keys together with their actions. The shortcuts belong to the view,
    // so they work while focus is inside it and disappear with it when the panel is replaced.
    for (const auto& [key, action] : m_state.detailKeys()) {
        auto* shortcut = new QShortcut(QKeySequence(key), view);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    }
    return view;
}

// Builds the frame of the tab and starts the read of the row's lines. The widgets for the lines
// are made in `showLines`, which takes the result when it arrives.
QWidget* LvDetailEditor::buildQuantityTab(const ZarnRow& row)
{
    const QString id = row.text(detailIdKey);
    const int count = m_state.quantityLineCounts().value(id, 0);
    // Ties the result of the read to this very tab. Row "a7" with 3 lines and quantity 12.5 gives
    // "qtytab-a7-3-12.5"; a different row, line count or quantity gives a different key.
    const QString key = QStringLiteral("qtytab-%1-%2-%3").arg(id).arg(count).arg(row.text(QStringLiteral("quantity")));
    auto* tab = new QWidget;
    tab->setObjectName(key);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    m_tabInfo = textLabel(QStringLiteral("lv.qtyTab.info"), 12.5);
    head->addWidget(m_tabInfo, 1);
    m_tabButton = button(QStringLiteral("lv.qtyTab.edit"), QString(), QStringLiteral("tonal"));
    m_tabButton->setIcon(ZarnIcons::icon(QStringLiteral("calculate"), 18, zarn().accent.toQColor()));
    connect(m_tabButton, &QPushButton::clicked, this, [this] { m_state.openQuantities(); });
    head->addWidget(m_tabButton);
    column->addLayout(head);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("lv.qtyTab.lines"));
    list->setStyleSheet(QStringLiteral("QWidget#lv\\.qtyTab\\.lines { background: transparent; }"));
    m_lineList = new QVBoxLayout(list);
    m_lineList->setContentsMargins(0, 0, 0, 0);
    m_lineList->setSpacing(0);
    // This stretch remains the last item of the list. `showLines` inserts before it and, when
    // clearing, stops at one remaining item.
    m_lineList->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    m_tabSum = textLabel(QStringLiteral("lv.qtyTab.sum"), 13, 700);
    m_tabSum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_tabSum->hide();
    column->addWidget(m_tabSum);
    // Until the lines are read it shows a position without lines.
    showLines(key, row, {});
    // The reading lambda takes just the id by value and touches neither widgets nor the state. The
    // receiving one carries the key and a copy of the row, since the selection may have moved on
    // by then.
    ZarnAsync::run(
        this, [id] { return AvaLvStructureRepository(ZarnDatabase::instance()).quantityLines(id); },
        [this, key, row](ZarnRows lines) { showLines(key, row, lines); }, [](std::exception_ptr) {});
    return tab;
}

// Fills the quantity tab, but only if the current panel contains the widget named `key`. If the
// user goes from one row to another before the first read is done, that result finds no such
// widget and is dropped; `retire` helps by clearing the names of the old panel.
void LvDetailEditor::showLines(const QString& key, const ZarnRow& row, const ZarnRows& lines)
{
    if (!m_content || !m_lineList || !m_content->findChild<QWidget*>(key))
        return;
    const ZarnThemeTokens& t = zarn();
    const int count = int(lines.size());
    const QString unit = row.text(QStringLiteral("unit")).trimmed();
    m_tabInfo->setText(LvEditorRules::quantityTabInfo(count));
    m_tabButton->setText(LvEditorRules::quantityTabButton(count, m_state.locked()));
    // Removes the old lines from the front until the stretch is left. takeAt hands over the layout
    // item without its widget being deleted, so both are deleted here.
    while (m_lineList->count() > 1) {
        QLayoutItem* item = m_lineList->takeAt(0);
        delete item->widget();
        delete item;
    }
    // The number shown to the user starts at 1, while the object names count from 0.
    for (int i = 0; i < count; ++i) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("lv.qtyTab.line.%1").arg(i));
        line->setFixedHeight(28);
        auto* cells = new QHBoxLayout(line);
        cells->setContentsMargins(4, 0, 4, 0);
        cells->setSpacing(10);
        QLabel* number = textLabel(QString(), 12);
        number->setText(QString::number(i + 1));
        number->setFixedWidth(24);
        number->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
        const QString label = lines[i].text(QStringLiteral("label"));
        QLabel* name = textLabel(QString(), 12);
        // A long label is cut to 220 pixels with an ellipsis, the same width the cell has, and the
        // tooltip keeps the full text.
        name->setText(QFontMetrics(name->font()).elidedText(label, Qt::ElideRight, 220));
        name->setToolTip(label);
        name->setFixedWidth(220);
        QLabel* formula = textLabel(QString(), 12);
        formula->setText(lines[i].text(QStringLiteral("formula")));
        QLabel* result = textLabel(QStringLiteral("lv.qtyTab.result.%1").arg(i), 12, 600);
        result->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        result->setText(LvEditorRules::quantityWithUnit(lines[i].optReal(QStringLiteral("result")), unit));
        cells->addWidget(number);
        cells->addWidget(name);
        cells->addWidget(formula, 1);
        cells->addWidget(result);
        m_lineList->insertWidget(i, line);
        line->show();
    }
    m_tabSum->setVisible(count > 0);
    // The sum is the quantity stored in the row, not an addition of the results above; a missing
    // value is shown as 0.
    m_tabSum->setText(QStringLiteral("Menge ") +
                      LvEditorRules::quantityWithUnit(row.optReal(QStringLiteral("quantity")).value_or(0.0), unit));
}

// Copies the state's fields into whichever widgets exist. It may run on a fresh panel or on one
// kept from another row with the same shape.
void LvDetailEditor::fill()
{
    // Noted first, so the next `rebuild` can tell whether the editor has been loaded again since.
    m_loads = m_state.editorLoads();
    const QString id = m_state.editingId().value_or(QString());
    // The scroll position is reset for a different row only; reloading the same row leaves it
    // where the user had it.
    if (id != m_filledId) {
        m_filledId = id;
        // Another row starts at the top of its fields, as a new panel would.
        if (auto* scroll = qobject_cast<QScrollArea*>(m_left.data()))
            scroll->verticalScrollBar()->setValue(0);
    }
    const LvEditorRules::DetailFields& f = m_state.detailFields();
    // Equal text is not set again, because setText moves the cursor to the end and clears the undo
    // history. Fields the panel lacks are skipped.
    const auto put = [](QLineEdit* field, const QString& text) {
        if (field && field->text() != text)
            field->setText(text);
    };
    put(m_oz, f.oz);
    put(m_text, f.shortText);
    put(m_qty, f.quantity);
    put(m_unit, f.unit);
    put(m_ep, f.ep);
    if (m_long && m_long->toPlainText() != f.longText) {
        // Tells the textChanged handler that this change comes from the program; the signal is
        // emitted during the call, so the flag can be cleared right after it.
        m_filling = true;
        m_long->setPlainText(f.longText);
        m_filling = false;
    }
}

// Updates what is worked out from row and state: title, subtotal, chips, total, kind and cost
// link. The typed fields are not touched, so it can run after every notification, even while the
// user is typing.
void LvDetailEditor::refresh()
{
    const std::optional<ZarnRow> row = m_state.selected();
    if (!row || m_shape == u"help")
        return;
    const int index = m_state.selectedIndex();
    if (m_title)
        m_title->setText(LvEditorRules::detailTitle(*row, m_state.level(index), m_state.profileCode()));
    const QString id = row->text(detailIdKey);
    const int lines = m_state.quantityLineCounts().value(id, 0);
    // An id without an entry in the subtotals counts as 0.
    if (m_subtotal)
        m_subtotal->setText(ZarnFormat::money(m_state.subtotals().value(id, 0.0)));
    for (int tab = 0; tab < 2; ++tab)
        if (m_chips[tab]) {
            // Both chips are set from the state, which makes them exclusive without a button
            // group. The second one also carries the number of quantity lines, which changes from
            // row to row.
            m_chips[tab]->setChecked(m_state.detailTab() == tab);
            if (tab == 1)
                m_chips[tab]->setText(LvEditorRules::quantityChip(lines));
        }
    const LvEditorRules::DetailFields& f = m_state.detailFields();
    if (m_total)
        m_total->setText(LvEditorRules::detailTotal(f));
    if (m_kind) {
        // The name contains the row id, and the box is reused for rows of the same shape, so it
        // has to be renamed here and not once at build time.
        m_kind->setObjectName(QStringLiteral("lv.edit.kind.") + id);
        m_kind->setCurrentIndex(int(LvPositionKind::all().indexOf(f.kind)));
    }
    if (m_kindInfo)
        m_kindInfo->setText(LvEditorRules::kindExplanation(f.kind));
    if (m_cost)
        m_cost->setText(LvEditorRules::costLink(row->text(QStringLiteral("zarn_id"))));
}

// Null before a field view was first built and after the last one was deleted, so callers have to
// check it before setting the focus.
QLineEdit* LvDetailEditor::shortTextField() const
{
    return m_text.data();
}

// Replaces the whole panel even though its shape is unchanged; `fill` then puts the state's field
// values into the new widgets.
void LvDetailEditor::restyle()
{
    // Every colour comes from the theme when the panel is built.
    build();
}

void LvDetailEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeColumn();
}

// Gives the left column half the editor's width, between 280 and 470 pixels: 800 gives 400, 500
// gives 280 and 1200 gives 470. The long text takes the rest. It runs after each build as well as
// on resizing, because a new scroll area starts without a fixed width; the help and the quantity
// tab have no such column.
void LvDetailEditor::placeColumn()
{
    if (m_left)
        m_left->setFixedWidth(std::clamp(width() / 2, 280, 470));
}
