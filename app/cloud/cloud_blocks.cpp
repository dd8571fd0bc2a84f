/*
 * Builds the widgets and dialogs that the cloud pages are put together from, and loads a project's
 * team for them. A fixed table of functions gives chips and picker their colours and order. The
 * dialogs read their fields on acceptance and hand the values to a callback, so changing cloud
 * data stays with the caller. Widgets made without a parent belong to the caller until a layout
 * takes them over. Theme colours are fixed when a widget is built; the busy circle alone asks for
 * its colour at each paint.
 */
#include "cloud/cloud_blocks.h"

#include "core/cloud/cloud_service.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/person_avatar.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

// The base colours are used for the banner's fill and border, thinned by an alpha value, and the
// text colours at full strength. Both kinds are opaque ARGB values for QColor::fromRgba.
constexpr quint32 errorBase = 0xFFD43D3D;
constexpr quint32 successBase = 0xFF2F9E44;
constexpr quint32 errorText = 0xFFB02A2A;
constexpr quint32 successText = 0xFF237A35;

// Gives the colour as #AARRGGBB, the order in which Qt style sheets read eight digits. For
// example, 0xFF2F9E44 with alpha 0.40 becomes #662f9e44, as 0.40 of 255 is 102, or hex 66. The
// colour's own alpha is replaced, not multiplied.
QString rgba(const QColor& color, double alpha)
{
    QColor c = color;
    c.setAlphaF(alpha);
    return c.name(QColor::HexArgb);
}

QLabel* textLabel(const QString& text, double px, int weight, const QColor& ink, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name(QColor::HexArgb)));
    return label;
}

} // namespace

// ---- segments

CloudSegments::CloudSegments(const QString& key, const QList<QPair<QString, QString>>& parts, const QString& selected,
                             QWidget* parent)
    : QWidget(parent), m_value(selected)
{
    // The given selection is already in m_value and nothing is emitted for it. If it matches none
    // of the parts, no button is checked and m_value keeps the given text until the first click.
    setObjectName(key);
    const ZarnThemeTokens& t = zarn();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString style =
        QStringLiteral("QPushButton { border: 1px solid %1; padding: 5px 14px; background: %2; color: %3; "
                       "border-radius: 0px; }"
                       "QPushButton:checked { background: %4; color: %5; }")
            .arg(css(t.borderStrong), css(t.surface), css(t.text), css(t.accentSoft), css(t.accent));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto& [value, label] = parts.at(i);
        auto* button = new QPushButton(label, this);
        // The object name joins key and value, so the part "lead" of the key "cloud.role" is found
        // as "cloud.role.lead".
        button->setObjectName(key + QLatin1Char('.') + value);
        button->setCheckable(true);
        // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter in a
        // text field could then press a segment instead of the dialog's own button.
        button->setAutoDefault(false);
        button->setChecked(value == selected);
        button->setFont(zarnFont(12.5, 600));
        QString corners;
        // Rounds the outer corners and drops the left border from the second part on, so
        // neighbours share a single line. With three parts, index 0 gets the left corners, 1 gets
        // none and 2 the right ones; a lone part gets both. The rules are appended after the
        // common style because, at equal weight, the later rule wins over its zero radius.
        if (i == 0)
            corners += QStringLiteral("QPushButton { border-top-left-radius: 8px; border-bottom-left-radius: 8px; }");
        if (i > 0)
            corners += QStringLiteral("QPushButton { border-left: none; }");
        if (i == parts.size() - 1)
            corners += QStringLiteral("QPushButton { border-top-right-radius: 8px; border-bottom-right-radius: 8px; }");
        button->setStyleSheet(style + corners);
        // The value is copied into the handler under its own name: the list it comes from belongs
        // to the caller and may not outlive the constructor.
        connect(button, &QPushButton::clicked, this, [this, value = value] { choose(value); });
        row->addWidget(button);
        m_parts.append({value, button});
    }
    row->addStretch(1);
}

// Finds the button by value, not by its visible label; an unknown value gives null, which the
// caller has to check.
QPushButton* CloudSegments::part(const QString& value) const
{
    for (const auto& [v, button] : m_parts)
        if (v == value)
            return button;
    return nullptr;
}

