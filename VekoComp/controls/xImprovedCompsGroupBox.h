#pragma once
// TxGroupBox: a group box with frame styles and caption colours that accepts files dropped from the file
// manager (OnDropFiles) and can lay out its children by position lines (AutoResizeChild).

#include "xImprovedCompsAutoResize.h"

#include <QColor>
#include <QGroupBox>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace tp::controls {

enum class TFrameType { ft3D, ftSingleLine, ftDoubleLine, ftNone };
enum class TGradientType { gtNone, gtVertical, gtHorizontal };

class TxGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TxGroupBox(QWidget* parent = nullptr);
    explicit TxGroupBox(const QString& caption, QWidget* parent = nullptr);

    // Raised after files were dropped, with the drop point in the box's coordinates.
    std::function<void(TxGroupBox* sender, int x, int y)> OnDropFiles;
    // Raised after the child layout ran.
    std::function<void(TxGroupBox* sender)> OnRefreshAutoPosition;
    // Raised after the box was minimised to its caption or restored.
    std::function<void(TxGroupBox* sender)> OnMinimizeChange;

    TFrameType FrameType() const { return m_frameType; }
    void SetFrameType(TFrameType type);
    QColor FrameColor() const { return m_frameColor; }
    void SetFrameColor(const QColor& color);
    // Caption colours; an invalid colour stands for the palette's text colours.
    QColor CaptionFontColor() const { return m_captionFontColor; }
    void SetCaptionFontColor(const QColor& color);
    QColor CaptionDisableFontColor() const { return m_captionDisableFontColor; }
    void SetCaptionDisableFontColor(const QColor& color);
    // A caption band of CaptionHeight pixels across the top in this colour; invalid: no band.
    QColor CaptionColor() const { return m_captionColor; }
    void SetCaptionColor(const QColor& color);
    int CaptionHeight() const { return m_captionHeight; }
    void SetCaptionHeight(int height);
    TGradientType GradientType() const { return m_gradientType; }
    void SetGradient(TGradientType type, const QColor& from, const QColor& to);

    // Minimised, the box shrinks to its caption and hides its children; restoring gives back its height.
    bool Minimized() const { return m_minimized; }
    void SetMinimized(bool on);

    // File drop: accepted only while the box is enabled.
    bool EnableDropFile() const { return m_enableDropFile; }
    void SetEnableDropFile(bool on);
    int GetDropFilesCount() const { return int(m_dropFiles.size()); }
    QString GetDropFileNames(int index) const { return m_dropFiles.value(index); }
    QPoint DropPoint() const { return m_dropPoint; }
    // The child control under the drop point, or null.
    QWidget* GetDropControl() const;

    // Child layout settings; apply changes with RefreshAutoPosition.
    TAutoResizeChild& AutoResizeChild() { return m_autoResize; }
    // Sets the position line of a child (added when missing) and lays the children out.
    void SetAutoResizeChildComponentPos(const QString& name, const QString& value);
    // The position line of a child; a name beginning with "*" is read as the value text itself.
    TChildCompPos GetAutoResizeChildComponentPos(const QString& name) const;
    // Lays the children out now (when AutoResizeActive).
    void RefreshAutoPosition();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* FindChildByName(const QString& name) const;
    void PaintCustom();
    int CaptionBandHeight() const;

    TFrameType m_frameType = TFrameType::ft3D;
    QColor m_frameColor;
    QColor m_captionFontColor;
    QColor m_captionDisableFontColor;
    QColor m_captionColor;
    int m_captionHeight = 14;
    bool m_minimized = false;
    int m_normalHeight = 0;
    QList<QWidget*> m_hiddenChildren;
    TGradientType m_gradientType = TGradientType::gtNone;
    QColor m_gradientFrom;
    QColor m_gradientTo;
    bool m_enableDropFile = false;
    QStringList m_dropFiles;
    QPoint m_dropPoint;
    TAutoResizeChild m_autoResize;
    QTimer m_resizeTimer;
};

} // namespace tp::controls
