/*
 * Builds and runs two modal dialogs for the openings of a room: a list that is refilled after each
 * change, and an entry form that yields one opening or nothing. The list keeps only the room's id;
 * it reads the room anew from the model's document on every refill and before placing, and changes
 * it through the room controller. Both dialogs block in exec() and are then deleted through a
 * QPointer, since they can be destroyed with their context in the meantime. Choices made in click
 * handlers reach the code after exec() through shared holders, which have to be filled before the
 * dialog is accepted.
 */
#include "planviewer/rooms/room_opening_dialogs.h"

#include "core/domain/id_factory.h"
#include "core/plan/room_opening_form.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/document/input_support.h"
#include "planviewer/document/plan_viewer_model.h"
#include "planviewer/rooms/plan_room_controller.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

QString openingIcon(bool window)
{
    return window ? QStringLiteral("window") : QStringLiteral("door_front");
}

QFrame* thinDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().border)));
    return line;
}

// One opening of the list: icon, title over subtitle, and its delete button.
QWidget* openingRow(const RoomOpening& opening, int index, const std::function<void()>& remove, QWidget* parent)
{
    const ZarnThemeTokens& t = zarn();
    auto* row = new QWidget(parent);
    // The number in the object names is the position in the list, not the opening's id. After the
    // first of three openings is deleted, the refill names the remaining two 0 and 1.
    row->setObjectName(QStringLiteral("openings.row.") + QString::number(index));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(12);
    auto* icon = new QLabel(row);
    icon->setPixmap(ZarnIcons::pixmap(openingIcon(opening.isWindow()), 22, t.accent.toQColor()));
    line->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(RoomOpeningText::title(opening), row);
    title->setObjectName(QStringLiteral("openings.title.") + QString::number(index));
    title->setWordWrap(true);
    title->setFont(zarnFont(13, 700));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    texts->addWidget(title);
    auto* subtitle = new QLabel(RoomOpeningText::subtitle(opening), row);
    subtitle->setObjectName(QStringLiteral("openings.subtitle.") + QString::number(index));
    subtitle->setWordWrap(true);
    subtitle->setFont(zarnFont(11.5));
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    auto* remover = new QToolButton(row);
    remover->setObjectName(QStringLiteral("openings.delete.") + QString::number(index));
    remover->setToolTip(QStringLiteral("Öffnung löschen"));
    remover->setAccessibleName(remover->toolTip());
    remover->setAutoRaise(true);
    remover->setCursor(Qt::PointingHandCursor);
    remover->setIcon(ZarnIcons::icon(QStringLiteral("delete"), 20, t.textMuted.toQColor()));
    // The connection stores its own copy of `remove`, so the caller may pass a temporary. With the
    // row as context it ends when the row is destroyed.
    QObject::connect(remover, &QToolButton::clicked, row, remove);
    line->addWidget(remover, 0, Qt::AlignVCenter);
    return row;
}

// The result may be null. Callers test it and look the room up again after anything that can
// change the rooms, instead of holding on to the pointer.
const ZarnRoom* roomOf(PlanDocument& document, const QString& roomId)
{
    return PlanInput::findById(document.activeRooms(), std::optional(roomId));
}

} // namespace

