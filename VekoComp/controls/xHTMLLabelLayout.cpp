/*
 * Turns a caption into positioned text runs and anchor rectangles for the markup label.
 * PreprocessCaption fills <VAR> parameters and reduces line breaks to CR separators;
 * LayoutHtmlCaption then splits on CR and, for each visual line, runs LineComposer twice: a
 * measuring pass that wraps and finds the width and indent, then a drawing pass over the fitted
 * text that appends runs and anchors to the HtmlLayout. Font and colour state lives in the
 * composer and carries from one visual line to the next, so the measuring pass saves and restores
 * it. Colour names and #RRGGBB values resolve to fixed colours or palette roles.
 */
#include "xHTMLLabelLayout.h"

#include <QFontMetrics>
#include <QHash>
#include <array>

namespace tp::controls {

namespace {

// Separates source lines after pre-processing; the layout splits the caption on it.
constexpr QChar CR = u'\r';

// Each value indexes TagTexts, so the enum order and the order of the tag texts must match;
// TagCount sizes that array.
enum Tag {
    TagBold,
    TagBoldEnd,
    TagItalic,
    TagItalicEnd,
    TagUnderline,
    TagUnderlineEnd,
    TagBig,
    TagBigEnd,
    TagSmall,
    TagSmallEnd,
    TagAnchor,
    TagAnchorEnd,
    TagColor,
    TagColorEnd,
    TagFontColor,
    TagFontEnd,
    TagBgColor,
    TagBgColorEnd,
    TagTab,
    TagIndent,
    TagCount
};

// The tag texts in search order; TagAnchor, TagColor, TagFontColor and TagBgColor take an attribute up to
// ">".
const std::array<QString, TagCount>& TagTexts() {
    static const std::array<QString, TagCount> texts = {
        QStringLiteral("<B>"),      QStringLiteral("</B>"),      QStringLiteral("<I>"),
        QStringLiteral("</I>"),     QStringLiteral("<U>"),       QStringLiteral("</U>"),
        QStringLiteral("<BIG>"),    QStringLiteral("</BIG>"),    QStringLiteral("<SMALL>"),
        QStringLiteral("</SMALL>"), QStringLiteral("<A"),        QStringLiteral("</A>"),
        QStringLiteral("<COLOR="),  QStringLiteral("</COLOR>"),  QStringLiteral("<FONT COLOR="),
        QStringLiteral("</FONT>"),  QStringLiteral("<BGCOLOR="), QStringLiteral("</BGCOLOR>"),
        QStringLiteral("<TAB>"),    QStringLiteral("<INDENT>")};
    return texts;
}

bool HasAttribute(int tag) {
    return tag == TagAnchor || tag == TagColor || tag == TagFontColor || tag == TagBgColor;
}

struct FoundTag {
    qsizetype Pos = -1;
    int Tag = -1;
};

// Searches case-insensitively for every tag and keeps the leftmost; on a tie the tag earlier in
// TagTexts wins, since only a strictly smaller position replaces it. Pos stays -1 when no tag is
// found.
FoundTag FindFirstTag(const QString& text) {
    FoundTag found;
    for (int tag = 0; tag < TagCount; ++tag) {
        const qsizetype pos = text.indexOf(TagTexts()[tag], 0, Qt::CaseInsensitive);
        if (pos >= 0 && (found.Pos < 0 || pos < found.Pos))
            found = {pos, tag};
    }
    return found;
}

// The characters after which a run may be cut when wrapping.
bool IsBreakChar(QChar c) {
    static const QString breaks = QStringLiteral(" ._-/\\@#$&|");
    return breaks.contains(c);
}

// Replaces every occurrence without regard to case.
void ReplaceAll(QString& text, const QString& what, const QString& with) {
    text.replace(what, with, Qt::CaseInsensitive);
}

// The font and colours of the text being laid out.
struct TextState {
    QFont Font;
    QColor Color;
    QColor Background;
};

struct LineResult {
    QString Fit;      // the text of this visual line (tags included)
    QString Overflow; // the rest, laid out as the next visual line
    int X = 0;        // the x reached
    int Height = 0;   // the height of the last run
};

// Lays out visual lines one at a time, carrying font, colour and anchor state from line to line.
class LineComposer {
public:
    // Starts from the options' font and base colour with no background; the state then changes
    // only through tags and SetState.
    LineComposer(const HtmlLayoutOptions& options, HtmlLayout& layout) : m_opt(options), m_layout(layout) {
        m_state.Font = options.Font;
        m_state.Color = options.BaseColor;
    }

