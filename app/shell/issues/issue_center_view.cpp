/*
 * Shows issues as painted rows and turns mouse, keyboard and keyed presses into signals; it
 * changes no issue itself. Hit testing, tooltips and editor placement take their geometry from
 * IssueRowPainter::hitRegions(), asked with the view's one style. A completed click and press()
 * both end in activate(), which opens the inline editor, a menu or the deadline picker, or emits a
 * signal directly. Measured row heights sit in a cache that runs parallel to the model's rows, so
 * the cache has to learn of each model change before the list view lays out.
 */
#include "shell/issues/issue_center_view.h"

#include "core/profile/profile_directory.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"
#include "core/util/zarn_clock.h"
#include "shell/issues/issue_center_logic.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtMath>
#include <algorithm>
#include <memory>

namespace {

// Both the range offered by the deadline calendar and the limits for its start date, so the first
// must not lie after the last: std::clamp() requires that order. A stored deadline of 4 May 2019
// opens the calendar at 1 January 2020.
const QDate firstPickable(2020, 1, 1);
const QDate lastPickable(2100, 1, 1);

// The item rectangle includes the gap below the row that sizeHint() adds; this takes it off again.
// Painting, hit testing and editor placement all go through here and so agree on the row's box,
// and a click into the gap hits nothing.
QRectF boxOf(const QRect& item)
{
    return QRectF(item).adjusted(0, 0, 0, -IssueRowPainter::rowGap);
}

// "issue.<part>.<displayId>" split into part and displayId.
bool splitKey(const QString& key, QString* part, QString* displayId)
{
    // Exactly three non-empty pieces are needed: "issue.menu.A-12" gives "menu" and "A-12", while
    // a display id that itself contains a dot is refused. On failure the two outputs keep their
    // old values.
    const QStringList pieces = key.split(QLatin1Char('.'));
    if (pieces.size() != 3 || pieces[0] != QLatin1String("issue") || pieces[1].isEmpty() || pieces[2].isEmpty())
        return false;
    *part = pieces[1];
    *displayId = pieces[2];
    return true;
}

// One entry of a row's menus, painted here: 48 high, and in its own ink, since the program's menu
// style sheet gives every entry one text colour and the delete entry is red.
class IssueMenuEntry : public QWidget {
public:
    IssueMenuEntry(QMenu* menu, QAction* action, const QString& icon, const QColor& ink)
        : QWidget(menu), m_menu(menu), m_action(action), m_icon(icon), m_ink(ink)
    {
        // Clicks and moves go on to the menu, which highlights and triggers its entries.
        setFocusPolicy(Qt::NoFocus);
        // A change of the active action concerns two entries, so each one repaints on every
        // hovered(): the new one draws its highlight and the former one loses it.
        connect(menu, &QMenu::hovered, this, [this] { update(); });
    }
    QSize sizeHint() const override
    {
        // Text start plus text width, rounded up, plus 24 of space on the right: a text 100.3 wide
        // gives 143 + 24 = 167. The action's text must be set before the menu is measured.
        return {qCeil(textLeft + QFontMetricsF(font()).horizontalAdvance(m_action->text())) + 24, 48};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& t = zarn();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && m_menu->activeAction() == m_action) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accentSoft.toQColor());
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        // An invalid colour stands for the theme's text colour. The disabled state is applied
        // last, so it also mutes an entry that was given its own ink.
        QColor ink = m_ink.isValid() ? m_ink : t.text.toQColor();
        if (!isEnabled())
            ink = t.textMuted.toQColor();
        if (!m_icon.isEmpty())
            p.drawPixmap(QPointF(12, (height() - 18) / 2.0), ZarnIcons::pixmap(m_icon, 18, ink, devicePixelRatioF()));
        p.setPen(ink);
        p.drawText(QRectF(textLeft, 0, width() - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m_action->text());
    }

private:
    static constexpr double textLeft = 42.0;
    QMenu* m_menu;
    QAction* m_action;
    QString m_icon;
    QColor m_ink;
};

