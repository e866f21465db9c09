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
    QStringList CaptionStrings() const { return m_captionStrings; }
    void SetCaptionStrings(const QStringList& lines);
    bool CaptionSkipEnter() const { return m_captionSkipEnter; }
    void SetCaptionSkipEnter(bool on);
    bool CaptionSimpleText() const { return m_captionSimpleText; }
    void SetCaptionSimpleText(bool on);
    // Colours: an invalid colour stands for "none" (the font's colour, the standard anchor colours).
    QColor FontColor() const { return m_fontColor; }
    void SetFontColor(const QColor& color);
    QColor AnchorColor() const { return m_anchorColor; }
    void SetAnchorColor(const QColor& color);
    bool ShowText3D() const { return m_showText3D; }
    void SetShowText3D(bool on);
    QColor ShadowColor() const;
    void SetShadowColor(const QColor& color);
    int ShadowSize() const { return m_shadowSize; }
    void SetShadowSize(int size);
    bool ShowBeveled() const { return m_showBeveled; }
    void SetShowBeveled(bool on);
    int InnerSpace() const { return m_innerSpace; }
    void SetInnerSpace(int space);
    int TabGridWidth() const { return m_tabGridWidth; }
    void SetTabGridWidth(int width);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    bool ShowAccelChar() const { return m_showAccelChar; }
    void SetShowAccelChar(bool on);

    // The caption after pre-processing: parameters filled in, source lines separated by CR.
    QString GetLabelText();
    // True when the caption is drawn by the markup renderer rather than as plain text.
    bool UsesMarkupRenderer(const QString& labelText) const;
    // The anchors of the last painting, in drawing order, and the index of the hovered one (-1: none).
    const QList<TAnchorInfo>& AnchorInfoList() const { return m_anchorInfoList; }
    int ActAnchorItem() const { return m_actAnchorItem; }
    // The layout of the caption in the label's current size, as the next painting draws it.
    HtmlLayout ComputeLayout();
    // Acts as a click on the first anchor of that name: an HREF anchor is opened, any other raises
    // OnAnchorClick. False when the caption has no such anchor.
    bool ClickAnchor(const QString& linkName);
    // The stand-ins of the anchors (keyboard focus, assistive technology), in drawing order.
    QList<class TxHTMLAnchorButton*> AnchorButtons() const { return m_anchorButtons; }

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

    QStringList m_captionStrings;
    bool m_captionSkipEnter = false;
    bool m_captionSimpleText = false;
    QColor m_fontColor;
    QColor m_anchorColor;
    bool m_showText3D = false;
    QColor m_shadowColor;
    int m_shadowSize = 1;
    bool m_showBeveled = false;
    int m_innerSpace = 0;
    int m_tabGridWidth = 30;
    bool m_autoSize = true;
    bool m_showAccelChar = true;

    bool m_loaded = false;
    bool m_captionAsHint = false;
    QList<TAnchorInfo> m_anchorInfoList;
    QList<class TxHTMLAnchorButton*> m_anchorButtons;
    int m_actAnchorItem = -1;
    bool m_handCursor = false;
    QCursor m_ownCursor;
};

class TxURLLabel : public QLabel {
    Q_OBJECT
public:
    explicit TxURLLabel(QWidget* parent = nullptr);
    explicit TxURLLabel(const QString& caption, QWidget* parent = nullptr);

    // The ordinary click; raised before URLCommand is opened.
    std::function<void(TxURLLabel* sender)> OnClick;

    QColor FontColor() const { return m_fontColor; }
    void SetFontColor(const QColor& color);
    QColor HotColor() const { return m_hotColor; }
    void SetHotColor(const QColor& color);
    QString URLCommand() const { return m_urlCommand; }
    // Sets the command; a hint that showed the old command shows the new one.
    void SetURLCommand(const QString& command);
    bool ShowAccelChar() const { return m_showAccelChar; }
    void SetShowAccelChar(bool on);
    bool MouseOver() const { return m_mouseOver; }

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

    QColor m_fontColor;
    QColor m_hotColor;
    QString m_urlCommand;
    bool m_showAccelChar = false;
    bool m_mouseOver = false;
    bool m_loaded = false;
};

} // namespace tp::controls
