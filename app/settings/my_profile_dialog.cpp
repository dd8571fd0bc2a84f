/*
 * Lets the user edit their own name, firm, contacts and picture and saves them through the profile
 * directory. Edits go into m_state, and refresh() then sets the preview, buttons and message from
 * that state. A new picture passes through the file dialog, a load run by ZarnTask and the crop
 * dialog before the state takes it. save() asks the state for a profile to store, hands it to the
 * directory and, on success, fills m_given before it accepts the dialog. The callbacks of the crop
 * dialog and of the save hold a QPointer guard, because this object may be gone when they run.
 */
#include "settings/my_profile_dialog.h"

#include "core/diagnostics/error_log.h"
#include "core/platform/file_dialog_service.h"
#include "core/profile/profile_directory.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/person_avatar.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_task.h"
#include "settings/avatar_crop_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int previewSide = 104;
// Of the initials, as a share of the circle.
constexpr double initialsFactor = 0.37;

} // namespace

// The round preview: the picture shown, else the initials on the colour of the firm field.
class ProfilePicturePreview : public QWidget {
public:
    explicit ProfilePicturePreview(QWidget* parent) : QWidget(parent) { setFixedSize(previewSide, previewSide); }

    // Hides QWidget::show() for this type, so a call without a state does not compile; the widget
    // appears together with its parent.
    void show(const MyProfileDialogState& state)
    {
        const QByteArray bytes = state.picture().value_or(QByteArray());
        // Decodes only when the bytes differ, since refresh() calls this on every keystroke in the
        // name, firm and email fields.
        if (bytes != m_bytes) {
            m_bytes = bytes;
            m_image = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
        }
        m_color = QColor::fromRgba(state.previewColor());
        m_initials = state.previewInitials();
        // Goes by the decoded image and not by the bytes: a picture that cannot be decoded gives a
        // null image and counts as initials here.
        setObjectName(m_image.isNull() ? QStringLiteral("profile.preview.initials")
                                       : QStringLiteral("profile.preview.image"));
        setToolTip(m_image.isNull() ? m_initials : QString());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        PersonAvatarPainter::paintCircle(p, QRectF(rect()), m_image, m_color, m_initials, initialsFactor);
    }

private:
    QByteArray m_bytes;
    QImage m_image;
    QColor m_color;
    QString m_initials;
};

// The 16 × 16 ring that turns in "Speichern" while the save runs.
class SaveRing : public QWidget {
public:
    explicit SaveRing(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(16, 16);
        // The ring lies on top of the button, so mouse events have to pass through to it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_timer.setInterval(40);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // 12 degrees every 40 ms make 30 steps, one full turn in 1.2 seconds.
            m_angle = (m_angle + 12) % 360;
            update();
        });
        hide();
    }
    void setRunning(bool running)
    {
        setVisible(running);
        // The timer runs only while the ring is shown, so an idle dialog causes no repaints.
        if (running)
            m_timer.start();
        else
            m_timer.stop();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ZarnThemeContext::instance().theme().components.filledButtonText.toQColor(), 2, Qt::SolidLine,
                      Qt::RoundCap));
        // QPainter counts in sixteenths of a degree, anticlockwise; the minus sign makes the ring
        // turn clockwise. The arc covers 270 degrees, and the inset of 1 keeps the 2 wide pen
        // inside the widget.
        p.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// Becomes a child of the frame's dialog and is destroyed with it. The fields are filled from