void RoomOpeningDialogs::showList(QWidget* context, PlanRoomController& controller, const PlanViewerModel& model,
                                  const QString& roomId)
{
    // This pointer serves the check and the heading only. The handlers below capture the id,
    // because the room can change or vanish while the dialog runs.
    const ZarnRoom* room = roomOf(model.document, roomId);
    if (!room)
        return;
    const ZarnDialogFrame d = ZarnDialogFrame::make(
        context, QStringLiteral("openings"), QStringLiteral("door_front"), zarn().accent.toQColor(),
        QStringLiteral("Öffnungen · ") + RoomOpeningText::roomLabel(*room), listWidth);
    QWidget* parent = d.dialog;
    // Becomes null when the dialog is destroyed together with its context, which can happen while
    // exec() is still running.
    const QPointer<QDialog> dialog = d.dialog;
    // The document lives as long as the viewer.
    const QPointer<PlanViewerEvents> target(&model.events);
    // Both are plain pointers and tell nothing about their own lifetime. `target` stands guard for
    // them: a handler has to find it non-null before it uses either.
    PlanDocument* const document = &model.document;
    PlanRoomController* const rooms = &controller;

    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("openings.body"));
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    d.content->addWidget(body);

    // Filled from the room as it stands; the dialog closes once the room is gone.
    auto rebuild = std::make_shared<std::function<void()>>();
    // The rows call it through a weak handle: holding itself, the function would never go.
    const std::weak_ptr<std::function<void()>> again = rebuild;
    *rebuild = [=] {
        if (!dialog || !target)
            return;
        // takeAt() hands the layout item to the caller, so it is deleted here; deleting the item
        // does not delete the widget it holds, which is handled separately.
        while (QLayoutItem* item = list->takeAt(0)) {
            // Later, and out of the dialog at once: a row's own button may have asked.
            if (QWidget* w = item->widget()) {
                w->hide();
                // Without a parent nothing else frees the row, so deleteLater() has to follow. It
                // takes effect back in the event loop, when the click handler that led here has
                // returned.
                w->setParent(nullptr);
                w->deleteLater();
            }
            delete item;
        }
        const ZarnRoom* current = roomOf(*document, roomId);
        // Closing this way leaves `placeKind` empty, so no placement follows for a room that no
        // longer exists.
        if (!current) {
            dialog->reject();
            return;
        }
        if (current->openings.isEmpty()) {
            auto* empty = new QLabel(QStringLiteral("Noch keine Türen oder Fenster erfasst."), body);
            empty->setObjectName(QStringLiteral("openings.empty"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setStyleSheet(QStringLiteral("color: %1; padding: 18px 0;").arg(css(zarn().textMuted)));
            list->addWidget(empty);
        }
        for (int i = 0; i < current->openings.size(); ++i) {
            if (i > 0)
                list->addWidget(thinDivider(body));
            // The handler keeps the id by value: a position would point at another opening once
            // the list shifts, and a reference would not outlive the removal.
            const QString openingId = current->openings.at(i).id;
            list->addWidget(openingRow(
                current->openings.at(i), i,
                [target, rooms, roomId, openingId, again] {
                    if (!target)
                        return;
                    // Removal comes first, since the refill shows whatever the document holds at
                    // that moment. The lock succeeds as long as the function is held, by showList
                    // itself and by the handlers of the two add buttons.
                    rooms->removeRoomOpening(roomId, openingId);
                    if (const auto refill = again.lock())
                        (*refill)();
                },
                body));
        }
        // The number of rows may have changed, so the dialog is fitted to its content after every
        // refill.
        dialog->adjustSize();
    };
    (*rebuild)();

    // Adds one row of two equally wide buttons and returns them unconnected, as the add and place
    // pairs share their looks but not their handlers.
    const auto actionRow = [&](const QString& doorText, const QString& doorName, const QString& windowText,
                               const QString& windowName, const QString& kind) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        QPushButton* door = ZarnForm::button(doorName, doorText, kind, QStringLiteral("door_front"), parent);
        QPushButton* window = ZarnForm::button(windowName, windowText, kind, QStringLiteral("window"), parent);
        row->addWidget(door, 1);
        row->addWidget(window, 1);
        d.content->addLayout(row);
        return std::pair(door, window);
    };
    const auto [addDoor, addWindow] = actionRow(QStringLiteral("Tür hinzufügen"), QStringLiteral("openings.addDoor"),
                                                QStringLiteral("Fenster hinzufügen"),
                                                QStringLiteral("openings.addWindow"), QStringLiteral("outlined"));
    const auto [placeDoor, placeWindow] = actionRow(
        QStringLiteral("Tür im Plan setzen"), QStringLiteral("openings.placeDoor"),
        QStringLiteral("Fenster im Plan setzen"), QStringLiteral("openings.placeWindow"), QStringLiteral("outlined"));

    // The entry dialog can return after this list or the viewer has gone, so both handles are
    // tested a second time before the controller is used. A cancelled entry gives no opening and
    // leaves the list as it is. After an addition the refill looks the room up and closes the list
    // if it is missing.
    const auto add = [=](const QString& kind) {
        if (!target)
            return;
        const std::optional<RoomOpening> opening = rooms->createRoomOpeningDialog(kind);
        if (!dialog || !target || !opening)
            return;
        rooms->addRoomOpening(roomId, *opening);
        (*rebuild)();
    };
    QObject::connect(addDoor, &QPushButton::clicked, parent, [add] { add(QStringLiteral("Tür")); });
    QObject::connect(addWindow, &QPushButton::clicked, parent, [add] { add(QStringLiteral("Fenster")); });

    // Placing starts once the list is closed, on the room as it is then.
    auto placeKind = std::make_shared<std::optional<QString>>();
    // The kind is stored before accept(), because the code after exec() reads it. It stays empty
    // when the list ends in any other way, such as "Fertig" or Esc, and then nothing is placed.
    const auto place = [dialog, placeKind](const QString& kind) {
        *placeKind = kind;
        if (dialog)
            dialog->accept();
    };
    QObject::connect(placeDoor, &QPushButton::clicked, parent, [place] { place(QStringLiteral("Tür")); });
    QObject::connect(placeWindow, &QPushButton::clicked, parent, [place] { place(QStringLiteral("Fenster")); });

    QPushButton* done =
        d.addButton(QStringLiteral("Fertig"), QStringLiteral("openings.done"), QStringLiteral("filled"));
    QObject::connect(done, &QPushButton::clicked, d.dialog, &QDialog::accept);

    // Returns when the dialog is closed or destroyed. In the second case the QPointer is null and
    // the delete below does nothing.
    dialog->exec();
    delete dialog.data();
    // Tested before the document is touched, since the viewer may have gone while the dialog was
    // open.
    if (!target || !*placeKind)
        return;
    if (const ZarnRoom* current = roomOf(*document, roomId))
        rooms->startOpeningPlacement(*current, **placeKind);
}