    // Lays out the text from x; a measuring pass wraps (when asked) and records the indent, a drawing
    // pass emits runs and anchor records at the given top.
    LineResult Compose(QString text, int x, bool wrap, bool drawing, int top, int lineStart) {
        LineResult line;
        m_x = x;
        m_wrap = wrap;
        m_drawing = drawing;
        m_top = top;
        m_lineStart = lineStart;
        m_height = 0;
        // Alternates plain text and tags: the text before the next tag goes through Run, which may
        // cut it, and the tag is applied and copied into Fit unchanged, so the drawing pass
        // applies it again.
        for (;;) {
            const FoundTag found = m_opt.SimpleText ? FoundTag{} : FindFirstTag(text);
            if (found.Pos < 0) {
                const RunResult run = Run(text);
                line.Fit += run.Part;
                if (run.Overflowed)
                    line.Overflow = run.Rest;
                break;
            }
            if (found.Pos > 0) {
                const RunResult run = Run(text.left(found.Pos));
                line.Fit += run.Part;
                if (run.Overflowed) {
                    // Once a run overflows, the rest of the run and all text from the tag on
                    // become the next line, tags included, so their state changes are replayed
                    // there.
                    line.Overflow = run.Rest + text.mid(found.Pos);
                    break;
                }
            }
            text = text.mid(found.Pos);
            const qsizetype used = ApplyTag(found.Tag, text);
            line.Fit += text.left(used);
            text = text.mid(used);
        }
        // An anchor never stays open past a visual line: on overflow its opening tag is put back
        // in front of the overflow so the next line starts a new anchor record for the same link,
        // and the state from before the anchor is restored.
        if (!m_lastAnchorText.isEmpty() || m_anchorOpen) {
            if (!line.Overflow.isEmpty())
                line.Overflow.prepend(m_lastAnchorText);
            EndAnchor();
        }
        line.X = m_x;
        line.Height = m_height;
        return line;
    }

    const TextState& State() const { return m_state; }
    void SetState(const TextState& state) { m_state = state; }
    int Indent() const { return m_indent; }
    void ResetIndent() { m_indent = 0; }
    void SetLine(int line) { m_line = line; }

private:
    struct RunResult {
        QString Part;
        QString Rest;
        bool Overflowed = false;
    };

