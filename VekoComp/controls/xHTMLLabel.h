#pragma once
// TxHTMLLabel: the label of every window, whose caption may carry the label markup (bold, italic,
// underline, sizes, colours, tab stops, indent, line breaks, <VAR> parameters and clickable anchors).
// TxURLLabel: a one-run link label that opens its command through the desktop or serves as a button.

#include "xHTMLLabelLayout.h"

#include <QColor>
#include <QLabel>
#include <QStringList>
#include <functional>

namespace tp::controls {

class TxHTMLLabel : public QLabel {
    Q_OBJECT
public:
    explicit TxHTMLLabel(QWidget* parent = nullptr);
    explicit TxHTMLLabel(const QString& caption, QWidget* parent = nullptr);

    // Raised when an anchor without HREF is clicked, with the anchor's name.
    std::function<void(TxHTMLLabel* sender, const QString& linkName)> OnAnchorClick;
    // Asked for the value of each <VAR> parameter: receives its name and leaves the value in it.
    std::function<void(TxHTMLLabel* sender, QString& paramStr)> OnGetParameter;
    // The ordinary click, raised after any anchor handling.
    std::function<void(TxHTMLLabel* sender)> OnClick;

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    // A multi-line caption used instead of Caption when it holds more than blanks; setting it clears Caption.
    QStringList CaptionStrings() const { return captionStrings_; }
    void SetCaptionStrings(const QStringList& lines);
    bool CaptionSkipEnter() const { return captionSkipEnter_; }
    void SetCaptionSkipEnter(bool on);
    bool CaptionSimpleText() const { return captionSimpleText_; }
    void SetCaptionSimpleText(bool on);
    // Colours: an invalid colour stands for "none" (the font's colour, the standard anchor colours).
    QColor FontColor() const { return fontColor_; }
    void SetFontColor(const QColor& color);
    QColor AnchorColor() const { return anchorColor_; }
    void SetAnchorColor(const QColor& color);
    bool ShowText3D() const { return showText3D_; }
    void SetShowText3D(bool on);
    QColor ShadowColor() const;
    void SetShadowColor(const QColor& color);
    int ShadowSize() const { return shadowSize_; }
    void SetShadowSize(int size);
    bool ShowBeveled() const { return showBeveled_; }
    void SetShowBeveled(bool on);
    int InnerSpace() const { return innerSpace_; }
    void SetInnerSpace(int space);
    int TabGridWidth() const { return tabGridWidth_; }
    void SetTabGridWidth(int width);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool on);

    // The caption after pre-processing: parameters filled in, source lines separated by CR.
    QString GetLabelText();
    // True when the caption is drawn by the markup renderer rather than as plain text.
    bool UsesMarkupRenderer(const QString& labelText) const;
    // The anchors of the last painting, in drawing order, and the index of the hovered one (-1: none).
    const QList<TAnchorInfo>& AnchorInfoList() const { return anchorInfoList_; }
    int ActAnchorItem() const { return actAnchorItem_; }
    // The layout of the caption in the label's current size, as the next painting draws it.
    HtmlLayout ComputeLayout();
    // Acts as a click on the first anchor of that name: an HREF anchor is opened, any other raises
    // OnAnchorClick. False when the caption has no such anchor.
    bool ClickAnchor(const QString& linkName);
    // The stand-ins of the anchors (keyboard focus, assistive technology), in drawing order.
    QList<class TxHTMLAnchorButton*> AnchorButtons() const { return anchorButtons_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HtmlLayoutOptions LayoutOptions(int width, bool colorsEnabled) const;
    CaptionText PreparedCaption() const;
    QSize MeasuredSize(int width, bool wrap) const;
    int PlainFlags() const;
    void PaintMarkup(QPainter& painter, const QString& text);
    void PaintPlain(QPainter& painter, const QString& text);
    void PaintBevel(QPainter& painter);
    void UpdateHover(const QPoint& pos);
    void Click();
    void AdjustBounds();
    void Changed();
    // Lays one stand-in over each anchor of the layout, reusing those that fit.
    void SyncAnchorButtons(const QList<TAnchorInfo>& anchors);

    QStringList captionStrings_;
    bool captionSkipEnter_ = false;
    bool captionSimpleText_ = false;
    QColor fontColor_;
    QColor anchorColor_;
    bool showText3D_ = false;
    QColor shadowColor_;
    int shadowSize_ = 1;
    bool showBeveled_ = false;
    int innerSpace_ = 0;
    int tabGridWidth_ = 30;
    bool autoSize_ = true;
    bool showAccelChar_ = true;

    bool loaded_ = false;
    bool captionAsHint_ = false;
    QList<TAnchorInfo> anchorInfoList_;
    QList<class TxHTMLAnchorButton*> anchorButtons_;
    int actAnchorItem_ = -1;
    bool handCursor_ = false;
    QCursor ownCursor_;
};

class TxURLLabel : public QLabel {
    Q_OBJECT
public:
    explicit TxURLLabel(QWidget* parent = nullptr);
    explicit TxURLLabel(const QString& caption, QWidget* parent = nullptr);

    // The ordinary click; raised before URLCommand is opened.
    std::function<void(TxURLLabel* sender)> OnClick;

    QColor FontColor() const { return fontColor_; }
    void SetFontColor(const QColor& color);
    QColor HotColor() const { return hotColor_; }
    void SetHotColor(const QColor& color);
    QString URLCommand() const { return urlCommand_; }
    // Sets the command; a hint that showed the old command shows the new one.
    void SetURLCommand(const QString& command);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool on);
    bool MouseOver() const { return mouseOver_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Reached by the keyboard like a button: Enter, Return or Space clicks it.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

public:
    // Acts as a click: OnClick, then the command is opened.
    void Activate();

private:
    QFont LinkFont() const;
    int Flags() const;

    QColor fontColor_;
    QColor hotColor_;
    QString urlCommand_;
    bool showAccelChar_ = false;
    bool mouseOver_ = false;
    bool loaded_ = false;
};

} // namespace tp::controls
