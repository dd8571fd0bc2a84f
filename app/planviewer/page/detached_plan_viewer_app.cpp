#include "planviewer/page/detached_plan_viewer_app.h"

#include "core/theme/zarn_theme_context.h"
#include "core/util/zarn_error.h"
#include "planviewer/page/plan_viewer_page.h"
#include "root_app.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString payloadText(const ordered_json& payload, const char* key, const QString& fallback)
{
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw ZarnError(QStringLiteral("Der Wert „%1“ des Planviewer-Aufrufs ist kein Text.").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QString> noneWhenEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

QLabel* label(const QString& text, double px, bool bold, bool muted, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(zarnFont(px, bold ? 700 : 400));
    if (muted)
        l->setStyleSheet(QStringLiteral("color: %1").arg(zarn().textMuted.toQColor().name()));
    return l;
}

// The app's screen; names its window once it sits in one.
class DetachedRoot : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (QWidget* w = window(); w != this) {
            w->setWindowTitle(QString::fromUtf8(DetachedPlanViewerApp::windowTitle));
            w->setObjectName(QStringLiteral("detachedPlanViewer"));
        }
    }
};

} // namespace

DetachedPlanViewerApp DetachedPlanViewerApp::fromPayload(const ordered_json& payload, QWidget* windowController)
{
    if (!payload.is_object())
        throw ZarnError(QStringLiteral("Der Planviewer-Aufruf ist kein JSON-Objekt."));
    DetachedPlanViewerApp app;
    app.projectId = payloadText(payload, "projectId", QStringLiteral("detached"));
    app.projectLabel = payloadText(payload, "projectLabel", QStringLiteral("ZARNOVA Projekt"));
    app.planId = payloadText(payload, "planId", QString());
    app.planLabel = payloadText(payload, "planLabel", QStringLiteral("Planviewer"));
    app.revisionId = payloadText(payload, "revisionId", QString());
    app.revision = payloadText(payload, "revision", QString());
    app.pdfPath = payloadText(payload, "pdfPath", QString());
    app.pdfName = payloadText(payload, "pdfName", QString());
    app.windowController = windowController;
    return app;
}

QWidget* DetachedPlanViewerApp::build(QWidget* parent) const
{
    const ZarnThemeTokens& tokens = zarn();
    auto* root = new DetachedRoot(parent);
    root->setObjectName(QStringLiteral("detachedPlanViewerApp"));
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, tokens.background.toQColor());
    root->setPalette(palette);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QFrame(root);
    header->setObjectName(QStringLiteral("pv.detached.header"));
    header->setFixedHeight(64);
    header->setStyleSheet(QStringLiteral("#pv\\.detached\\.header { background: %1; border-bottom: 1px solid %2; }")
                              .arg(tokens.surface.toQColor().name(), tokens.border.toQColor().name()));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(12);
    auto* logo = new QLabel(header);
    const QPixmap image(QStringLiteral(":/assets/branding/ZARNOVA_Master_Dark_8192.png"));
    if (!image.isNull())
        logo->setPixmap(image.scaled(92, 44, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else {
        logo->setText(QStringLiteral("ZARNOVA"));
        logo->setFont(zarnFont(15, 800));
    }
    logo->setFixedSize(92, 44);
    row->addWidget(logo);
    auto* separator = new QFrame(header);
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedHeight(28);
    row->addWidget(separator);
    auto* tile = new QLabel(QStringLiteral("🗺"), header);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(tokens.accentSoft.toQColor().name()));
    row->addWidget(tile);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addStretch();
    titles->addWidget(label(QStringLiteral("Planviewer"), 12.5, true, false, header));
    auto* subtitle = label(projectLabel + QStringLiteral(" · ") + planLabel, 11.5, false, true, header);
    subtitle->setObjectName(QStringLiteral("pv.detached.subtitle"));
    subtitle->setWordWrap(true);
    subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2);
    titles->addWidget(subtitle);
    titles->addStretch();
    row->addLayout(titles, 1);
    if (!revision.isEmpty()) {
        auto* badge = label(QStringLiteral("REV ") + revision, 11, true, false, header);
        badge->setObjectName(QStringLiteral("pv.detached.revision"));
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 3px 8px;")
                                 .arg(tokens.accentSoft.toQColor().name(), tokens.accent.toQColor().name()));
        row->addWidget(badge);
    }
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("pv.detached.close"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Planviewer-Fenster schließen"));
    close->setAutoRaise(true);
    QPointer<QWidget> controller = windowController;
    QObject::connect(close, &QToolButton::clicked, root, [root, controller] {
        // Closing the window writes the pending save; the process then ends with code 0.
        if (controller)
            controller->close();
        else
            root->window()->close();
    });
    row->addWidget(close);
    column->addWidget(header);

    // Breadcrumb.
    auto* crumbs = new QWidget(root);
    crumbs->setObjectName(QStringLiteral("pv.detached.breadcrumb"));
    crumbs->setFixedHeight(40);
    auto* crumbRow = new QHBoxLayout(crumbs);
    crumbRow->setContentsMargins(16, 0, 16, 0);
    crumbRow->addWidget(label(QStringLiteral("🗺"), 12, false, true, crumbs));
    crumbRow->addWidget(label(QStringLiteral("Pläne"), 12, false, true, crumbs));
    crumbRow->addWidget(label(QStringLiteral("›"), 12, false, true, crumbs));
    auto* project = label(projectLabel, 12, false, true, crumbs);
    crumbRow->addWidget(project);
    crumbRow->addWidget(label(QStringLiteral("›"), 12, false, true, crumbs));
    auto* plan = label(planLabel, 12, true, false, crumbs);
    plan->setWordWrap(true);
    crumbRow->addWidget(plan, 1);
    column->addWidget(crumbs);

    auto* divider = new QFrame(root);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    PlanViewerPage::Params params;
    params.initialPdfPath = noneWhenEmpty(pdfPath);
    params.initialPdfName = noneWhenEmpty(pdfName);
    params.planId = noneWhenEmpty(planId);
    params.revisionId = noneWhenEmpty(revisionId);
    params.revisionLabel = noneWhenEmpty(revision);
    params.planProjectId = noneWhenEmpty(projectId);
    params.projectId = projectId;
    column->addWidget(new PlanViewerPage(std::move(params), root), 1);
    return root;
}

int DetachedPlanViewerApp::run() const
{
    ZarnovaApp app;
    // The page's final save runs when the window and its page are destroyed after the loop.
    return app.run([this](ZarnThemeController&) -> QWidget* { return build(); });
}