    RunResult Run(QString run) {
        // An empty run is measured as one blank, so a line holding only tags still gets the font's
        // height.
        if (run.isEmpty())
            run = QStringLiteral(" ");
        const QFontMetrics fm(m_state.Font);
        RunResult result{run, QString(), false};
        if (m_wrap) {
            // Example: Width 200, InnerSpace 4 and x 10 give 200 - 10 - 8 - 2 = 180 pixels.
            const int available = m_opt.Width - m_x - 2 * m_opt.InnerSpace - 2;
            if (fm.horizontalAdvance(run) > available) {
                // A run starts the line while x has not moved past the line's start plus the inner
                // space and one pixel.
                const bool startsLine = m_x <= m_lineStart + m_opt.InnerSpace + 1;
                qsizetype fitting = 0;
                qsizetype lastBreak = -1;
                // Counts the leading characters that fit and remembers the last break character
                // seen, including one that is the first not to fit.
                for (qsizetype i = 0; i < run.size(); ++i) {
                    if (IsBreakChar(run[i]))
                        lastBreak = i;
                    if (fm.horizontalAdvance(run.left(i + 1)) > available)
                        break;
                    fitting = i + 1;
                }
                // Nothing is cut when not even one character fits at the start of a line; the run
                // is then emitted whole so the line still moves on.
                if (fitting < run.size() && !(fitting == 0 && startsLine)) {
                    // Cuts after the last break character; without one, a run at the line's start
                    // is cut where it stops fitting and any other run moves whole to the next line
                    // (cut 0). Example: "hello world" with "hello wo" fitting cuts at 6, giving
                    // "hello" and "world".
                    const qsizetype cut = lastBreak >= 0 ? lastBreak + 1 : (startsLine ? fitting : 0);
                    // Blanks at the cut go; a blank before the run separates it from the text before.
                    QString part = run.left(cut);
                    while (!part.isEmpty() && part.back() == u' ')
                        part.chop(1);
                    // At the line's start leading blanks are trimmed as well.
                    if (startsLine)
                        part = part.trimmed();
                    result.Part = part;
                    result.Rest = run.mid(cut);
                    // A rest that is empty means nothing spilled, so it is no overflow.
                    result.Overflowed = !result.Rest.isEmpty();
                }
            }
        }
        // Both passes go through Emit, so x advances by the same font widths in each.
        Emit(result.Part, fm);
        return result;
    }

    void Emit(const QString& text, const QFontMetrics& fm) {
        const int width = fm.horizontalAdvance(text);
        // Each run overwrites the height, so a line whose last run is normal text after <BIG> text
        // is given the normal height.
        m_height = fm.height();
        // Only the drawing pass records runs and grows the open anchor's text and rectangle; the
        // rectangle starts as the first run's and is united with each later one.
        if (m_drawing) {
            if (!text.isEmpty())
                m_layout.Runs.append(
                    {text, QPoint(m_x, m_top), m_state.Font, m_state.Color, m_state.Background, m_line});
            if (m_anchorOpen) {
                m_layout.Anchors.last().Text += text;
                QRect& rect = m_layout.Anchors.last().Rect;
                const QRect runRect(m_x, m_top, width, m_height);
                rect = rect.isNull() ? runRect : rect.united(runRect);
            }
        }
        m_x += width;
    }

    // Applies the tag at the front of the text and returns the length it takes (attribute included).
    qsizetype ApplyTag(int tag, const QString& text) {
        const qsizetype tagLength = TagTexts()[tag].size();
        qsizetype used = tagLength;
        QString attribute;
        if (HasAttribute(tag)) {
            // Attribute tags reach to the first '>' after the tag text; without one only the tag
            // text is consumed and the attribute stays empty.
            const qsizetype close = text.indexOf(u'>', tagLength);
            if (close >= 0) {
                attribute = text.mid(tagLength, close - tagLength);
                used = close + 1;
            }
        }
        QFont& font = m_state.Font;
        switch (tag) {
        case TagBold:
        case TagBoldEnd:
            font.setBold(tag == TagBold);
            break;
        case TagItalic:
        case TagItalicEnd:
            font.setItalic(tag == TagItalic);
            break;
        case TagUnderline:
        case TagUnderlineEnd:
            font.setUnderline(tag == TagUnderline);
            break;
        case TagBig:
        case TagSmall:
            // Size tags step by 2 points, or 2 pixels for a pixel-sized font, never below 1.
            ChangeSize(tag == TagBig ? 2 : -2);
            break;
        case TagBigEnd:
        case TagSmallEnd:
            // Either end tag returns to the base size, not the size before the matching tag, so
            // nested <BIG> tags do not unwind one step at a time.
            RestoreSize();
            break;
        case TagAnchor:
            // An <A without a closing '>' opens no anchor.
            StartAnchor(text, attribute, used > tagLength);
            break;
        case TagAnchorEnd:
            EndAnchor();
            break;
        case TagColor:
        case TagFontColor:
            // With colours disabled, colour tags are consumed but leave the colour unchanged; an
            // unknown colour name leaves it unchanged too.
            if (m_opt.ColorsEnabled) {
                if (const auto color = ParseLabelColor(attribute, m_opt.Palette))
                    m_state.Color = *color;
            }
            break;
        case TagColorEnd:
        // The end tags return to the base colour, not to an enclosing tag's colour.
        case TagFontEnd:
            if (m_opt.ColorsEnabled)
                m_state.Color = m_opt.BaseColor;
            break;
        case TagBgColor:
            if (m_opt.ColorsEnabled) {
                if (const auto color = ParseLabelColor(attribute, m_opt.Palette))
                    m_state.Background = *color;
            }
            break;
        case TagBgColorEnd:
            m_state.Background = QColor();
            break;
        case TagTab: {
            const int grid = qMax(1, m_opt.TabGridWidth);
            // Moves to the next multiple of the grid, always forward: grid 30 at x 45 gives 60, at
            // x 60 gives 90. A grid below 1 is taken as 1.
            m_x = grid * (m_x / grid + 1);
            break;
        }
        case TagIndent:
            // Only the measuring pass records the indent; LayoutHtmlCaption uses it as the start
            // of the continuation lines of the same source line.
            if (!m_drawing)
                m_indent = m_x - 1;
            break;
        default:
            break;
        }
        return used;
    }

