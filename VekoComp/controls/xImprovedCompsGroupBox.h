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

    TFrameType FrameType() const { return frameType_; }
    void SetFrameType(TFrameType type);
    QColor FrameColor() const { return frameColor_; }
    void SetFrameColor(const QColor& color);
    // Caption colours; an invalid colour stands for the palette's text colours.
    QColor CaptionFontColor() const { return captionFontColor_; }
    void SetCaptionFontColor(const QColor& color);
    QColor CaptionDisableFontColor() const { return captionDisableFontColor_; }
    void SetCaptionDisableFontColor(const QColor& color);
    // A caption band of CaptionHeight pixels across the top in this colour; invalid: no band.
    QColor CaptionColor() const { return captionColor_; }
    void SetCaptionColor(const QColor& color);
    int CaptionHeight() const { return captionHeight_; }
    void SetCaptionHeight(int height);
    TGradientType GradientType() const { return gradientType_; }
    void SetGradient(TGradientType type, const QColor& from, const QColor& to);

    // Minimised, the box shrinks to its caption and hides its children; restoring gives back its height.
    bool Minimized() const { return minimized_; }
    void SetMinimized(bool on);

    // File drop: accepted only while the box is enabled.
    bool EnableDropFile() const { return enableDropFile_; }
    void SetEnableDropFile(bool on);
    int GetDropFilesCount() const { return int(dropFiles_.size()); }
    QString GetDropFileNames(int index) const { return dropFiles_.value(index); }
    QPoint DropPoint() const { return dropPoint_; }
    // The child control under the drop point, or null.
    QWidget* GetDropControl() const;

    // Child layout settings; apply changes with RefreshAutoPosition.
    TAutoResizeChild& AutoResizeChild() { return autoResize_; }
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

    TFrameType frameType_ = TFrameType::ft3D;
    QColor frameColor_;
    QColor captionFontColor_;
    QColor captionDisableFontColor_;
    QColor captionColor_;
    int captionHeight_ = 14;
    bool minimized_ = false;
    int normalHeight_ = 0;
    QList<QWidget*> hiddenChildren_;
    TGradientType gradientType_ = TGradientType::gtNone;
    QColor gradientFrom_;
    QColor gradientTo_;
    bool enableDropFile_ = false;
    QStringList dropFiles_;
    QPoint dropPoint_;
    TAutoResizeChild autoResize_;
    QTimer resizeTimer_;
};

} // namespace tp::controls