void CloudSegments::choose(const QString& value)
{
    // Runs before the early return on purpose. A click on the checked segment has already
    // unchecked it, as the button is checkable, and this loop checks it again, so one part stays
    // selected. setChecked emits toggled and not clicked, hence it does not lead back here.
    for (const auto& [v, button] : m_parts)
        button->setChecked(v == value);
    if (value == m_value)
        return;
    // Stored before the signal, so a receiver that asks for the value already gets the new one.
    // Choosing the current value again emits nothing.
    m_value = value;
    emit chosen(value);
}

// ---- function picker

CloudFunctionPicker::CloudFunctionPicker(const QStringList& chosen, QWidget* parent) : QWidget(parent), m_chosen(chosen)
{
    // m_chosen starts as the given list and then follows the chips in the order they are clicked;
    // chosen() puts the keys into table order when asked.
    setObjectName(QStringLiteral("cloud.functions"));
    const ZarnThemeTokens& t = zarn();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(textLabel(QStringLiteral("Zuständig für"), 12.5, 700, t.text.toQColor(), this));
    QList<QWidget*> chips;
    for (const CloudFunction& function : CloudBlocks::functions()) {
        auto* chip = new QPushButton(cloudFunctionLabel(function.key), this);
        chip->setObjectName(QStringLiteral("cloud.function.") + function.key);
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        // Set before the connection below, so filling in the initial state neither changes
        // m_chosen nor emits changed().
        chip->setChecked(chosen.contains(function.key));
        chip->setFont(zarnFont(12, 600));
        const QColor ink = QColor::fromRgba(function.argb);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 4px 10px; "
                           "background: %2; color: %3; }"
                           "QPushButton:checked { background: %4; border-color: %5; color: %5; }")
                .arg(css(t.borderStrong), css(t.surface), css(t.text), rgba(ink, 0.14), ink.name(QColor::HexArgb)));
        // Removing the key first means it cannot be in the list twice, whatever the list held
        // before. Starting from "kosten" and switching on "termine" gives "kosten, termine" in
        // m_chosen, which chosen() returns as "termine, kosten".
        connect(chip, &QPushButton::toggled, this, [this, key = function.key](bool on) {
            m_chosen.removeAll(key);
            if (on)
                m_chosen.append(key);
            emit changed();
        });
        chips.append(chip);
        m_chips.append({function.key, chip});
    }
    column->addWidget(new ZarnWrapRow(chips, 6, false, this));
    column->addWidget(CloudBlocks::note(QStringLiteral("Rolle „Bauleitung“ verwaltet das Team. Zuständigkeiten legen "
                                                       "fest, wer Terminplan bzw. Kosten ändern darf – gesehen wird "
                                                       "alles."),
                                        12));
}

QStringList CloudFunctionPicker::chosen() const
{
    return CloudBlocks::inFunctionOrder(m_chosen);
}

QPushButton* CloudFunctionPicker::chip(const QString& key) const
{
    for (const auto& [k, chip] : m_chips)
        if (k == key)
            return chip;
    return nullptr;
}

// ---- busy circle

CloudBusyCircle::CloudBusyCircle(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("cloud.busy"));
    setFixedSize(18, 18);
    // One step is 12 degrees every 40 milliseconds, so a full turn takes 30 steps, or 1.2 seconds.
    // The remainder keeps the angle between 0 and 348.
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

// The timer runs while the circle is shown and stops when it is hidden, so a hidden circle causes
// no wake-ups or repaints. The angle is kept, and the turn goes on where it stopped.
void CloudBusyCircle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void CloudBusyCircle::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void CloudBusyCircle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(zarn().accent.toQColor(), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The pen is 2 wide and centred on the arc, so it reaches 1 beyond it. Moving the box in by
    // 1.5 on each side leaves half a pixel to the edge of the 18 by 18 widget, and the line is not
    // cut off.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // drawArc counts in sixteenths of a degree and counter-clockwise. The negated start therefore
    // makes the circle turn clockwise, and 270 * 16 draws three quarters of it.
    p.drawArc(box, -m_angle * 16, 270 * 16);
}

// ---- blocks

