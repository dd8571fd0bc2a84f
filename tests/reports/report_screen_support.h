/*
 * Catches what report screens say and which files they want opened, so a test can check both
 * afterwards. The callbacks MessageLog hands out share ownership of its list, so a screen may
 * still speak after the log or its own page is gone.
 */
#pragma once

#include "reports/report_messages.h"

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

// The files the program asks the desktop to open, kept instead of started.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    // Qt looks the slot up by name, so "open" has to remain a slot taking one QUrl. The handler is
    // process-wide: keep one OpenedFiles alive at a time.
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList paths;

public slots:
    void open(const QUrl& url) { paths << url.toLocalFile(); }
};

// A screen's messages as said, with their time and action.
struct SaidMessage {
    QString text;
    int milliseconds = 0;
    QString actionLabel;
    std::function<void()> action;
};

struct MessageLog {
    std::shared_ptr<QList<SaidMessage>> said = std::make_shared<QList<SaidMessage>>();

    ReportMessages messages() const
    {
        return {
            [said = said](const QString& text, int milliseconds) {
                said->append({text, milliseconds, {}, {}});
            },
            [said = said](const QString& text, int milliseconds, const QString& label, std::function<void()> action) {
                said->append({text, milliseconds, label, action});
            }};
    }
    QStringList texts() const
    {
        QStringList all;
        for (const SaidMessage& message : *said)
            all << message.text;
        return all;
    }
};
