#pragma once

#include "core/documents/document_records.h"
#include "core/ui/app_export.h"

#include <QScrollArea>
#include <functional>

class QVBoxLayout;

// The scrollable column at the page's right with one document's details and its three buttons;
// built afresh from the document at every rebuild of the page.
class ZARN_APP_EXPORT DocumentDetailsPanel : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int panelWidth = 310;
    explicit DocumentDetailsPanel(QWidget* parent = nullptr);

    void showDocument(const ManagedDocument& document);

    std::function<void()> onClose;
    std::function<void(const ManagedDocument&)> onPreview;
    std::function<void(const ManagedDocument&)> onDownload;
    std::function<void(const ManagedDocument&)> onHistory;

private:
    QWidget* m_body = nullptr;
};

namespace DocumentHistoryDialog {
// "Versionen · <title>": the revisions newest first, each with "Diese Version öffnen"; the dialog
// stays open while versions open.
void show(QWidget* parent, const ManagedDocument& document, std::function<void(const QString& path)> openPath);
} // namespace DocumentHistoryDialog