    void ChangeSize(int delta) {
        QFont& font = m_state.Font;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(qMax(1.0, font.pointSizeF() + delta));
        else
            font.setPixelSize(qMax(1, font.pixelSize() + delta));
    }

    void RestoreSize() {
        QFont& font = m_state.Font;
        if (m_opt.Font.pointSizeF() > 0)
            font.setPointSizeF(m_opt.Font.pointSizeF());
        else
            font.setPixelSize(m_opt.Font.pixelSize());
    }

    void StartAnchor(const QString& text, const QString& attribute, bool closed) {
        // An anchor opened while another is open ends the first.
        EndAnchor();
        if (!closed)
            return;
        // Keeps the opening tag up to and including its '>' for Compose to put in front of
        // overflowing text.
        m_lastAnchorText = text.left(text.indexOf(u'>') + 1);
        m_beforeAnchor = m_state;
        m_state.Font.setUnderline(true);
        // Only the drawing pass numbers anchors, so hover colouring applies there alone; a valid
        // AnchorColor overrides both the normal and the hot colour.
        const int index = m_drawing ? int(m_layout.Anchors.size()) : -1;
        if (m_opt.ColorsEnabled) {
            m_state.Color =
                index >= 0 && index == m_opt.HoveredAnchor ? m_opt.AnchorHotColor : m_opt.AnchorNormalColor;
            if (m_opt.AnchorColor.isValid())
                m_state.Color = m_opt.AnchorColor;
        }
        if (m_drawing) {
            TAnchorInfo info;
            // The attribute splits at the first '=': <A HREF="x"> gives LinkType HREF and LinkName
            // x; without '=' the whole trimmed attribute is the name and the type stays empty.
            const qsizetype eq = attribute.indexOf(u'=');
            if (eq >= 0) {
                info.LinkType = attribute.left(eq).trimmed().toUpper();
                info.LinkName = attribute.mid(eq + 1).trimmed();
                // A value in quotes, as HTML writes it, is the text between them.
                const QString& v = info.LinkName;
                if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
                    info.LinkName = v.mid(1, v.size() - 2);
            } else {
                info.LinkName = attribute.trimmed();
            }
            m_layout.Anchors.append(info);
            m_anchorOpen = true;
        }
    }