// The action a row part runs by itself (not through a menu or an editor).
std::optional<IssueRowAction> partAction(const QString& part)
{
    // For these four actions the painter's part name and the action's key must be the same word.
    // The other actions are not matched here, so a part called "history" yields nothing; they are
    // reached through the row menu.
    for (IssueRowAction action :
         {IssueRowAction::comments, IssueRowAction::attachments, IssueRowAction::locate, IssueRowAction::done})
        if (part == issueRowActionKey(action))
            return action;
    return std::nullopt;
}

// Each opening builds a new menu that deletes itself on closing. popup() returns at once, so the
// menu outlives the function that opened it, and whatever its entries need later must be captured
// by value.
QMenu* rowMenu(QWidget* parent, const QString& name)
{
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(name);
    menu->setStyleSheet(
        QStringLiteral("QMenu::separator { height: 1px; margin: 7px 8px; background: %1; }").arg(css(zarn().border)));
    return menu;
}

// The menu owns the action and the action owns its widget, so closing the menu frees all three.
// Disabling the returned action also disables the widget, which is what the entry's painting
// checks.
QAction* addEntry(QMenu* menu, const QString& text, const QString& icon = {}, const QColor& ink = {})
{
    auto* action = new QWidgetAction(menu);
    action->setText(text);
    action->setDefaultWidget(new IssueMenuEntry(menu, action, icon, ink));
    menu->addAction(action);
    return action;
}

} // namespace

// These words serve both as row part names in partAction() and as the text form of a queued
// action, so changing one affects both uses. Note that remove is spelled "delete". The switch has
// no default, which lets a compiler warn about a new action; the empty string after it covers
// values outside the enum.
QString issueRowActionKey(IssueRowAction action)
{
    switch (action) {
    case IssueRowAction::edit:
        return QStringLiteral("edit");
    case IssueRowAction::open:
        return QStringLiteral("open");
    case IssueRowAction::history:
        return QStringLiteral("history");
    case IssueRowAction::comments:
        return QStringLiteral("comments");
    case IssueRowAction::attachments:
        return QStringLiteral("attachments");
    case IssueRowAction::locate:
        return QStringLiteral("locate");
    case IssueRowAction::done:
        return QStringLiteral("done");
    case IssueRowAction::remove:
        return QStringLiteral("delete");
    }
    return {};
}

// ---- delegate -------------------------------------------------------------------

