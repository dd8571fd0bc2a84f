/*
 * Builds a modal dialog that lists rooms as buttons and hands the chosen one to a callback. The
 * rooms are ordered once when the dialog opens, with matches for the storey key first, and typing
 * then just toggles the visibility of the finished buttons through the same text test. A click
 * stores its room in a shared optional and accepts the dialog; cancelling leaves that optional
 * empty. The answer is delivered from this optional when the dialog finishes, so a choice has to
 * be stored before the dialog is accepted.
 */
#include "bim/ifc_3d_room_picker.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

constexpr int pickerWidth = 480;
constexpr int pickerListHeight = 360;

// One room of the list: its label, and its level and building muted below.
QPushButton* roomEntry(const BimRoomRef& room, QWidget* parent)
{
    auto* entry = new QPushButton(parent);
    entry->setObjectName(QStringLiteral("ifc3dRooms.room.") + room.roomId);
    // Carries the full label, the same text the search compares, while the visible line below
    // shows label().
    entry->setAccessibleName(room.fullLabel());
    entry->setCursor(Qt::PointingHandCursor);
    // Return presses the entry that has the focus.
    entry->setAutoDefault(true);
    entry->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 6px; background: transparent; "
                                        "text-align: left; } QPushButton:hover, QPushButton:focus { background: %1; }")
                             .arg(css(zarn().accentSoft)));
    auto* lines = new QVBoxLayout(entry);
    // A button sizes itself by its own text: the two lines set its height.
    lines->setSizeConstraint(QLayout::SetMinimumSize);
    lines->setContentsMargins(10, 6, 10, 6);
    lines->setSpacing(1);
    auto* label = new QLabel(room.label(), entry);
    label->setObjectName(QStringLiteral("ifc3dRooms.label"));
    // Child labels would otherwise take the mouse events, and a click on the text would not reach
    // the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    lines->addWidget(label);
    const QString sub = Ifc3dRoomPicker::subLine(room);
    if (!sub.isEmpty()) {
        auto* below = new QLabel(sub, entry);
        below->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont small = below->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        below->setFont(small);
        below->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
        lines->addWidget(below);
    }
    return entry;
}

} // namespace

namespace Ifc3dRoomPicker {

// A search of blanks trims to an empty needle and matches every room; " b12 " is compared as
// "b12", so case and outer spaces do not matter.
bool matches(const BimRoomRef& room, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    return needle.isEmpty() || room.fullLabel().toLower().contains(needle);
}

QList<BimRoomRef> shown(const QList<BimRoomRef>& rooms, const QString& storeyKey, const QString& search)
{
    QList<BimRoomRef> kept;
    for (const BimRoomRef& room : rooms)
        if (matches(room, search))
            kept.append(room);
    // The level name is upper-cased but the key is not, so the key must arrive in capitals: "OG"
    // finds "1. Og", "og" finds nothing. The stable partition keeps the given order within both
    // groups, and an empty key puts all rooms in the first group, leaving the order as it was.
    std::stable_partition(kept.begin(), kept.end(),
                          [&](const BimRoomRef& room) { return room.levelName.toUpper().contains(storeyKey); });
    return kept;
}

// Skipping empty parts avoids a dangling separator; with both parts empty the result is empty and
// roomEntry leaves out the second line.
QString subLine(const BimRoomRef& room)
{
    QStringList parts;
    for (const QString& part : {room.levelName, room.buildingName})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(" · "));
}

QDialog* open(QWidget* parent, const QString& title, const QList<BimRoomRef>& rooms, const QString& storeyKey,
              std::function<void(std::optional<BimRoomRef>)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("ifc3dRooms"), QStringLiteral("meeting_room"),
                              zarn().accent.toQColor(), title, pickerWidth);
    QDialog* dialog = frame.dialog;
    QWidget* body = frame.content->parentWidget();
    QLineEdit* search = ZarnForm::lineField(QStringLiteral("ifc3dRooms.search"), {}, {}, body);
    search->setPlaceholderText(QStringLiteral("Raumnummer oder Name"));
    search->setClearButtonEnabled(true);
    frame.content->addWidget(search);

    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("ifc3dRooms.list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(pickerListHeight);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll->setWidget(list);
    frame.content->addWidget(scroll);

    // Shared by the click handlers and the answer, because both run after this function has
    // returned.
    auto given = std::make_shared<std::optional<BimRoomRef>>();
    const QList<BimRoomRef> ordered = shown(rooms, storeyKey, {});
    QList<std::pair<QPushButton*, BimRoomRef>> entries;
    for (const BimRoomRef& room : ordered) {
        QPushButton* entry = roomEntry(room, list);
        // The room is captured by value, so the entry does not depend on the caller's list staying
        // alive.
        QObject::connect(entry, &QPushButton::clicked, dialog, [dialog, given, room] {
            *given = room;
            dialog->accept();
        });
        column->addWidget(entry);
        entries.append({entry, room});
    }
    // Takes up the spare height, so a few remaining entries stay together at the top instead of
    // spreading out.
    column->addStretch(1);
    // The order never changes while typing: a keystroke only hides what no longer matches.
    QObject::connect(search, &QLineEdit::textChanged, list, [entries](const QString& text) {
        for (const auto& [entry, room] : entries)
            entry->setVisible(matches(room, text));
    });
    QObject::connect(search, &QLineEdit::returnPressed, dialog, [entries] {
        // Walks the entries in display order and stops after one click. isHidden() asks for the
        // flag set by the filter, regardless of whether an entry is scrolled out of sight. With no
        // match left, Return chooses nothing.
        for (const auto& [entry, room] : entries)
            if (!entry->isHidden()) {
                entry->click();
                return;
            }
    });

    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("ifc3dRooms.cancel"), "text");
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    zarnAnswerWhenFinished<BimRoomRef>(dialog, given, std::move(answer));
    frame.open();
    search->setFocus(Qt::OtherFocusReason);
    return dialog;
}

} // namespace Ifc3dRoomPicker
