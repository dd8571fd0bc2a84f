#pragma once

#include "core/profile/my_profile_state.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_dialog_frame.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class ProfileDirectory;
class ProfilePicturePreview;
class QLabel;
class QLineEdit;
class QPushButton;
class SaveRing;

// "Mein Profil": name, firm, phone and e-mail and the profile picture (chosen, cropped or
// deleted) over MyProfileDialogState, saved through the profile directory. Lives as a child of its
// dialog.
class ZARN_APP_EXPORT MyProfileDialog : public QObject {
    Q_OBJECT
public:
    // The content is 560 wide.
    static constexpr int dialogWidth = 560 + 48;
    static constexpr quint32 messageColor = 0xFFD43D3D;
    static inline const QString noteText = QStringLiteral(
        "Das Profilbild ist freiwillig und jederzeit löschbar. Bild und Kontaktdaten sehen nur deine Firma und die "
        "Beteiligten deiner Projekte. Gespeichert wird in der ZARNOVA-Cloud in der EU (Frankfurt).");

    struct Callbacks {
        // Once: the own profile as stored after "Speichern", none when closed otherwise.
        std::function<void(std::optional<UserProfile>)> answer;
        // The note of a save whose share failed, for the surrounding page's snack bar.
        std::function<void(const QString&)> note;
    };

    // Opens window-modal over parent.
    static MyProfileDialog* open(QWidget* parent, ProfileDirectory& directory, const UserProfile& prefill,
                                 Callbacks callbacks);

    const MyProfileDialogState& state() const { return m_state; }
    QDialog* dialog() const { return m_frame.dialog; }
    bool loadingPicture() const { return m_loading; }

signals:
    // After each change of the state (a field, the picture, the message, the saving flag).
    void changed();

private:
    MyProfileDialog(const ZarnDialogFrame& frame, ProfileDirectory& directory, const UserProfile& prefill,
                    Callbacks callbacks);
    void pickPicture();
    void pictureLoaded(const std::optional<AvatarCropSource>& source);
    void save();
    void refresh();

    ZarnDialogFrame m_frame;
    QPointer<ProfileDirectory> m_directory;
    MyProfileDialogState m_state;
    Callbacks m_callbacks;
    ProfilePicturePreview* m_preview = nullptr;
    QPushButton* m_pick = nullptr;
    QPushButton* m_remove = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_firm = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_email = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    SaveRing* m_ring = nullptr;
    bool m_loading = false;
    std::shared_ptr<std::optional<UserProfile>> m_given = std::make_shared<std::optional<UserProfile>>();
};
