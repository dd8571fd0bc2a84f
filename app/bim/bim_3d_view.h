#pragma once

#include "core/ui/app_export.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class Bim3dView;

// The door to the viewer page currently shown: the 3D workspace keeps one and sends its
// commands through it; the view that shows the page sets it when its web view is ready.
class ZARN_APP_EXPORT Bim3dViewController {
public:
    // Posts the command to the page as JSON text; dropped while no view shows the page.
    void send(const QJsonObject& message) const;
    bool hasView() const;
    Bim3dView* view() const;

    void set(Bim3dView* view);
    // Forgets the view only while it is still the one held.
    void clear(Bim3dView* view);

private:
    QPointer<Bim3dView> view_;
};

// The embedded 3D view: the viewer page in a web view of its own, loaded from a loopback file
// server over the mesh cache folder. Events of the page reach the callback as JSON objects.
class ZARN_APP_EXPORT Bim3dView : public QWidget {
    Q_OBJECT
public:
    using EventCallback = std::function<void(const QJsonObject& event)>;

    Bim3dView(const QString& cacheFolder, const QString& meshKey, EventCallback onEvent,
              std::shared_ptr<Bim3dViewController> controller, QWidget* parent = nullptr);
    ~Bim3dView() override;

    // Writes "viewer.html" into the folder unless an equal file is there. Throws ZarnError when
    // it cannot be written.
    static void ensureViewerFile(const QString& folder);
    // The page text the program holds.
    static QByteArray viewerPage();

    // Loads the page for another mesh in the same web view.
    void setMeshKey(const QString& meshKey);
    QString meshKey() const;
    // The address the web view loads (empty before the server runs).
    QString pageAddress() const;
    // The text shown instead of the view after a failure (empty while none).
    QString errorText() const;
    bool isPageLoaded() const;

    // Posts JSON text to the page as a web message.
    void post(const QString& json);
    // Runs a script in the page's main world; the callback gets its result on the UI thread.
    void runScript(const QString& script, std::function<void(const QVariant&)> done = {});

signals:
    void pageLoaded(bool ok);

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};
