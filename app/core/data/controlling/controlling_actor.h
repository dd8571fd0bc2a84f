#pragma once

#include <QString>

// The person who acts in the controlling workflow: the name shown and recorded, and the key that
// tells one person from another. Signed in to the cloud: the session's display name (else its
// e-mail) and "cloud:" + user id; otherwise the local display name and "local:" + the system
// account, lower case. Read where the decision is written, never typed.
struct ControllingActor {
    QString name;
    QString key;

    // The acting person now; reads the cloud session and the local settings.
    static ControllingActor current();
    // The system account's key: "local:" + USERNAME (else USER), lower case.
    static QString localKey();
};
