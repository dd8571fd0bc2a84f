#pragma once

#include <QString>

class ShellContext;

// A model to show in the 3D view, with the element to select.
struct ShellModelView {
    QString cacheFolder;
    QString modelId;
    QString filePath;
    QString projectId;
    QString modelName;
    QString selectGuid;
};

// Opens a model in the 3D view over the shell. Not provided until the 3D view is there.
class ModelViewer {
public:
    virtual ~ModelViewer() = default;
    virtual void open(ShellContext& context, const ShellModelView& view) = 0;
};
