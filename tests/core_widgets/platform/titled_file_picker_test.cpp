/*
 * Checks the wrapper that gives file dialogs a default title and passes everything else through to
 * the service beneath it. A recording service is installed first and then wrapped, so the test can
 * compare what callers asked for with what arrived below. The installed service is shared by the
 * whole process, so the previous one is put back at the end.
 */
#include "core/platform/titled_file_picker.h"

#include <gtest/gtest.h>

namespace {

// Records what the wrapped service was asked and answers with fixed results.
class RecordingDialogs : public FileDialogService {
public:
    // In the order of the calls, which the test uses to match each request to its dialog.
    std::vector<FileDialogRequest> requests;
    std::optional<QString> getDirectoryPath(const FileDialogRequest& r) override { return record(r, "/ordner"); }
    std::optional<QString> saveFile(const FileDialogRequest& r) override { return record(r, "/a.pdf"); }
    // No value, so the test sees that an empty answer also passes through the wrapper.
    std::optional<QString> pickFile(const FileDialogRequest& r) override { return record(r, std::nullopt); }
    // Does not use record(), because it answers with a list.
    std::optional<QStringList> pickFiles(const FileDialogRequest& r) override
    {
        requests.push_back(r);
        return QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
    }

private:
    std::optional<QString> record(const FileDialogRequest& r, std::optional<QString> answer)
    {
        requests.push_back(r);
        return answer;
    }
};

} // namespace

TEST(TitledFilePickerTest, TitleRule)
{
    // A title that is empty or only spaces gives way to the default. Any other is kept as it is,
    // including the spaces around it.
    EXPECT_EQ(TitledFilePicker::title(QString(), QStringLiteral("Standard")), "Standard");
    EXPECT_EQ(TitledFilePicker::title(QStringLiteral("   "), QStringLiteral("Standard")), "Standard");
    EXPECT_EQ(TitledFilePicker::title(QStringLiteral(" Plan wählen "), QStringLiteral("Standard")), " Plan wählen ");
}

TEST(TitledFilePickerTest, InstallWrapsOnceAndFillsDefaultTitles)
{
    const auto before = FileDialogService::instance();
    auto recording = std::make_shared<RecordingDialogs>();
    FileDialogService::setInstance(recording);
    TitledFilePicker::install();
    const auto wrapper = FileDialogService::instance();
    // The second call must find the wrapper in place; wrapping again would show up as a different
    // instance.
    TitledFilePicker::install();
    EXPECT_EQ(FileDialogService::instance(), wrapper);
    ASSERT_NE(std::dynamic_pointer_cast<TitledFilePicker>(wrapper), nullptr);

    FileDialogRequest request;
    request.initialDirectory = QStringLiteral("/start");
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.fileType = QStringLiteral("PDF");
    // The same request goes through four dialogs with an empty title. Each must get its own
    // default, so the wrapper may not write a title into the caller's request.
    EXPECT_EQ(wrapper->getDirectoryPath(request), QStringLiteral("/ordner"));
    EXPECT_EQ(wrapper->saveFile(request), QStringLiteral("/a.pdf"));
    EXPECT_EQ(wrapper->pickFile(request), std::nullopt);
    EXPECT_EQ(wrapper->pickFiles(request)->size(), 2);
    request.title = QStringLiteral("Eigener Titel");
    wrapper->pickFile(request);

    ASSERT_EQ(recording->requests.size(), 5u);
    EXPECT_EQ(recording->requests[0].title, "Ordner auswählen");
    EXPECT_EQ(recording->requests[1].title, "Speichern unter");
    EXPECT_EQ(recording->requests[2].title, "Datei auswählen");
    EXPECT_EQ(recording->requests[3].title, "Dateien auswählen");
    EXPECT_EQ(recording->requests[4].title, "Eigener Titel");
    for (const auto& r : recording->requests) {
        EXPECT_EQ(r.initialDirectory, "/start");
        EXPECT_EQ(r.allowedExtensions, QStringList{QStringLiteral("pdf")});
        EXPECT_EQ(r.fileType, "PDF");
    }
    FileDialogService::setInstance(before);
}
