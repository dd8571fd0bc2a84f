#pragma once

#include "core/ui/app_export.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QFrame;
class QPushButton;
class QTimer;
class CloudException;
class CloudService;
struct CloudInvitation;
struct CloudMember;

// A project function of a member: its key as the cloud stores it and the colour of its label.
struct CloudFunction {
    QString key;
    quint32 argb = 0;
};

// A switch of a few parts side by side, exactly one chosen. Named `key`, each part `key`.value.
class ZARN_APP_EXPORT CloudSegments : public QWidget {
    Q_OBJECT
public:
    // `parts`: value and label of each part, left to right.
    CloudSegments(const QString& key, const QList<QPair<QString, QString>>& parts, const QString& selected,
                  QWidget* parent = nullptr);

    QString value() const { return m_value; }
    QPushButton* part(const QString& value) const;

signals:
    // A part other than the chosen one was chosen.
    void chosen(const QString& value);

private:
    void choose(const QString& value);

    QString m_value;
    QList<QPair<QString, QPushButton*>> m_parts;
};

// "Zuständig für": one filter chip per project function, named "cloud.function." + key, and the
// note on what the functions allow.
class ZARN_APP_EXPORT CloudFunctionPicker : public QWidget {
    Q_OBJECT
public:
    explicit CloudFunctionPicker(const QStringList& chosen, QWidget* parent = nullptr);

    // The chosen keys in the fixed order of the functions, whatever order they were chosen in.
    QStringList chosen() const;
    QPushButton* chip(const QString& key) const;

signals:
    void changed();

private:
    QStringList m_chosen;
    QList<QPair<QString, QPushButton*>> m_chips;
};

// The small turning circle (18 × 18, stroke 2) in the accent colour; it turns while shown.
class ZARN_APP_EXPORT CloudBusyCircle : public QWidget {
    Q_OBJECT
public:
    explicit CloudBusyCircle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_angle = 0;
};

// What the invitation dialog was answered with: the e-mail as typed (it holds an "@"), the firm
// (empty without a project), the role and the chosen functions in their fixed order (none without
// a project).
struct CloudInviteAnswer {
    QString email;
    QString firm;
    QString role;
    QStringList functions;
};

// The building blocks of the cloud pages (the account page and the user administration).
namespace CloudBlocks {

// The five project functions in their fixed order.
ZARN_APP_EXPORT const QList<CloudFunction>& functions();
// The keys of `chosen` that name a function, in the fixed order.
ZARN_APP_EXPORT QStringList inFunctionOrder(const QStringList& chosen);
// The colour of a function's label; the accent colour for a key not among the functions.
ZARN_APP_EXPORT QColor functionColor(const QString& key);

// A section card: the title in capitals with the trailing control (if any) at the right end of
// its head, the children below it at the full width. Named "cloud.card".
ZARN_APP_EXPORT QFrame* card(const QString& title, const QList<QWidget*>& children, QWidget* trailing = nullptr);
// The message banner, red for an error and green otherwise; named "cloud.message".
ZARN_APP_EXPORT QWidget* banner(const QString& text, bool error);
// A function's coloured label (the key itself as the label of an unknown key), in `ink` when
// given, else in the function's own colour.
ZARN_APP_EXPORT QWidget* functionChip(const QString& key, const std::optional<QColor>& ink = std::nullopt);
// Where the member lines of the pages differ.
struct MemberLook {
    int avatar = 28;
    int labelWeight = 500;
    // One colour for every function label, else each function's own.
    std::optional<QColor> functionInk;
};
// One person: avatar, name and e-mail, below it the firm and the function labels (when any), and
// at the right the trailing control or else the role's label.
ZARN_APP_EXPORT QWidget* memberRow(const CloudMember& member, QWidget* trailing = nullptr, const MemberLook& look = {});
// The placeholder member of an open invitation: its e-mail and role, nothing else.
ZARN_APP_EXPORT CloudMember invitedMember(const CloudInvitation& invitation);
// The project roles "Bauleitung" | "Mitarbeit" | "Nur lesen", named "cloud.role".
ZARN_APP_EXPORT CloudSegments* roleSegments(const QString& role, QWidget* parent = nullptr);
// A muted note of the cloud pages in `px`, wrapped.
ZARN_APP_EXPORT QWidget* note(const QString& text, double px, const QString& name = {});

// Opens the invitation dialog into the own company (no project) or into that shared project and
// hands `invite` the answer, only when it was "Einladen" with an "@" in the e-mail; anything else
// ends the dialog without a word.
ZARN_APP_EXPORT void inviteDialog(QWidget* parent, const std::optional<QString>& projectId,
                                  std::function<void(const CloudInviteAnswer& answer)> invite);
// The success text of an invitation: the trimmed e-mail and how the person gets in.
ZARN_APP_EXPORT QString invitedText(const QString& email);

// Loads a shared project's team: `members` gets its direct members, then `done` the open
// invitations into it (none unless the user leads it). A failing invitations read leaves the
// members given.
ZARN_APP_EXPORT void loadProjectTeam(CloudService& cloud, const QString& projectId,
                                     std::function<void(QList<CloudMember>)> members,
                                     std::function<void(QList<CloudInvitation>)> done,
                                     std::function<void(const CloudException&)> failed);
// The dialog on one project membership, titled with the member's label and named `key` (its
// controls `key`.firm, `key`.ok, …): firm, project role and functions. `save` gets the firm as
// typed, the role and the functions in their fixed order, only after "Speichern".
ZARN_APP_EXPORT void
memberDialog(QWidget* parent, const QString& key, int width, const CloudMember& member,
             std::function<void(const QString& firm, const QString& role, const QStringList& functions)> save);

} // namespace CloudBlocks
