#pragma once

#include "core/platform/file_dialog_service.h"

#include <QString>
#include <memory>

// Gives every dialog a German title when the caller passes none.
class TitledFilePicker : public FileDialogService {
public:
    explicit TitledFilePicker(std::shared_ptr<FileDialogService> wrapped);

    // Wraps the installed service once; a second call adds no second layer.
    static void install();
    static QString title(const QString& given, const QString& fallback);

    std::optional<QString> getDirectoryPath(const FileDialogRequest& request) override;
    std::optional<QString> saveFile(const FileDialogRequest& request) override;
    std::optional<QString> pickFile(const FileDialogRequest& request) override;
    std::optional<QStringList> pickFiles(const FileDialogRequest& request) override;

private:
    static FileDialogRequest titled(FileDialogRequest request, const QString& fallback);

    std::shared_ptr<FileDialogService> m_wrapped;
};