// Paints the rows and runs the inline editors. One editor at a time: the field it edits is set
// before the view opens it. Enter (with any modifiers) and leaving the field commit, Escape
// cancels; a commit reports only a text that differs from the row's present value.
class IssueCenterDelegate : public QStyledItemDelegate {
public:
    explicit IssueCenterDelegate(IssueCenterView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const IssueCenterRow& row = m_view->issueModel()->at(index.row());
        // Only the row under the mouse is painted with a copy of the style that names the hovered
        // part. The shared style stays without one, which keeps the highlight to a single row.
        if (!m_view->m_hoverPart.isEmpty() && row.id == m_view->m_hoverRow) {
            IssueRowStyle hovered = m_view->m_style;
            hovered.hoveredPart = m_view->m_hoverPart;
            IssueRowPainter::paint(*p, boxOf(option.rect), row, hovered);
            return;
        }
        IssueRowPainter::paint(*p, boxOf(option.rect), row, m_view->m_style);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The height comes from the view's cache, because the list view asks for the hint of row
        // after row during a layout and measuring text each time would be slow.
        return {m_view->viewport()->width(), m_view->rowHeight(index.row()) + qRound(IssueRowPainter::rowGap)};
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        // The position is in viewport coordinates, as hitAt() expects. Without a text the tooltip
        // still showing from another part is hidden, and true is returned so that no default
        // handling follows. With a text, the region's rectangle makes the tooltip vanish once the
        // mouse leaves that part.
        const std::optional<IssueCenterView::Hit> hit = m_view->hitAt(event->pos());
        if (!hit || hit->region.tooltip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(event->globalPos(), hit->region.tooltip, m_view->viewport(),
                           hit->region.rect.toAlignedRect());
        return true;
    }

    // The field must be set first: edit() creates, fills and places the editor before it returns,
    // and all three steps read m_field.
    void begin(const QModelIndex& index, IssueRowField field)
    {
        m_field = field;
        m_view->edit(index);
    }

    // Both checks are needed: the pointer goes null with the editor, and the index turns invalid
    // when the row is removed under an editor that is still open.
    bool editing() const { return m_editor && m_index.isValid(); }
    bool editingField(int row, IssueRowField field) const
    {
        return editing() && m_index.row() == row && m_field == field;
    }

    // Closes the open editor; with `commit` its text goes out when it differs from the row's value.
    void finish(bool commit)
    {
        // Closing the editor can take the focus from it, and that FocusOut calls finish(true)
        // again from within closeEditor(). The flag stops this nested call; without it, Escape
        // could end up committing the text it was meant to drop. With no editor open the call does
        // nothing, so press() need not ask first.
        if (!m_editor || m_finishing)
            return;
        m_finishing = true;
        const QPointer<QWidget> editor = m_editor;
        const QString text = textOf(editor);
        const bool rowLives = m_index.isValid();
        // Text, row and field are copied before closing, since closing leads to destroyEditor()
        // and clears m_editor. The row is a copy also because a receiver of the signal below may
        // replace the model's rows.
        const IssueCenterRow row = rowLives ? m_view->issueModel()->at(m_index.row()) : IssueCenterRow{};
        const IssueRowField field = m_field;
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        m_finishing = false;
        // Emitted last, with the editor closed and the flag reset, so a receiver may change rows
        // or start another edit. If a refresh has already brought the very text the user typed,
        // nothing goes out. If the row has been removed, the text is dropped.
        if (commit && rowLives && text != IssueRowPainter::fieldValue(row, field))
            emit m_view->textCommitted(row.id, field, text);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const IssueCenterRow& row = m_view->issueModel()->at(index.row());
        const IssueRowFonts& fonts = m_view->m_style.fonts;
        const QFont font = m_field == IssueRowField::title ? fonts.title : fonts.cell;
        const ZarnThemeTokens& t = zarn();
        QWidget* editor = nullptr;
        if (m_field == IssueRowField::description) {
            auto* field = new QPlainTextEdit(parent);
            // Tab leaves the description instead of inserting a tab character, and leaving
            // commits, as in the single-line fields.
            field->setTabChangesFocus(true);
            field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            field->setPlaceholderText(IssueRowPainter::placeholder(m_field));
            editor = field;
        } else {
            auto* field = new QLineEdit(parent);
            field->setPlaceholderText(IssueRowPainter::placeholder(m_field));
            editor = field;
        }
        editor->setFont(font);
        editor->setObjectName(QStringLiteral("issue.edit.") + IssueRowPainter::partOf(m_field) + QLatin1Char('.') +
                              row.issue->displayId());
        // A font from a style sheet wins over setFont(), so the sheet names the same font that
        // updateEditorGeometry() measures. Border and padding here are part of that calculation
        // too and must change together with it.
        editor->setStyleSheet(QStringLiteral("QLineEdit, QPlainTextEdit { background: %1; color: %2;"
                                             " border: 1.5px solid %3; border-radius: 6px; padding: 6px 7px; %4 }")
                                  .arg(css(t.surface),
                                       css(m_field == IssueRowField::description ? t.textMuted : t.text), css(t.accent),
                                       cssFont(font)));
        m_editor = editor;
        m_index = index;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Only once: while the editor is open a refresh must not replace what the user typed.
        if (editor->property("issueFilled").toBool())
            return;
        editor->setProperty("issueFilled", true);
        const QString value = IssueRowPainter::fieldValue(m_view->issueModel()->at(index.row()), m_field);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(value);
            line->selectAll();
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
            text->setPlainText(value);
            text->selectAll();
        }
    }

