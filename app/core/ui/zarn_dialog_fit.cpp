/*
 * Fits dialogs to the screen as they are shown and settles which button Return presses. install
 * puts one event filter on the application; on the Show event of a top-level dialog it calls
 * apply, which sets the default button, moves a too large body into a scroll area, and limits size
 * and position to the free screen area. The same filter catches Return in line edits whose
 * returnPressed signal is connected. Since apply runs on every show, its steps must bear
 * repeating, and a dialog property records that the body already scrolls.
 */
#include "core/ui/zarn_dialog_fit.h"

#include "core/ui/zarn_form.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>

namespace {

// Room left for the window frame and its title bar, which are not known before the first show.
constexpr int kFrameReserveWidth = 16;
constexpr int kFrameReserveHeight = 40;

const char* const scrolledProperty = "zarnScrolledBody";

// Tells whether the widget would show once the dialog does, so it also works before the dialog is
// open, when isVisible is still false.
bool shown(const QWidget* widget, const QWidget* dialog)
{
    return widget->isVisibleTo(dialog);
}

// The push buttons and button boxes of a layout item, in the order they stand.
void collectButtons(QLayoutItem* item, const QWidget* dialog, QList<QPushButton*>& buttons,
                    QList<QDialogButtonBox*>& boxes)
{
    // The order of the checks matters: a button box must be recognised before the container case,
    // which would list its buttons singly, and findChildren would not return a push button itself,
    // only its descendants.
    if (QWidget* widget = item->widget()) {
        if (!shown(widget, dialog))
            return;
        if (auto* box = qobject_cast<QDialogButtonBox*>(widget)) {
            boxes.append(box);
            return;
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            buttons.append(button);
            return;
        }
        // A container that stands as the row: its own buttons, not those of a scroll area inside it.
        if (qobject_cast<QAbstractScrollArea*>(widget))
            return;
        for (QPushButton* button : widget->findChildren<QPushButton*>())
            if (shown(button, dialog))
                buttons.append(button);
        return;
    }
    if (QLayout* layout = item->layout())
        for (int i = 0; i < layout->count(); ++i)
            collectButtons(layout->itemAt(i), dialog, buttons, boxes);
}

// The index of the last item of the top layout that holds buttons, or -1.
int buttonRow(QBoxLayout* layout, const QWidget* dialog)
{
    // Searched from the bottom, so buttons further up in the body are not mistaken for the closing
    // row.
    for (int i = layout->count() - 1; i >= 0; --i) {
        QList<QPushButton*> buttons;
        QList<QDialogButtonBox*> boxes;
        collectButtons(layout->itemAt(i), dialog, buttons, boxes);
        if (!buttons.isEmpty() || !boxes.isEmpty())
            return i;
    }
    return -1;
}

QPushButton* acceptingButton(const QList<QDialogButtonBox*>& boxes)
{
    for (QDialogButtonBox* box : boxes)
        for (QAbstractButton* button : box->buttons()) {
            const QDialogButtonBox::ButtonRole role = box->buttonRole(button);
            if (role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole)
                if (auto* push = qobject_cast<QPushButton*>(button))
                    return push;
        }
    return nullptr;
}

// Searched from the end, so with several filled buttons the one standing last wins.
QPushButton* lastFilled(const QList<QPushButton*>& buttons)
{
    for (auto it = buttons.crbegin(); it != buttons.crend(); ++it)
        if ((*it)->property("zarnKind").toString() == QLatin1String("filled"))
            return *it;
    return nullptr;
}

// How many receivers a signal has; QObject keeps the count to itself.
struct ReceiverCount : QObject {
    using QObject::receivers;
};

// A field of a dialog whose Return the dialog handles itself (adds a line, looks up a name): the
// key stays with the field and does not also press the default button.
bool ownReturn(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // receivers is protected in QObject. Naming it through ReceiverCount gives access, and the
    // pointer's type still belongs to QObject, so it can be called on a plain QLineEdit. With no
    // receiver the key takes its normal way to the default button.
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || !qobject_cast<QDialog*>(field->window()) ||
        (field->*(&ReceiverCount::receivers))(SIGNAL(returnPressed())) == 0)
        return false;
    // The filter swallows the key, so the line edit never handles it and its signals have to be
    // sent from here, only for acceptable input. With other input the key is still swallowed.
    if (field->hasAcceptableInput()) {
        emit field->returnPressed();
        emit field->editingFinished();
    }
    return true;
}

class DialogFitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees every event of the application, so the cheap type checks come first. A
        // dialog embedded in another widget is no window and is left alone. The Show event itself
        // still goes on to the dialog.
        if (event->type() == QEvent::Show && watched->isWidgetType())
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow())
                ZarnDialogFit::apply(dialog);
        if (ownReturn(watched, event))
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace ZarnDialogFit {

// A visible window counts on its own screen, one not yet shown on its parent's. Next come the
// window's assigned screen and the primary one; the fixed rectangle serves only when there is no
// screen at all.
QRect available(const QWidget* widget)
{
    QScreen* screen = nullptr;
    if (widget) {
        const QWidget* anchor = widget->window();
        if (anchor->windowHandle() && anchor->isVisible())
            screen = anchor->windowHandle()->screen();
        else if (const QWidget* parent = anchor->parentWidget())
            screen = parent->window()->screen();
        if (!screen)
            screen = anchor->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 1024, 700);
    const QRect area = screen->availableGeometry();
    // The width reserve is split between both sides, the height reserve comes off the bottom: 1920
    // by 1040 from 0,0 becomes 1904 by 1000 from 8,0.
    return area.adjusted(kFrameReserveWidth / 2, 0, -kFrameReserveWidth / 2, -kFrameReserveHeight);
}

// The first match wins: a shown default button, then in the button row the last filled, the
// accepting or the single button, then the same kinds of search over the whole dialog. Null means
// that several buttons remain and none stands out, or that there is none.
QPushButton* mainButton(QDialog* dialog)
{
    const QList<QPushButton*> all = dialog->findChildren<QPushButton*>();
    for (QPushButton* button : all)
        if (button->isDefault() && shown(button, dialog))
            return button;
    QList<QPushButton*> buttons;
    QList<QDialogButtonBox*> boxes;
    if (auto* box = qobject_cast<QBoxLayout*>(dialog->layout())) {
        const int row = buttonRow(box, dialog);
        if (row >= 0)
            collectButtons(box->itemAt(row), dialog, buttons, boxes);
    }
    if (QPushButton* filled = lastFilled(buttons))
        return filled;
    if (QPushButton* accepting = acceptingButton(boxes))
        return accepting;
    if (buttons.size() == 1 && boxes.isEmpty())
        return buttons.first();
    // Without a row of its own: the dialog's only button box, or its only push button.
    const QList<QDialogButtonBox*> allBoxes = dialog->findChildren<QDialogButtonBox*>();
    if (QPushButton* accepting = acceptingButton(allBoxes))
        return accepting;
    QList<QPushButton*> visible;
    for (QPushButton* button : all)
        if (shown(button, dialog))
            visible.append(button);
    if (visible.size() == 1)
        return visible.first();
    return lastFilled(visible);
}

bool scrollBody(QDialog* dialog)
{
    if (dialog->property(scrolledProperty).toBool())
        return true;
    auto* column = qobject_cast<QBoxLayout*>(dialog->layout());
    if (!column || column->direction() != QBoxLayout::TopToBottom)
        return false;
    const int row = buttonRow(column, dialog);
    // Covers both -1, no button row, and 0, nothing above it to scroll.
    if (row <= 0)
        return false;
    auto* body = new QWidget;
    body->setObjectName(dialog->objectName() + QStringLiteral(".body"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(column->spacing());
    for (int i = 0; i < row; ++i) {
        // Taking item 0 moves the rest up, so index 0 is always the next one, and its stretch must
        // be read before it is taken. After the loop the button row itself stands at 0.
        const int stretch = column->stretch(0);
        QLayoutItem* item = column->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Deleting the item frees only the wrapper, not the widget; the alignment must be read
            // before that.
            const Qt::Alignment alignment = item->alignment();
            delete item;
            bodyLayout->addWidget(widget, stretch, alignment);
        } else if (QLayout* layout = item->layout()) {
            // addLayout accepts only a layout without a parent.
            layout->setParent(nullptr);
            bodyLayout->addLayout(layout, stretch);
        } else {
            bodyLayout->addItem(item);
        }
    }
    QScrollArea* scroll = ZarnForm::scrollingForm(body, dialog);
    scroll->setObjectName(dialog->objectName() + QStringLiteral(".scroll"));
    // A body wider than the screen scrolls sideways too.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->insertWidget(0, scroll, 1);
    // A fixed size would keep the dialog at the height it no longer needs.
    if (column->sizeConstraint() == QLayout::SetFixedSize)
        column->setSizeConstraint(QLayout::SetDefaultConstraint);
    dialog->setProperty(scrolledProperty, true);
    return true;
}

void apply(QDialog* dialog)
{
    if (QPushButton* main = mainButton(dialog); main && !main->isDefault())
        main->setDefault(true);
    const QRect area = available(dialog);
    if (QLayout* layout = dialog->layout()) {
        // Brings the layout's minimum size up to date before it is compared with the screen.
        layout->activate();
        const QSize least = dialog->minimumSize().expandedTo(layout->minimumSize());
        if ((least.height() > area.height() || least.width() > area.width()) && scrollBody(dialog)) {
            layout->activate();
            // The body keeps its width beside the scroll bar while the screen has room for both.
            auto* scroll = dialog->findChild<QScrollArea*>(dialog->objectName() + QStringLiteral(".scroll"));
            const int bar = scroll ? scroll->verticalScrollBar()->sizeHint().width() : 0;
            // A body 600 wide with a bar of 16 asks for 616, or for the whole area if that is
            // narrower.
            const int wanted = std::min(area.width(), least.width() + bar);
            // The maximum goes up before the minimum. A dialog fixed at 600 thus ends with both at
            // 616 and still counts as fixed below.
            if (dialog->maximumWidth() < wanted)
                dialog->setMaximumWidth(wanted);
            dialog->setMinimumWidth(wanted);
            if (dialog->width() < wanted)
                dialog->resize(wanted, dialog->height());
        }
    }
    // A width the caller fixed stays fixed, only narrower.
    if (dialog->minimumWidth() > area.width()) {
        if (dialog->minimumWidth() == dialog->maximumWidth())
            dialog->setFixedWidth(area.width());
        else
            dialog->setMinimumWidth(area.width());
    }
    // Lowered before the maximum is cut, since a minimum above the maximum would win.
    if (dialog->minimumHeight() > area.height())
        dialog->setMinimumHeight(area.height());
    dialog->setMaximumSize(dialog->maximumSize().boundedTo(area.size()));
    const QSize size = dialog->size().boundedTo(area.size());
    if (size != dialog->size())
        dialog->resize(size);
    // Inside the free area, the frame included.
    QRect frame(dialog->pos(), size);
    // QRect's right is the last column inside, hence the + 1: with an area from 8 to 1911, a
    // dialog 600 wide may start at 1312 at most. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp does not allow.
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - size.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - size.height() + 1)));
    if (frame.topLeft() != dialog->pos())
        dialog->move(frame.topLeft());
}

void install()
{
    // A call before the QApplication exists leaves this false, so a later call can still install
    // the filter. A second filter would repeat the work on each event.
    static bool done = false;
    if (done || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    done = true;
    qApp->installEventFilter(new DialogFitFilter(qApp));
}

} // namespace ZarnDialogFit