// m_state before any signal is connected, so the first texts do not count as edits.
MyProfileDialog::MyProfileDialog(const ZarnDialogFrame& frame, ProfileDirectory& directory, const UserProfile& prefill,
                                 Callbacks callbacks)
    : QObject(frame.dialog), m_frame(frame), m_directory(&directory),
      m_state(directory.own(), directory.ownAvatar(), prefill), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("profile.rules"));
    QDialog* dialog = frame.dialog;
    const QColor muted = zarn().textMuted.toQColor();

    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    auto* pictureColumn = new QVBoxLayout;
    pictureColumn->setSpacing(8);
    m_preview = new ProfilePicturePreview(dialog);
    pictureColumn->addWidget(m_preview, 0, Qt::AlignHCenter);
    m_pick = ZarnForm::button(QStringLiteral("profile.pickImage"), m_state.pickText(), QStringLiteral("outlined"),
                              QStringLiteral("photo_camera"), dialog);
    pictureColumn->addWidget(m_pick);
    m_remove = ZarnForm::button(QStringLiteral("profile.removeImage"), QStringLiteral("Bild löschen"),
                                QStringLiteral("text"), QStringLiteral("delete_outline"), dialog);
    pictureColumn->addWidget(m_remove);
    pictureColumn->addStretch(1);
    row->addLayout(pictureColumn);

    auto* fields = new QVBoxLayout;
    fields->setSpacing(10);
    auto field = [&](const QString& key, const QString& label, const QString& text, const QString& hint) {
        QLineEdit* edit = ZarnForm::lineField(key, text, hint, dialog);
        fields->addWidget(ZarnForm::labelled(label, edit, dialog));
        return edit;
    };
    m_name = field(QStringLiteral("profile.name"), QStringLiteral("Name"), m_state.name(), QString());
    m_firm = field(QStringLiteral("profile.firm"), QStringLiteral("Firma"), m_state.firm(), QString());
    m_phone = field(QStringLiteral("profile.phone"), QStringLiteral("Telefon"), m_state.phone(),
                    QStringLiteral("z. B. +43 664 1234567"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = field(QStringLiteral("profile.email"), QStringLiteral("E-Mail"), m_state.email(), QString());
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    row->addLayout(fields, 1);
    frame.content->addLayout(row);

    auto* note = new QFrame(dialog);
    note->setObjectName(QStringLiteral("profile.note"));
    // The dot in the object name must be escaped, or the style sheet would read it as the start of
    // a class selector. Selecting by name matters too: QLabel derives from QFrame, so a plain
    // QFrame rule would also frame the two labels inside.
    note->setStyleSheet(QStringLiteral("QFrame#profile\\.note { border: 1px solid %1; border-radius: 8px; "
                                       "background: %2; }")
                            .arg(css(zarn().border), css(zarn().surfaceAlt)));
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    noteRow->setSpacing(10);
    auto* lock = new QLabel(note);
    lock->setPixmap(ZarnIcons::pixmap(QStringLiteral("lock"), 18, muted, dialog->devicePixelRatioF()));
    noteRow->addWidget(lock, 0, Qt::AlignTop);
    auto* noteLabel = new QLabel(noteText, note);
    noteLabel->setObjectName(QStringLiteral("profile.noteText"));
    noteLabel->setWordWrap(true);
    noteLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; border: none; background: transparent;")
                                 .arg(css(zarn().textMuted)));
    noteRow->addWidget(noteLabel, 1);
    frame.content->addWidget(note);

    m_message = new QLabel(dialog);
    m_message->setObjectName(QStringLiteral("profile.message"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(messageColor).name()));
    m_message->hide();
    frame.content->addWidget(m_message);

    m_cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("profile.cancel"), QStringLiteral("text"));
    m_save = frame.addButton(QStringLiteral("Speichern"), QStringLiteral("profile.save"), QStringLiteral("filled"));
    // The ring takes the label's place: the button keeps its width.
    m_save->setMinimumWidth(m_save->sizeHint().width());
    m_ring = new SaveRing(m_save);

    connect(m_cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &MyProfileDialog::save);
    connect(m_pick, &QPushButton::clicked, this, &MyProfileDialog::pickPicture);
    // Changes only the state; the stored picture is left alone until save() passes removed() to
    // the directory.
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_state.removePicture();
        refresh();
    });
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.setName(text);
        refresh();
    });
    connect(m_firm, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.setFirm(text);
        refresh();
    });
    // Unlike the other fields, typing here neither calls refresh() nor emits changed().
    connect(m_phone, &QLineEdit::textChanged, this, [this](const QString& text) { m_state.setPhone(text); });
    connect(m_email, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.setEmail(text);
        refresh();
    });
    // Brings the widgets in line with the initial state, such as hiding the remove button when
    // there is no picture.
    refresh();
}

MyProfileDialog* MyProfileDialog::open(QWidget* parent, ProfileDirectory& directory, const UserProfile& prefill,
                                       Callbacks callbacks)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("profile"), QStringLiteral("person_outline"),
                              zarn().accent.toQColor(), QStringLiteral("Mein Profil"), dialogWidth);
    // Taken out before the rest is moved into the constructor; afterwards `callbacks` can no
    // longer be relied on.
    auto answer = std::move(callbacks.answer);
    auto* dialog = new MyProfileDialog(frame, directory, prefill, std::move(callbacks));
    // Connected before the dialog opens, so no finish can be missed. m_given is the shared place
    // where save() puts the result just before accept().
    zarnAnswerWhenFinished<UserProfile>(frame.dialog, dialog->m_given, std::move(answer));
    dialog->m_name->setFocus();
    frame.open();
    // The dialog owns the returned object; the caller must not delete it or use it after the
    // dialog is gone.
    return dialog;
}