    // Commits go through finish(), which compares with the row's present value.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        const IssueCenterRow& row = m_view->issueModel()->at(index.row());
        const QString part = IssueRowPainter::partOf(m_field);
        for (const IssueRowRegion& region : IssueRowPainter::hitRegions(boxOf(option.rect), row, m_view->m_style)) {
            if (region.part != part)
                continue;
            // The field needs its padding around as many lines as the cell shows, centred on it.
            const double lineHeight = QFontMetricsF(editor->font()).height();
            // The cell's height less 8 is divided by the line height, and the result is at least
            // one line. With lines of 17, a cell 44 high gives 36 / 17, so 2 lines; the editor
            // needs 34 + 12 + 3 = 49 and grows by 2.5 above and below. The 12 is the vertical
            // padding and the 3 is the two borders of 1.5. A cell that is high enough keeps its
            // size.
            const int lines = std::max(1, qRound((region.rect.height() - 8) / lineHeight));
            const double needed = lines * lineHeight + 2 * 6 + 3;
            QRectF rect = region.rect;
            if (rect.height() < needed)
                rect.adjust(0, -(needed - rect.height()) / 2, 0, (needed - rect.height()) / 2);
            editor->setGeometry(rect.toAlignedRect());
            return;
        }
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        // Qt deletes the editor later, not here, so the guarded pointer would stay set for a while
        // and editing() would still report an open field. The comparison protects a newer editor
        // when an older one is destroyed after it.
        if (editor == m_editor)
            m_editor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        // The inherited filter is used only for objects other than the open editor. For the editor
        // it would commit through setModelData(), which is empty here, and the typed text would be
        // lost.
        if (!editor || editor != m_editor)
            return QStyledItemDelegate::eventFilter(object, event);
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // The window's shortcuts must not take Enter and Escape from the field.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                event->accept();
                return true;
            }
            return false;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                finish(false);
                return true;
            }
            // Return and the keypad's Enter are different keys. Neither reaches the text field, so
            // in the description they commit as well instead of starting a new line.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                finish(true);
                return true;
            }
            return false;
        }
        case QEvent::FocusOut: {
            // The field's own context menu and a window in front keep it open.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                finish(true);
            // The field still gets its own focus handling. That works even after finish(), because
            // a closed editor is deleted only once control is back in the event loop.
            return false;
        }
        default:
            return false;
        }
    }

private:
    static QString textOf(const QWidget* editor)
    {
        if (auto* line = qobject_cast<const QLineEdit*>(editor))
            return line->text();
        if (auto* text = qobject_cast<const QPlainTextEdit*>(editor))
            return text->toPlainText();
        return {};
    }

    IssueCenterView* m_view;
    // These are mutable because Qt declares createEditor() and destroyEditor() const. The
    // persistent index follows the edited row when others are inserted or removed above it, so a
    // commit reaches the right issue even after a refresh.
    mutable QPointer<QWidget> m_editor;
    mutable QPersistentModelIndex m_index;
    mutable IssueRowField m_field = IssueRowField::title;
    bool m_finishing = false;
};

// ---- model ----------------------------------------------------------------------

IssueCenterModel::IssueCenterModel(QObject* parent)
    : ZarnListModel({Column::ofText(QStringLiteral("Vorgang"), {.flex = 1},
                                    [](const IssueCenterRow& row) { return row.issue->title; })},
                    parent)
{
}

// Without the editable flag the view's edit() would refuse to open a field. The selectable flag is
// left out: a row's selection is part of its data and changes through selectionToggled(), not
// through the list's selection model.
Qt::ItemFlags IssueCenterModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::NoItemFlags;
}

// ---- view -----------------------------------------------------------------------

IssueCenterView::IssueCenterView(QWidget* parent)
    : QListView(parent), m_model(new IssueCenterModel(this)), m_delegate(new IssueCenterDelegate(this))
{
    // Signal spies and the probe read a queued action as its key.
    static const bool actionAsText = QMetaType::registerConverter<IssueRowAction, QString>(&issueRowActionKey);
    Q_UNUSED(actionAsText);
    m_style = IssueRowStyle::current(ZarnClock::today());
    m_style.avatar = [this](const QString& name, const QString& firm) { return avatarLook(name, firm); };
    // Before the list view's own connections, so the heights follow a change before it lays out.
    followModel();
    setModel(m_model);
    setItemDelegate(m_delegate);
    ZarnPaintedList::setUp(this);
    // The last row also carries a gap below it, so the bottom margin is smaller by that gap and
    // the visible space is equal on all sides. With a margin of 16 and a gap of 6 the bottom
    // margin would be 10.
    setViewportMargins(listMargin, listMargin, listMargin, listMargin - qRound(IssueRowPainter::rowGap));
    verticalScrollBar()->setSingleStep(24);

    // After these changes another row may lie under a mouse that has not moved, so the highlight
    // is dropped until the next mouse move finds the part again.
    const auto dropHover = [this] { setHover({}, {}); };
    connect(m_model, &QAbstractItemModel::layoutChanged, this, dropHover);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, dropHover);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, dropHover);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &IssueCenterView::applyTheme);
    // Avatar looks are kept per name and firm once resolved, so the cache has to be emptied before
    // the repaint or the old looks would be drawn again.
    connect(&ProfileDirectory::instance(), &ProfileDirectory::changed, this, [this] {
        m_avatars.clear();
        viewport()->update();
    });
}

