#pragma once

#include "core/domain/company_directory.h"
#include "core/domain/project_mail.h"
#include "core/ui/app_export.h"

#include <QWidget>

class ProjectMailPageState;

// The detail panel of the selected mail: head data, attachments, firm, links and preview.
class ZARN_APP_EXPORT MailDetailPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 420;

    MailDetailPanel(ProjectMailPageState& state, QWidget* parent = nullptr);
    // Built again for the mail (or its new record after a reload).
    void setMail(const ProjectMail& mail, const QList<ProjectCompany>& participants);

private:
    ProjectMailPageState& m_state;
    class QScrollArea* m_scroll = nullptr;
};