void MyProfileDialog::pickPicture()
{
    // refresh() disables the button only during a save, so this check is what stops a second pick
    // while a picture is loading.
    if (m_state.saving() || m_loading)
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("Profilbild wählen");
    request.allowedExtensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
    request.fileType = QStringLiteral("Bilder");
    request.parent = m_frame.dialog;
    // The user may take any time to answer the file dialog, and this object can be destroyed
    // meanwhile. The guard is therefore tested before any member is touched.
    QPointer<MyProfileDialog> guard(this);
    const std::optional<QString> path = FileDialogService::instance()->pickFile(request);
    if (!guard || !path || path->isEmpty())
        return;
    m_loading = true;
    // The path is copied into the work function, which so needs nothing from this object. A load
    // that throws ends in the same way as one that finds no usable picture.
    ZarnTask::run(
        this, [path = *path] { return loadAvatarCropSource(path); },
        [this](const std::optional<AvatarCropSource>& source) { pictureLoaded(source); },
        [this](std::exception_ptr) { pictureLoaded(std::nullopt); });
}

void MyProfileDialog::pictureLoaded(const std::optional<AvatarCropSource>& source)
{
    // Reset first, on success and failure alike, so that another picture can be picked.
    m_loading = false;
    if (!source) {
        m_state.pictureUnreadable();
        refresh();
        return;
    }
    QPointer<MyProfileDialog> guard(this);
    QWidget* window = m_frame.dialog->parentWidget() ? m_frame.dialog->parentWidget()->window() : m_frame.dialog;
    // Without a JPEG the state keeps the picture it had.
    AvatarCropDialog::open(m_frame.dialog, window, *source, [guard](std::optional<QByteArray> jpeg) {
        if (!guard || !jpeg)
            return;
        guard->m_state.takePicture(*jpeg);
        guard->refresh();
    });
    // The state has taken no picture at this point in the method, so the signal is sent without a
    // refresh(); the crop callback does that once a JPEG arrives.
    emit changed();
}

void MyProfileDialog::save()
{
    if (!m_directory)
        return;
    // Starts the save in the state, which may decline by returning nothing. refresh() comes before
    // that test so that whatever beginSave() changed is shown in both cases.
    const std::optional<UserProfile> profile = m_state.beginSave(m_directory->own());
    refresh();
    if (!profile)
        return;
    // Replaces the error text of an earlier failed try.
    m_frame.showError(QString());
    QPointer<MyProfileDialog> guard(this);
    QPointer<ProfileDirectory> directory = m_directory;
    m_directory->saveOwn(
        *profile, m_state.newPicture(), m_state.removed(),
        [guard, directory](std::optional<QString> note) {
            // Closed meanwhile: the save is done, but nobody is answered.
            if (!guard)
                return;
            // Ends the saving state before anything else, in this callback as in the failing one.
            guard->m_state.saveEnded();
            // A save can succeed and still bring a note; it goes out before the dialog closes.
            if (note && guard->m_callbacks.note)
                guard->m_callbacks.note(*note);
            // Reads the profile back from the directory, so the answer is what it holds now and
            // not what was sent. If the directory is gone, m_given stays as it was.
            if (directory)
                *guard->m_given = directory->own();
            // Comes last, because finishing the dialog triggers the answer that uses m_given.
            guard->m_frame.dialog->accept();
        },
        [guard](std::exception_ptr error) {
            if (!guard)
                return;
            // The dialog stays open with all input kept; with saving ended, the refresh() below
            // enables the buttons again for another try.
            guard->m_state.saveEnded();
            guard->m_frame.showError(QStringLiteral("Speichern nicht möglich: ") + ErrorLog::describe(error));
            guard->refresh();
        });
}

// Sets everything from the state on each call and remembers nothing itself, so it can be called at
// any time and any number of times.
void MyProfileDialog::refresh()
{
    const bool saving = m_state.saving();
    m_preview->show(m_state);
    m_pick->setText(m_state.pickText());
    m_pick->setEnabled(!saving);
    m_remove->setVisible(m_state.showsPicture());
    m_remove->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_save->setEnabled(!saving);
    m_save->setText(saving ? QString() : QStringLiteral("Speichern"));
    // Centred anew each time, since the button may have been resized since the last call and has
    // no final layout yet when the constructor calls this.
    m_ring->move((m_save->width() - m_ring->width()) / 2, (m_save->height() - m_ring->height()) / 2);
    m_ring->setRunning(saving);
    const std::optional<QString>& message = m_state.message();
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the dialog is not open yet.
    const bool wasShown = !m_message->isHidden();
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
    // Fits the frame again only when the message appears or goes, not when its text changes. The
    // constructor's call comes before open(), so it is left out there.
    if (wasShown != message.has_value() && m_frame.dialog->isVisible())
        m_frame.fit();
    emit changed();
}