IssueCenterView::~IssueCenterView() = default;

// Keeps m_heights at one entry per model row, in the same order; a blank entry means not yet
// measured. The model's last index is inclusive, hence the + 1: inserting rows 3 to 4 puts two
// blank entries at 3, and the former entry 3 becomes entry 5.
void IssueCenterView::followModel()
{
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        m_heights.insert(m_heights.begin() + first, size_t(last - first + 1), CachedHeight{});
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        m_heights.erase(m_heights.begin() + first, m_heights.begin() + last + 1);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { m_heights.assign(size_t(m_model->rowCount()), CachedHeight{}); });
    // A move (the rows in another order) is rare: the heights go along by id.
    auto byId = std::make_shared<QHash<QString, CachedHeight>>();
    // Runs while the model still has its old order, the last moment at which a height can be
    // matched to its row's id. The map is shared by this handler and the next and lives as long as
    // their connections.
    connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this, byId] {
        byId->clear();
        for (size_t row = 0; row < m_heights.size() && row < m_model->rows().size(); ++row)
            if (m_heights[row].width > 0)
                byId->insert(m_model->rows()[row].id, m_heights[row]);
    });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this, byId] {
        // Starts from blank entries sized to the present row count. An id that is not in the map
        // gets a blank entry from value() and is measured when next asked for.
        m_heights.assign(size_t(m_model->rowCount()), CachedHeight{});
        for (size_t row = 0; row < m_heights.size(); ++row)
            m_heights[row] = byId->value(m_model->rows()[row].id);
        byId->clear();
    });
}

void IssueCenterView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // Past QListView's own, which lays out every row again.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (topLeft.isValid() && bottomRight.isValid())
        rowsChanged(topLeft.row(), bottomRight.row());
}

void IssueCenterView::setRows(std::vector<IssueCenterRow> rows)
{
    m_model->setRows(std::move(rows));
}

void IssueCenterView::setToday(const QDate& today)
{
    if (today == m_style.today)
        return;
    // Only a repaint follows and the cached heights stay, so the date must not influence how high
    // a row is.
    m_style.today = today;
    viewport()->update();
}

bool IssueCenterView::editing() const
{
    return m_delegate->editing();
}

int IssueCenterView::rowHeight(int row) const
{
    const int width = viewport()->width();
    // A row beyond the cache is measured without being stored, which keeps the answer right even
    // if the view asks before the cache has caught up with the model.
    if (row < 0 || size_t(row) >= m_heights.size())
        return qCeil(IssueRowPainter::heightFor(width, m_model->at(row), m_style));
    CachedHeight& cached = m_heights[size_t(row)];
    // The width is part of the entry, so a resize needs no clearing: when the scroll bar narrows
    // the viewport from 800 to 785, each row is measured again the first time it is asked for.
    if (cached.width != width)
        cached = {width, qCeil(IssueRowPainter::heightFor(width, m_model->at(row), m_style))};
    return cached.height;
}

void IssueCenterView::rowsChanged(int first, int last)
{
    // Lay out again only when a height moved.
    bool moved = false;
    const int width = viewport()->width();
    for (int row = first; row <= last && size_t(row) < m_heights.size(); ++row) {
        // The entry is blanked so that rowHeight() really measures again; at an unchanged width it
        // would return the old height. A row going from 64 to 84 asks for a layout, one staying at
        // 64 does not. An entry never measured at this width also asks for one, and its height is
        // then taken during that layout.
        const CachedHeight before = m_heights[size_t(row)];
        m_heights[size_t(row)] = {};
        if (before.width != width || before.height != rowHeight(row))
            moved = true;
    }
    if (moved)
        scheduleDelayedItemsLayout();
}

