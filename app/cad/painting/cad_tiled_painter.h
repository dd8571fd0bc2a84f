#pragma once

#include "cad/painting/cad_paint_input.h"
#include "cad/painting/cad_render_snapshot.h"
#include "planviewer/controls/overlay_tile_cache.h"

#include <QHash>
#include <QObject>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// The canvas picture of a large drawing within a frame: line work, selection, move preview and
// texts come from tiles at the view's scale that workers paint from immutable snapshots, with
// the painter's own functions, so the picture is that of `CadPainter::paint`; markups, the tool
// overlay and the rubber band are few and painted live. A missing tile shows the zoom before
// scaled until it arrives (`tilesArrived`). A change of the drawing, a layer switch or the
// selection reorders only the tiles of what changed; texts are keyed by the ones chosen for the
// view, so a pan that changes which of them are drawn repaints only the tiles they touch.
class CadTiledPainter : public QObject {
    Q_OBJECT
public:
    explicit CadTiledPainter(QObject* parent = nullptr);
    ~CadTiledPainter() override;

    void paint(QPainter& painter, const CadPaintInput& input, QSize size, double ratio = 1);

    // Tiles of the last frame are still coming.
    bool pending() const;
    void clear();
    // Texts the last frame drew.
    int textsDrawn() const { return m_textsDrawn; }
    qint64 bytes() const;
    qint64 tileCount() const;
    qint64 tilesPainted() const;

signals:
    void tilesArrived();

private:
    enum Layer { lines, selection, preview, texts, layerCount };
    void refresh(const CadPaintInput& input);
    void invalidateScene(const QRectF& sceneBox);
    void order(Layer layer, const QList<OverlayTileCache::Order>& orders);
    void keyTexts(const CadPaintInput& input, const std::vector<size_t>& chosen, double ratio, QRect span);

    std::vector<std::unique_ptr<OverlayTileCache>> m_caches;
    // Orders below the value of their layer are not painted any more.
    std::vector<std::shared_ptr<std::atomic<quint64>>> m_alive;
    const CadScene* m_scene = nullptr;
    std::shared_ptr<const CadLineSnapshot> m_lines;
    CadFloats m_selection;
    std::shared_ptr<CadTextGrid> m_textGrid;
    // The texts of the frame, made when the first text tile of it is ordered.
    std::vector<size_t> m_chosen;
    std::vector<CadTextPtr> m_selectedTexts;
    bool m_dark = false;
    std::shared_ptr<const std::vector<CadTextDraw>> m_frameTexts;
    QHash<quint64, quint64> m_textKeys;
    quint64 m_emptyTextKey = 1;
    int m_textsDrawn = 0;
};
