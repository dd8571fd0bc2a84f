#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

// What a file dialog is asked: the title and everything else the dialog passes through unchanged.
struct FileDialogRequest {
    QString title; // null: none given
    QString initialDirectory;
    QString fileName;              // save: the proposed name
    QStringList allowedExtensions; // without dots, e.g. "pdf"
    QString fileType;              // label of the allowed extensions, e.g. "PDF-Dateien"
    QWidget* parent = nullptr;
};

// The process-wide file dialog service; a cancelled dialog gives nullopt. The default shows Qt's
// file dialogs, so instance() and setInstance() are defined with the widget code
// (titled_file_picker.cpp); widget-free code only fills in requests.
class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    virtual std::optional<QString> getDirectoryPath(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> saveFile(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> pickFile(const FileDialogRequest& request) = 0;
    virtual std::optional<QStringList> pickFiles(const FileDialogRequest& request) = 0;

    // The installed service; the Qt file dialogs until something else is installed.
    static std::shared_ptr<FileDialogService> instance();
    static void setInstance(std::shared_ptr<FileDialogService> service);
};