void IssueCenterView::applyTheme()
{
    m_style.fonts = IssueRowFonts::current();
    // New fonts change heights at an unchanged width, which the width check in rowHeight() cannot
    // notice, so every entry is blanked here.
    m_heights.assign(m_heights.size(), CachedHeight{});
    scheduleDelayedItemsLayout();
    viewport()->update();
}

PersonAvatarLook IssueCenterView::avatarLook(const QString& name, const QString& firm) const
{
    // The separator keeps different pairs apart: without it, name "AB" with firm "C" and name "A"
    // with firm "BC" would share the key "ABC".
    const QString key = name + QChar(0x1f) + firm;
    const auto it = m_avatars.constFind(key);
    if (it != m_avatars.constEnd())
        return *it;
    return *m_avatars.insert(key, PersonAvatarLook::resolve(name, QString(), QString(), firm));
}

int IssueCenterView::rowOfDisplayId(const QString& displayId) const
{
    const std::vector<IssueCenterRow>& rows = m_model->rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].issue->displayId() == displayId)
            return static_cast<int>(i);
    return -1;
}

std::optional<IssueCenterView::Hit> IssueCenterView::hitOf(const QString& key) const
{
    QString part;
    QString displayId;
    if (!splitKey(key, &part, &displayId))
        return std::nullopt;
    const int row = rowOfDisplayId(displayId);
    if (row < 0)
        return std::nullopt;
    // The rectangle is in viewport coordinates and may lie outside the visible part when the row
    // is scrolled away. A region is returned even if it is disabled; activate() makes that check.
    const QRect item = visualRect(m_model->index(row, 0));
    if (!item.isValid())
        return std::nullopt;
    for (const IssueRowRegion& region : IssueRowPainter::hitRegions(boxOf(item), m_model->at(row), m_style))
        if (region.part == part)
            return Hit{row, region};
    return std::nullopt;
}

std::optional<IssueCenterView::Hit> IssueCenterView::hitAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid())
        return std::nullopt;
    const QRectF box = boxOf(visualRect(index));
    if (!box.contains(viewportPos))
        return std::nullopt;
    // The first region containing the point wins, so where two overlap, the order in which the
    // painter lists them decides.
    const QList<IssueRowRegion> regions = IssueRowPainter::hitRegions(box, m_model->at(index.row()), m_style);
    for (const IssueRowRegion& region : regions)
        if (region.rect.contains(viewportPos))
            return Hit{index.row(), region};
    return std::nullopt;
}

std::optional<QRect> IssueCenterView::hitRect(const QString& key) const
{
    const std::optional<Hit> hit = hitOf(key);
    if (!hit)
        return std::nullopt;
    return hit->region.rect.toAlignedRect();
}

bool IssueCenterView::press(const QString& key)
{
    QString part;
    QString displayId;
    if (!splitKey(key, &part, &displayId))
        return false;
    const int row = rowOfDisplayId(displayId);
    if (row < 0)
        return false;
    IssueRowField field{};
    // Pressing the field that is already open leaves it alone, so the text typed so far and the
    // cursor stay as they are.
    if (IssueRowPainter::fieldOf(part, &field) && m_delegate->editingField(row, field))
        return true;
    // As a click elsewhere would: the open field commits first.
    m_delegate->finish(true);
    // The row is looked up again because the commit just before may have made a receiver reorder
    // or replace the rows; hitOf() then repeats the lookup for the same reason. The result true
    // means that the part was found, not that it was enabled.
    scrollTo(m_model->index(rowOfDisplayId(displayId), 0), QAbstractItemView::EnsureVisible);
    const std::optional<Hit> hit = hitOf(key);
    if (!hit)
        return false;
    activate(hit->row, hit->region);
    return true;
}

