#pragma once

#include "core/platform/file_dialog_service.h"

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

// The addresses the program asks the desktop to open for a scheme, kept instead of started.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    explicit OpenedLinks(const QString& scheme) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedLinks() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }

private:
    QString m_scheme;
};

// The file dialogs answered with the next list of picked files.
class PickedFiles : public FileDialogService {
public:
    std::optional<QString> getDirectoryPath(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> pickFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QStringList> pickFiles(const FileDialogRequest& request) override
    {
        requests.append(request);
        return next;
    }

    std::optional<QStringList> next;
    QList<FileDialogRequest> requests;
};