std::optional<RoomOpening> RoomOpeningDialogs::create(QWidget* context, const QString& kind,
                                                      const std::optional<double>& initialWidthMeters,
                                                      const Complain& complain)
{
    RoomOpeningForm start;
    // A kind the form does not know becomes "Tür", so the icon, the heading and the preselected
    // choice below all start from the same valid value.
    start.kind = RoomOpeningForm::kinds().contains(kind) ? kind : QStringLiteral("Tür");
    start.width = RoomOpeningForm::widthText(initialWidthMeters);

    const ZarnDialogFrame d =
        ZarnDialogFrame::make(context, QStringLiteral("opening"), openingIcon(start.kind == QLatin1String("Fenster")),
                              zarn().accent.toQColor(), start.kind + QStringLiteral(" hinzufügen"), entryWidth);
    QWidget* parent = d.dialog;
    const auto labelled = [parent](const QString& caption, QWidget* field) {
        return ZarnForm::labelled(caption, field, parent);
    };
    // The label is made by the frame and found by its object name. It may be missing, hence the
    // test in `showKind`.
    auto* title = parent->findChild<QLabel*>(QStringLiteral("opening.title"));

    // The captions have to be in the same order as kinds(): the index chosen here is turned back
    // into a kind through kinds() when the choice changes.
    QComboBox* kindChoice = ZarnForm::choiceField(QStringLiteral("opening.kind"), RoomOpeningForm::kindCaptions(),
                                                  int(RoomOpeningForm::kinds().indexOf(start.kind)), parent);
    d.content->addWidget(labelled(QStringLiteral("Art"), kindChoice));
    QLineEdit* component = ZarnForm::lineField(QStringLiteral("opening.component"), {}, {}, parent);
    d.content->addWidget(labelled(QStringLiteral("Bauteil"), component));
    QLineEdit* width = ZarnForm::lineField(QStringLiteral("opening.width"), start.width, {}, parent);
    QLineEdit* height = ZarnForm::lineField(QStringLiteral("opening.height"), {}, {}, parent);
    d.content->addLayout(ZarnForm::formRow(
        {{labelled(QStringLiteral("Breite [m]"), width), 1}, {labelled(QStringLiteral("Höhe [m]"), height), 1}}));
    QLineEdit* sill = ZarnForm::lineField(QStringLiteral("opening.sill"), {}, QStringLiteral("z. B. 0,90"), parent);
    // Caption and field are kept as one widget so that `showKind` can hide or show them together.
    QWidget* sillRow = labelled(QStringLiteral("Brüstungshöhe BRH [m] (optional)"), sill);
    d.content->addWidget(sillRow);
    QLineEdit* type = ZarnForm::lineField(QStringLiteral("opening.type"), {}, QStringLiteral("z. B. TYP 01.0"), parent);
    d.content->addWidget(labelled(QStringLiteral("Typ"), type));
    QLineEdit* identifier =
        ZarnForm::lineField(QStringLiteral("opening.identifier"), {}, QStringLiteral("z. B. D 437-X-T-01"), parent);
    d.content->addWidget(labelled(QStringLiteral("Zusatz-/Kennnummer"), identifier));
    QLineEdit* sound = ZarnForm::lineField(QStringLiteral("opening.sound"), {}, QStringLiteral("z. B. 37"), parent);
    d.content->addWidget(labelled(QStringLiteral("Schallschutz [dB]"), sound));
    auto* remark = new QPlainTextEdit(parent);
    remark->setObjectName(QStringLiteral("opening.remark"));
    remark->setTabChangesFocus(true);
    // Room for two lines of the current font plus 18 pixels: a line spacing of 16 gives a fixed
    // height of 50.
    remark->setFixedHeight(remark->fontMetrics().lineSpacing() * 2 + 18);
    d.content->addWidget(labelled(QStringLiteral("Bemerkung"), remark));
    QLineEdit* count = ZarnForm::lineField(QStringLiteral("opening.count"), start.count, {}, parent);
    d.content->addWidget(labelled(QStringLiteral("Anzahl"), count));
    // Only a hint for on-screen keyboards; it rejects nothing. The fields stay plain text until
    // the form reads them on "Übernehmen".
    for (QLineEdit* number : {width, height, sill, sound, count})
        number->setInputMethodHints(Qt::ImhFormattedNumbersOnly);

    // The kind decides the title, the component's hint and whether the sill is asked for; a sill
    // already typed stays in its field and counts only for a window.
    auto currentKind = std::make_shared<QString>(start.kind);
    const auto showKind = [=] {
        const bool window = *currentKind == QLatin1String("Fenster");
        if (title)
            title->setText(*currentKind + QStringLiteral(" hinzufügen"));
        d.dialog->setWindowTitle(*currentKind + QStringLiteral(" hinzufügen"));
        component->setPlaceholderText(window ? QStringLiteral("z. B. C-0108.F03") : QStringLiteral("z. B. C-0109.T01"));
        sillRow->setVisible(window);
        // Comes after the sill row was shown or hidden, so that the dialog grows or shrinks by
        // that row.
        d.dialog->adjustSize();
    };
    // An index of -1 means no choice and falls back to "Tür". The kind is stored first, since
    // `showKind` reads it from the shared string.
    QObject::connect(kindChoice, &QComboBox::currentIndexChanged, parent, [=](int index) {
        *currentKind = index >= 0 ? RoomOpeningForm::kinds().value(index) : QStringLiteral("Tür");
        showKind();
    });
    // The choice field got its index before the handler was connected, so the first state has to
    // be applied by hand.
    showKind();

    QPushButton* cancel =
        d.addButton(QStringLiteral("Abbrechen"), QStringLiteral("opening.cancel"), QStringLiteral("text"));
    QPushButton* accept =
        d.addButton(QStringLiteral("Übernehmen"), QStringLiteral("opening.accept"), QStringLiteral("filled"));
    QObject::connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);

    // Stays empty unless valid input was accepted, so cancelling, Esc and the loss of the context
    // all return no opening.
    auto result = std::make_shared<std::optional<RoomOpening>>();
    QObject::connect(accept, &QPushButton::clicked, d.dialog, [=] {
        RoomOpeningForm form;
        form.kind = *currentKind;
        form.component = component->text();
        form.width = width->text();
        form.height = height->text();
        form.sill = sill->text();
        form.type = type->text();
        form.identifier = identifier->text();
        form.soundInsulation = sound->text();
        form.remark = remark->toPlainText();
        form.count = count->text();
        // A new id is drawn on each press, also when the input then turns out invalid.
        std::optional<RoomOpening> opening = form.read(QString::number(ZarnIdFactory::uniqueMicros()));
        if (!opening) {
            // An empty std::function throws when called, so a caller may leave the complaint out.
            // Either way the dialog stays open with the typed text.
            if (complain)
                complain(QStringLiteral("Bitte gültige Maße und Anzahl eingeben."));
            return;
        }
        *result = std::move(opening);
        // Ends exec() below, so the result has to be in its holder by now.
        d.dialog->accept();
    });
    (initialWidthMeters ? height : width)->setFocus();

    const QPointer<QDialog> dialog = d.dialog;
    dialog->exec();
    // The widgets go with the dialog; the result lives in its own holder and can still be read.
    delete dialog.data();
    return *result;
}