void IssueCenterView::activate(int row, const IssueRowRegion& region)
{
    if (!region.enabled)
        return;
    // A copy, since receivers of the signals below may replace the model's rows while this
    // function still uses the values.
    const IssueCenterRow current = m_model->at(row);
    const QString& part = region.part;
    IssueRowField field{};
    if (IssueRowPainter::fieldOf(part, &field)) {
        m_delegate->begin(m_model->index(row, 0), field);
    } else if (part == QLatin1String("select")) {
        emit selectionToggled(current.id, !current.selected);
    } else if (part == QLatin1String("expand")) {
        emit expandToggled(current.issue->id);
    } else if (part == QLatin1String("status")) {
        openStatusMenu(current, region.rect.toAlignedRect());
    } else if (part == QLatin1String("menu")) {
        openRowMenu(current, region.rect.toAlignedRect());
    } else if (part.startsWith(QLatin1String("deadline"))) {
        // The prefix "deadline" has 8 characters, so "deadlineH" passes on "H". This branch takes
        // every part with that prefix, so an action's key must not begin with it. A part that no
        // branch knows does nothing.
        openDeadlinePicker(current, part.mid(8));
    } else if (const std::optional<IssueRowAction> action = partAction(part)) {
        emit actionRequested(current.id, *action);
    }
}

void IssueCenterView::openStatusMenu(const IssueCenterRow& row, const QRect& at)
{
    QMenu* menu = rowMenu(this, QStringLiteral("issue.status.") + row.issue->displayId());
    for (const ProjectIssueStatus status : allProjectIssueStatuses()) {
        QAction* action = addEntry(menu, statusLabel(status));
        // The id is captured instead of the row: the reference is no longer valid when the entry
        // is chosen, and a refresh may have moved the row meanwhile.
        connect(action, &QAction::triggered, this, [this, id = row.id, status] { emit statusChosen(id, status); });
    }
    menu->popup(viewport()->mapToGlobal(at.bottomLeft()));
}

void IssueCenterView::openRowMenu(const IssueCenterRow& row, const QRect& at)
{
    QMenu* menu = rowMenu(this, QStringLiteral("issue.menu.") + row.issue->displayId());
    auto entry = [&](const QString& text, IssueRowAction action, const QString& icon = {}, const QColor& ink = {}) {
        QAction* item = addEntry(menu, text, icon, ink);
        connect(item, &QAction::triggered, this, [this, id = row.id, action] { emit actionRequested(id, action); });
        return item;
    };
    entry(QStringLiteral("Alle Details"), IssueRowAction::edit);
    entry(QStringLiteral("Fundstelle öffnen"), IssueRowAction::open)->setEnabled(!row.issue->locations.isEmpty());
    entry(QStringLiteral("Verlauf"), IssueRowAction::history, QStringLiteral("history"));
    entry(QStringLiteral("Kommentare"), IssueRowAction::comments, QStringLiteral("chat_bubble_outline"));
    entry(QStringLiteral("Fotos und Dateien"), IssueRowAction::attachments, QStringLiteral("attach_file"));
    menu->addSeparator();
    entry(QStringLiteral("Löschen"), IssueRowAction::remove, QStringLiteral("delete"), IssueCenterLogic::overdueColor);
    // Aligns the menu's right edge with the button's: with the button ending at 900 and a menu 220
    // wide, it opens at 680. The width is right only after all entries have been added, so this
    // comes last.
    const QPoint below = viewport()->mapToGlobal(at.bottomRight());
    menu->popup(QPoint(below.x() - menu->sizeHint().width(), below.y()));
}