namespace CloudBlocks {

// The order of the entries matters: chips, responsibility lines and inFunctionOrder follow it. The
// table is built at the first call and lives until the program ends, so the returned reference
// stays valid.
const QList<CloudFunction>& functions()
{
    static const QList<CloudFunction> table{
        {QStringLiteral("projektleitung"), 0xFF6A4FB3}, {QStringLiteral("bauleitung"), 0xFF1F6FB2},
        {QStringLiteral("termine"), 0xFFC77A0A},        {QStringLiteral("kosten"), 0xFF2F8F5B},
        {QStringLiteral("buchhaltung"), 0xFF6B7785},
    };
    return table;
}

// Walks the table and not the input, which sorts the keys and removes duplicates in one go. Keys
// that the table does not contain are dropped, and an empty input gives an empty list.
QStringList inFunctionOrder(const QStringList& chosen)
{
    QStringList ordered;
    for (const CloudFunction& function : functions())
        if (chosen.contains(function.key))
            ordered.append(function.key);
    return ordered;
}

// An unknown key falls back to the theme's accent colour, so a chip for it can still be drawn.
QColor functionColor(const QString& key)
{
    for (const CloudFunction& function : functions())
        if (function.key == key)
            return QColor::fromRgba(function.argb);
    return zarn().accent.toQColor();
}

// The heading shows the title in capitals, while the "title" property keeps it as passed in.
// Children appear in list order, null ones are skipped, and the card becomes the parent of the
// rest and of `trailing`.
QFrame* card(const QString& title, const QList<QWidget*>& children, QWidget* trailing)
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("cloud.card"));
    box->setProperty("title", title);
    box->setStyleSheet(
        QStringLiteral("QFrame#cloud\\.card { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(css(t.surface), css(t.border)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    QLabel* heading = textLabel(title.toUpper(), 11, 800, t.textMuted.toQColor(), box);
    // Starts from the label's own font so that its size and weight are kept and only the spacing
    // changes. A new font would lose what textLabel has set.
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    heading->setFont(font);
    heading->setObjectName(QStringLiteral("cloud.card.title"));
    head->addWidget(heading, 1);
    if (trailing)
        head->addWidget(trailing, 0, Qt::AlignVCenter);
    column->addLayout(head);
    column->addSpacing(2);
    for (QWidget* child : children)
        if (child)
            column->addWidget(child);
    return box;
}

// `error` picks the colour pair and is also stored as a property, so the kind of message can be
// read from the widget without comparing colours. Long texts wrap and can be selected with the
// mouse for copying.
QWidget* banner(const QString& text, bool error)
{
    const QColor base = QColor::fromRgba(error ? errorBase : successBase);
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("cloud.message"));
    box->setProperty("error", error);
    box->setStyleSheet(
        QStringLiteral("QFrame#cloud\\.message { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(rgba(base, 0.08), rgba(base, 0.40)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 14, 10);
    QLabel* label = textLabel(text, 13, 600, QColor::fromRgba(error ? errorText : successText), box);
    label->setObjectName(QStringLiteral("cloud.message.text"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(label, 1);
    return box;
}

// A given ink replaces the function's own colour for text, fill and border alike; the fill and
// border are the same ink at 10 and 45 percent. The fixed size policy stops a layout from
// stretching the chip.
QWidget* functionChip(const QString& key, const std::optional<QColor>& inkGiven)
{
    const QColor ink = inkGiven.value_or(functionColor(key));
    auto* chip = new QLabel(cloudFunctionLabel(key));
    chip->setObjectName(QStringLiteral("cloud.chip.") + key);
    chip->setFont(zarnFont(11, 700));
    chip->setStyleSheet(
        QStringLiteral(
            "QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; padding: 1px 6px; }")
            .arg(ink.name(QColor::HexArgb), rgba(ink, 0.10), rgba(ink, 0.45)));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return chip;
}

// Draws avatar, name with details, and one widget at the right. If `trailing` is given, the row
// takes it over and shows no role text of its own; if it is null, the role label takes its place.
// Without a display name the email stands alone.
QWidget* memberRow(const CloudMember& member, QWidget* trailing, const MemberLook& look)
{
    const ZarnThemeTokens& t = zarn();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("cloud.member.") + member.email);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    line->addWidget(new PersonAvatar(member.displayName, member.userId, member.email, member.firm, look.avatar, row), 0,
                    Qt::AlignTop);
    auto* middle = new QVBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(2);
    const QString name =
        member.displayName.isEmpty() ? member.email : member.displayName + QStringLiteral(" · ") + member.email;
    auto* label = new ZarnElidedLabel(name, row);
    label->setObjectName(QStringLiteral("cloud.member.label"));
    label->setFont(zarnFont(13, look.labelWeight));
    label->setInk(t.text.toQColor());
    middle->addWidget(label);
    // The second line is created when there is a firm or at least one function, so a member with
    // neither, such as one made by invitedMember, gets a row without an empty gap.
    if (!member.firm.isEmpty() || !member.functions.isEmpty()) {
        QList<QWidget*> items;
        if (!member.firm.isEmpty())
            items.append(textLabel(member.firm, 12, 700, t.textMuted.toQColor()));
        for (const QString& key : member.functions)
            items.append(functionChip(key, look.functionInk));
        auto* wrap = new ZarnWrapRow(items, 4, false, row);
        wrap->setObjectName(QStringLiteral("cloud.member.details"));
        middle->addWidget(wrap);
    }
    line->addLayout(middle, 1);
    if (trailing) {
        trailing->setParent(row);
        line->addWidget(trailing, 0, Qt::AlignVCenter);
    } else {
        QLabel* role = textLabel(cloudRoleLabel(member.role), 12, 400, t.textMuted.toQColor(), row);
        role->setObjectName(QStringLiteral("cloud.member.role"));
        line->addWidget(role, 0, Qt::AlignVCenter);
    }
    return row;
}

// Fills in email and role alone. With the display name left unset, memberRow shows just the email.
CloudMember invitedMember(const CloudInvitation& invitation)
{
    CloudMember member;
    member.email = invitation.email;
    member.role = invitation.role;
    return member;
}

// The first text of each pair is the value stored and sent, the second is what the user reads.
// Both the project invitation and the member dialog take their roles from here, so a new role has
// to be added once.
CloudSegments* roleSegments(const QString& role, QWidget* parent)
{
    return new CloudSegments(QStringLiteral("cloud.role"),
                             {{QStringLiteral("lead"), QStringLiteral("Bauleitung")},
                              {QStringLiteral("member"), QStringLiteral("Mitarbeit")},
                              {QStringLiteral("viewer"), QStringLiteral("Nur lesen")}},
                             role, parent);
}

QWidget* note(const QString& text, double px, const QString& name)
{
    QLabel* label = textLabel(text, px, 400, zarn().textMuted.toQColor());
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// `projectId` decides merely which form is shown: with one, there are firm, project roles and
// functions; without, member or admin of the company. The id is not part of the answer, so the
// callback has to bring it along itself.
void inviteDialog(QWidget* parent, const std::optional<QString>& projectId,
                  std::function<void(const CloudInviteAnswer& answer)> invite)
{
    const bool project = projectId.has_value();
    const ZarnDialogFrame frame = ZarnDialogFrame::make(
        parent, QStringLiteral("cloud.invite"), QStringLiteral("person_add"), zarn().accent.toQColor(),
        project ? QStringLiteral("In das Projekt einladen") : QStringLiteral("In die Firma einladen"), 440);
    QLineEdit* email = ZarnForm::lineField(QStringLiteral("cloud.invite.email"), {}, {}, frame.dialog);
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("E-Mail"), email, frame.dialog));
    QLineEdit* firm = nullptr;
    if (project) {
        firm = ZarnForm::lineField(QStringLiteral("cloud.invite.firm"), {}, {}, frame.dialog);
        frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Firma (z. B. Planer GmbH)"), firm, frame.dialog));
    }
    CloudSegments* role = project ? roleSegments(QStringLiteral("member"), frame.dialog)
                                  : new CloudSegments(QStringLiteral("cloud.invite.role"),
                                                      {{QStringLiteral("member"), QStringLiteral("Mitglied")},
                                                       {QStringLiteral("admin"), QStringLiteral("Admin")}},
                                                      QStringLiteral("member"), frame.dialog);
    frame.content->addWidget(role);
    CloudFunctionPicker* picker = project ? new CloudFunctionPicker({}, frame.dialog) : nullptr;
    if (picker)
        frame.content->addWidget(picker);
    frame.content->addWidget(note(
        project ? QStringLiteral("Andere Firmen (Planer, Controlling, Projektleitung) sehen nur dieses Projekt, "
                                 "nicht dein Adressbuch – dafür das ganze Projekt. „Nur lesen“ kann nichts ändern.")
                : QStringLiteral("Die Person meldet sich in ZARNOVA mit dieser E-Mail an (oder legt ein Konto an) "
                                 "– die Einladung wird dabei angenommen."),
        12));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("cloud.invite.cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Einladen"), QStringLiteral("cloud.invite.ok"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Read when it is answered, while the fields still exist.
    auto given = std::make_shared<std::optional<CloudInviteAnswer>>();
    QObject::connect(dialog, &QDialog::accepted, dialog, [given, email, firm, role, picker] {
        *given = CloudInviteAnswer{email->text(), firm ? firm->text() : QString(), role->value(),
                                   picker ? picker->chosen() : QStringList()};
    });
    // An answer without an @ is dropped and `invite` is not called; the same goes for a cancelled
    // dialog or an empty callback.
    zarnAnswerWhenFinished<CloudInviteAnswer>(dialog, given,
                                              [invite = std::move(invite)](std::optional<CloudInviteAnswer> answer) {
                                                  if (answer && answer->email.contains(QLatin1Char('@')) && invite)
                                                      invite(*answer);
                                              });
    frame.open();
    email->setFocus();
}

QString invitedText(const QString& email)
{
    return email.trimmed() + QStringLiteral(" eingeladen. Schick der Person eine kurze Nachricht: ZARNOVA öffnen → "
                                            "Administration → Konto & Team → mit dieser E-Mail anmelden.");
}

// Asks for the members first and, for a lead, for the open invitations. `members` runs before
// `done`, so if the second request fails, the members have been delivered and `failed` is called
// in place of `done`. The service is captured by reference and has to outlive both requests.
void loadProjectTeam(CloudService& cloud, const QString& projectId, std::function<void(QList<CloudMember>)> members,
                     std::function<void(QList<CloudInvitation>)> done,
                     std::function<void(const CloudException&)> failed)
{
    cloud.projectMembers(
        projectId,
        [&cloud, projectId, members = std::move(members), done, failed](QList<CloudMember> list) {
            members(std::move(list));
            // Looked up after the first answer, to use what the service knows by then. A project
            // it does not know is treated like one the user does not lead: an empty list, without
            // a request.
            const std::optional<CloudProject> project = cloud.projectById(projectId);
            if (!project || !project->isLead())
                return done({});
            cloud.openInvitations(project->companyId, projectId, done, failed);
        },
        failed);
}

// `key` is the prefix of the object names, so "cloud.member" gives "cloud.member.firm" and
// "cloud.member.ok". Firm, role and functions start with the member's present values, and saving
// hands back all three, changed or not.
void memberDialog(QWidget* parent, const QString& key, int width, const CloudMember& member,
                  std::function<void(const QString& firm, const QString& role, const QStringList& functions)> save)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(parent, key, QStringLiteral("manage_accounts"),
                                                        zarn().accent.toQColor(), member.label(), width);
    QLineEdit* firm = ZarnForm::lineField(key + QStringLiteral(".firm"), member.firm, {}, frame.dialog);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Firma"), firm, frame.dialog));
    CloudSegments* role = roleSegments(member.role, frame.dialog);
    frame.content->addWidget(role);
    auto* picker = new CloudFunctionPicker(member.functions, frame.dialog);
    frame.content->addWidget(picker);
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), key + QStringLiteral(".cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Speichern"), key + QStringLiteral(".ok"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Runs on acceptance, while the fields still exist; cancelling calls nothing. `save` is called
    // without a check, so the caller has to pass a real function.
    QObject::connect(dialog, &QDialog::accepted, dialog, [save = std::move(save), firm, role, picker] {
        save(firm->text(), role->value(), picker->chosen());
    });
    frame.open();
}

} // namespace CloudBlocks
