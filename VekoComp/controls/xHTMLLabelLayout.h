#pragma once
// The label markup without a widget: caption pre-processing (parameters, line breaks) and the layout of
// a marked-up caption into positioned text runs and anchor hit rectangles, which a label then paints.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace tp::controls {

// One anchor run of the last painted layout: the anchor's attribute name in upper case ("NAME", "HREF",
// empty without "="), its value (trimmed, quotes kept) and its hit rectangle in client coordinates.
struct TAnchorInfo {
    QString LinkType;
    QString LinkName;
    QRect Rect;
    QString Text; // the anchor's visible text

    // True when the point lies strictly inside the rectangle.
    bool Contains(const QPoint& p) const;
};

// The caption pre-processing: <VAR> parameters filled in, <NOWORDWRAP> taken out, TAB characters
// turned into <TAB>, line ends and <BR> turned into CR-separated source lines, none of them empty.
struct CaptionText {
    QString Text;
    bool NoWordWrap = false; // the caption asked for <NOWORDWRAP>
};
// Asked for the value of a parameter: receives the name and leaves the value in it.
using ParameterHandler = std::function<void(QString& param)>;
CaptionText PreprocessCaption(const QStringList& captionStrings, const QString& caption, bool skipEnter,
                              const ParameterHandler& getParameter);

// True when the text holds one of the markup tags.
bool ContainsMarkupTag(const QString& text);

// A colour attribute of <COLOR=>, <FONT COLOR=> and <BGCOLOR=>: "#RRGGBB" (black when not a number) or a
// standard colour name without its "cl" prefix; an unknown name gives no colour.
std::optional<QColor> ParseLabelColor(const QString& attribute, const QPalette& palette);
// A standard colour by name without its "cl" prefix ("Red", "BtnFace", "HotLight"), without regard to case.
std::optional<QColor> NamedLabelColor(const QString& name, const QPalette& palette);

struct HtmlLayoutOptions {
    QFont Font;
    QColor BaseColor;         // the text colour outside colour tags
    QColor AnchorColor;       // every anchor's colour when valid
    QColor AnchorNormalColor; // anchors otherwise
    QColor AnchorHotColor;    // the hovered anchor otherwise
    QPalette Palette;         // resolves named colours
    int Width = 0;            // the label's width, for wrapping
    int InnerSpace = 0;       // margin on all sides
    int TabGridWidth = 30;    // spacing of the <TAB> stops
    bool WordWrap = false;    // wrap lines at the label's width
    Qt::Alignment Alignment = Qt::AlignLeft;
    bool SimpleText = false;   // interpret no tag
    bool ColorsEnabled = true; // colour tags and anchor colours take effect
    int HoveredAnchor = -1;    // index of the anchor under the mouse
};

// One piece of text drawn in one font and colour at its top-left position.
struct HtmlRun {
    QString Text;
    QPoint Pos;
    QFont Font;
    QColor Color;
    QColor Background; // invalid: nothing behind the text
    int Line = 0;      // the visual line it belongs to
};

struct HtmlLayout {
    QList<HtmlRun> Runs;
    QList<TAnchorInfo> Anchors;
    int LineCount = 0;
    int WidestLine = 0;
    int TotalHeight = 0;
    // The label size the caption needs: with word wrap the width given, else 2 margins + widest line + 2;
    // the height 2 margins + the line heights + 2.
    QSize Needed;
};

// Lays out a pre-processed caption (CR-separated source lines) in the label's client area.
HtmlLayout LayoutHtmlCaption(const QString& text, const HtmlLayoutOptions& options);

} // namespace tp::controls