void IssueCenterView::openDeadlinePicker(const IssueCenterRow& row, const QString& letter)
{
    const ProjectIssue& issue = *row.issue;
    // "H" reads the issue's own due date. The other deadlines are stored in its payload: "N" under
    // followUpDueAt, and any other letter under finalDueAt. The title below makes the same
    // distinction.
    const std::optional<ZarnDateTime> date =
        letter == QLatin1String("H")
            ? issue.dueAt
            : IssueCenterLogic::payloadDate(issue, letter == QLatin1String("N") ? "followUpDueAt" : "finalDueAt");
    const QDate today = m_style.today.isValid() ? m_style.today : ZarnClock::today();
    // The calendar needs a start inside its range: a stored deadline outside it starts at the edge.
    const QDate initial = std::clamp(date ? date->date() : today, firstPickable, lastPickable);
    const QString title = letter == QLatin1String("H")   ? QStringLiteral("Hauptfrist")
                          : letter == QLatin1String("N") ? QStringLiteral("Nachfrist")
                                                         : QStringLiteral("Letzte Frist");
    const QColor accent = IssueCenterLogic::isDone(issue) ? IssueCenterLogic::doneColor : row.kindColor;
    const ZarnDatePickers::DateDialog picker =
        ZarnDatePickers::dateDialog({.parent = this,
                                     .helpText = title,
                                     .initial = initial,
                                     .first = firstPickable,
                                     .last = lastPickable,
                                     .name = QStringLiteral("issue.deadlinePicker")},
                                    accent);
    const ZarnDialogFrame& frame = picker.frame;
    QDialog* dialog = frame.dialog;
    QCalendarWidget* calendar = picker.calendar;
    connect(picker.ok, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    // The OK button and activating a day in the calendar both accept the dialog, so this one
    // connection serves both, and a rejected dialog reports nothing. The date is read on
    // acceptance, not when the dialog opens.
    connect(dialog, &QDialog::accepted, this,
            [this, id = row.id, letter, calendar] { emit deadlineChosen(id, letter, calendar->selectedDate()); });
    frame.open();
}

void IssueCenterView::setHover(const QString& rowId, const QString& part)
{
    if (rowId == m_hoverRow && part == m_hoverPart)
        return;
    auto repaint = [this](const QString& id) {
        if (const int row = m_model->indexOf(id); row >= 0)
            viewport()->update(visualRect(m_model->index(row, 0)));
    };
    // Moving between two parts of one row repaints that row once; moving to another row repaints
    // both. An empty id, or one whose row is gone, matches no row and repaints nothing.
    const QString before = m_hoverRow;
    m_hoverRow = rowId;
    m_hoverPart = part;
    repaint(before);
    if (rowId != before)
        repaint(rowId);
}

void IssueCenterView::mousePressEvent(QMouseEvent* event)
{
    // The pressed part is remembered by key, not by row number, so a refresh between press and
    // release that moves the row does not redirect the click. The list view's own handler is not
    // called, which keeps its selection and edit triggers out.
    m_pressedKey.clear();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (const std::optional<Hit> hit = hitAt(event->position().toPoint()))
        m_pressedKey = IssueRowPainter::key(hit->region.part, *m_model->at(hit->row).issue);
    event->accept();
}

void IssueCenterView::mouseReleaseEvent(QMouseEvent* event)
{
    const QString pressed = m_pressedKey;
    m_pressedKey.clear();
    if (event->button() != Qt::LeftButton || pressed.isEmpty())
        return;
    // A click counts only if the release falls on the same part of the same issue. Pressing on one
    // part and letting go on another does nothing.
    const std::optional<Hit> hit = hitAt(event->position().toPoint());
    if (hit && IssueRowPainter::key(hit->region.part, *m_model->at(hit->row).issue) == pressed)
        activate(hit->row, hit->region);
}

void IssueCenterView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click is a click of its own, not the list's edit trigger.
    mousePressEvent(event);
}

void IssueCenterView::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<Hit> hit = hitAt(event->position().toPoint());
    // Badge and avatar are regions too, but they neither highlight nor show the hand cursor; the
    // same goes for disabled parts.
    const bool clickable = hit && hit->region.enabled && hit->region.part != QLatin1String("badge") &&
                           hit->region.part != QLatin1String("avatar");
    if (clickable)
        setHover(m_model->at(hit->row).id, hit->region.part);
    else
        setHover({}, {});
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void IssueCenterView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // The rows are as wide as the viewport (narrower once the scroll bar shows) and their heights
    // follow the width; the list view itself lays out again only when the height changes.
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
}

bool IssueCenterView::viewportEvent(QEvent* event)
{
    // Once the mouse has left the viewport no further move event arrives, so without this the last
    // part would stay highlighted.
    if (event->type() == QEvent::Leave)
        setHover({}, {});
    return QListView::viewportEvent(event);
}