    void EndAnchor() {
        m_lastAnchorText.clear();
        // Restores the font and colour from before the anchor but keeps the current background, so
        // a <BGCOLOR> begun inside the anchor stays in force.
        if (m_beforeAnchor) {
            const QColor background = m_state.Background;
            m_state = *m_beforeAnchor;
            m_state.Background = background;
            m_beforeAnchor.reset();
        }
        m_anchorOpen = false;
    }

    const HtmlLayoutOptions& m_opt;
    HtmlLayout& m_layout;
    TextState m_state;
    std::optional<TextState> m_beforeAnchor;
    QString m_lastAnchorText;
    // True only in the drawing pass while the last anchor record still collects runs.
    bool m_anchorOpen = false;
    int m_indent = 0;
    int m_x = 0;
    int m_top = 0;
    int m_lineStart = 0;
    int m_height = 0;
    int m_line = 0;
    bool m_wrap = false;
    bool m_drawing = false;
};

} // namespace

// Strict comparisons: points on the rectangle's border are outside, and an empty rectangle
// contains nothing.
bool TAnchorInfo::Contains(const QPoint& p) const {
    return p.x() > Rect.left() && p.x() < Rect.left() + Rect.width() && p.y() > Rect.top() &&
           p.y() < Rect.top() + Rect.height();
}

CaptionText PreprocessCaption(const QStringList& captionStrings, const QString& caption, bool skipEnter,
                              const ParameterHandler& getParameter) {
    static const QString varOpen = QStringLiteral("<VAR>");
    static const QString varClose = QStringLiteral("</VAR>");
    static const QString br = QStringLiteral("<BR>");
    CaptionText result;
    // CaptionStrings are used when anything is left after trailing characters at or below blank
    // are removed; otherwise Caption is used as given.
    QString text = captionStrings.join(QStringLiteral("\r\n"));
    while (!text.isEmpty() && text.back() <= u' ')
        text.chop(1);
    if (text.isEmpty())
        text = caption;

    for (;;) {
        // Each pass replaces the first <VAR>...</VAR> pair with the handler's value, or with
        // nothing when there is no handler. An opening tag without a closing one ends the
        // substitution, leaving it and any later tags as text.
        const qsizetype open = text.indexOf(varOpen, 0, Qt::CaseInsensitive);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(varClose, open + varOpen.size(), Qt::CaseInsensitive);
        if (close < 0)
            break;
        QString value = text.mid(open + varOpen.size(), close - open - varOpen.size());
        if (getParameter)
            getParameter(value);
        else
            value.clear();
        // VAR tags are stripped from the value so it cannot bring in another parameter and keep
        // the loop going. Example: a handler turning "count" into "3" makes "n=<VAR>count</VAR>"
        // into "n=3".
        ReplaceAll(value, varOpen, QString());
        ReplaceAll(value, varClose, QString());
        text.replace(open, close + varClose.size() - open, value);
    }

    static const QString noWrap = QStringLiteral("<NOWORDWRAP>");
    // The flag tag may stand anywhere and is removed everywhere.
    if (text.contains(noWrap, Qt::CaseInsensitive)) {
        ReplaceAll(text, noWrap, QString());
        result.NoWordWrap = true;
    }
    // Tabs become <TAB> tags and LFs go, leaving CR alone as the source line separator.
    text.replace(u'\t', QStringLiteral("<TAB>"));
    text.remove(u'\n');
    if (skipEnter) {
        // With skipEnter only <BR> breaks a line: a CR right after <BR> is dropped and every other
        // CR becomes a blank.
        ReplaceAll(text, br + CR, br);
        text.replace(CR, u' ');
    }
    ReplaceAll(text, br, QString(CR));
    // LayoutHtmlCaption stops at the first empty source line, so a leading CR and each pair of CRs
    // get a blank to keep blank lines. The loop repeats because one replacement of three CRs
    // leaves a new pair.
    if (text.startsWith(CR))
        text.prepend(u' ');
    const QString doubled = QString(CR) + CR;
    while (text.contains(doubled))
        text.replace(doubled, QString(CR) + u' ' + CR);
    result.Text = text;
    return result;
}

bool ContainsMarkupTag(const QString& text) {
    return FindFirstTag(text).Pos >= 0;
}

std::optional<QColor> NamedLabelColor(const QString& name, const QPalette& palette) {
    static const QHash<QString, QRgb> fixed = {
        {QStringLiteral("black"), 0x000000},      {QStringLiteral("maroon"), 0x800000},
        {QStringLiteral("green"), 0x008000},      {QStringLiteral("olive"), 0x808000},
        {QStringLiteral("navy"), 0x000080},       {QStringLiteral("purple"), 0x800080},
        {QStringLiteral("teal"), 0x008080},       {QStringLiteral("gray"), 0x808080},
        {QStringLiteral("silver"), 0xC0C0C0},     {QStringLiteral("red"), 0xFF0000},
        {QStringLiteral("lime"), 0x00FF00},       {QStringLiteral("yellow"), 0xFFFF00},
        {QStringLiteral("blue"), 0x0000FF},       {QStringLiteral("fuchsia"), 0xFF00FF},
        {QStringLiteral("aqua"), 0x00FFFF},       {QStringLiteral("ltgray"), 0xC0C0C0},
        {QStringLiteral("dkgray"), 0x808080},     {QStringLiteral("white"), 0xFFFFFF},
        {QStringLiteral("moneygreen"), 0xC0DCC0}, {QStringLiteral("skyblue"), 0xA6CAF0},
        {QStringLiteral("cream"), 0xFFFBF0},      {QStringLiteral("medgray"), 0xA4A0A0}};
    static const QHash<QString, QPalette::ColorRole> roles = {
        {QStringLiteral("scrollbar"), QPalette::Button},
        {QStringLiteral("background"), QPalette::Window},
        {QStringLiteral("activecaption"), QPalette::Highlight},
        {QStringLiteral("inactivecaption"), QPalette::Mid},
        {QStringLiteral("menu"), QPalette::Window},
        {QStringLiteral("window"), QPalette::Base},
        {QStringLiteral("windowframe"), QPalette::Shadow},
        {QStringLiteral("menutext"), QPalette::WindowText},
        {QStringLiteral("windowtext"), QPalette::Text},
        {QStringLiteral("captiontext"), QPalette::HighlightedText},
        {QStringLiteral("activeborder"), QPalette::Window},
        {QStringLiteral("inactiveborder"), QPalette::Window},
        {QStringLiteral("appworkspace"), QPalette::Dark},
        {QStringLiteral("highlight"), QPalette::Highlight},
        {QStringLiteral("highlighttext"), QPalette::HighlightedText},
        {QStringLiteral("btnface"), QPalette::Button},
        {QStringLiteral("btnshadow"), QPalette::Dark},
        {QStringLiteral("btntext"), QPalette::ButtonText},
        {QStringLiteral("inactivecaptiontext"), QPalette::WindowText},
        {QStringLiteral("btnhighlight"), QPalette::Light},
        {QStringLiteral("3ddkshadow"), QPalette::Shadow},
        {QStringLiteral("3dlight"), QPalette::Midlight},
        {QStringLiteral("infotext"), QPalette::ToolTipText},
        {QStringLiteral("infobk"), QPalette::ToolTipBase},
        {QStringLiteral("hotlight"), QPalette::Link},
        {QStringLiteral("gradientactivecaption"), QPalette::Highlight},
        {QStringLiteral("gradientinactivecaption"), QPalette::Mid},
        {QStringLiteral("menuhighlight"), QPalette::Highlight},
        {QStringLiteral("menubar"), QPalette::Window}};
    // Names match trimmed and lower-cased: fixed colours first, then graytext from the disabled
    // window text, then names mapped to roles of the active palette. An unknown name gives no
    // colour.
    const QString key = name.trimmed().toLower();
    if (const auto it = fixed.constFind(key); it != fixed.constEnd())
        return QColor::fromRgb(*it);
    if (key == QLatin1String("graytext"))
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    if (const auto it = roles.constFind(key); it != roles.constEnd())
        return palette.color(QPalette::Active, *it);
    return std::nullopt;
}

std::optional<QColor> ParseLabelColor(const QString& attribute, const QPalette& palette) {
    const QString value = attribute.trimmed();
    // A '#' value reads up to six hex digits: "#FF8000" gives that colour, "#F00" reads as
    // 0x000F00, and digits that do not parse give black.
    if (value.startsWith(u'#')) {
        bool ok = false;
        const uint rgb = value.mid(1, 6).toUInt(&ok, 16);
        return ok ? QColor::fromRgb(QRgb(rgb)) : QColor(Qt::black);
    }
    return NamedLabelColor(value, palette);
}

HtmlLayout LayoutHtmlCaption(const QString& text, const HtmlLayoutOptions& options) {
    HtmlLayout layout;
    LineComposer composer(options, layout);
    // The area's height is unused; only its left, top and width place lines.
    const QRect area(options.InnerSpace, options.InnerSpace, options.Width - 2 * options.InnerSpace, 0);
    const Qt::Alignment horizontal = options.Alignment & Qt::AlignHorizontal_Mask;
    int sumHeights = 0;
    // Layout ends at the first empty source line, including the empty piece after a trailing CR.
    for (const QString& sourceLine : text.split(CR)) {
        if (sourceLine.isEmpty())
            break;
        // The indent and start offset hold within one source line only.
        composer.ResetIndent();
        int startOffset = 0;
        QString rest = sourceLine;
        // A run that cannot move on would repeat forever; the guard ends such a line.
        for (int guard = 0; !rest.isEmpty() && guard < 100000; ++guard) {
            // Measuring changes the composer's font and colours, so they are saved and restored:
            // the drawing pass must start from the same state to apply the same tags.
            const TextState before = composer.State();
            const LineResult measured =
                composer.Compose(rest, startOffset, options.WordWrap, false, 0, startOffset);
            layout.WidestLine = qMax(layout.WidestLine, measured.X);
            composer.SetState(before);

            // Left alignment starts one pixel inside the area after the indent; right alignment
            // ends one pixel inside the right edge; centring never starts left of where left
            // alignment would.
            int lineX = area.left() + startOffset + 1;
            if (horizontal & Qt::AlignRight)
                lineX = area.left() + area.width() - measured.X - 1;
            else if (horizontal & Qt::AlignHCenter)
                lineX = qMax(area.left() + (area.width() - measured.X) / 2, area.left() + startOffset + 1);
            composer.SetLine(layout.LineCount);
            // The drawing pass lays out exactly the fitted text, unwrapped, at the accumulated
            // top.
            composer.Compose(measured.Fit, lineX, false, true, area.top() + sumHeights, lineX);

            sumHeights += measured.Height;
            ++layout.LineCount;
            // A line that consumed nothing would come back unchanged; stopping there prevents an
            // endless repeat.
            if (measured.Overflow == rest)
                break;
            rest = measured.Overflow;
            // Continuation lines start at the <INDENT> position only for left alignment.
            if (!(horizontal & (Qt::AlignRight | Qt::AlignHCenter)))
                startOffset = composer.Indent();
        }
    }
    layout.TotalHeight = sumHeights;
    // Without wrapping the needed width is the widest measured line plus the inner space on both
    // sides and 2 pixels; with wrapping it is the given width. Example: InnerSpace 3 and two lines
    // of 16 pixels need 6 + 32 + 2 = 40 pixels of height.
    const int width = options.WordWrap ? options.Width : 2 * options.InnerSpace + layout.WidestLine + 2;
    layout.Needed = QSize(width, 2 * options.InnerSpace + sumHeights + 2);
    return layout;
}

} // namespace tp::controls
