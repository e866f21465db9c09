// The markup label: caption pre-processing, layout (tabs, line breaks, wrapping), anchors and their clicks,
// colours and the disabled look.

#include "Messages.h"
#include "xHTMLLabel.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tp::controls;

namespace {

// Receives the addresses the desktop is asked to open, so that nothing is really opened.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // The addresses received, in the order the clicks sent them.
    QList<QUrl> Urls;
public slots:
    // A slot, because QDesktopServices::setUrlHandler names the method "Open" as text.
    void Open(const QUrl& url) { Urls.append(url); }
};

// One caption test: non-blank Strings take the place of Caption, SkipEnter joins lines, and
// WithHandler installs Handler12345.
struct PreprocessCase {
    const char* Name;
    QStringList Strings;
    QString Caption;
    bool SkipEnter;
    bool WithHandler;
    QString Expected;
};

// Gives "sum" a fixed value. "loop" returns a value that holds VAR tags, to show that the tags are
// removed rather than expanded again. Any other name comes back unchanged.
QString Handler12345(QString& param) {
    if (param == QLatin1String("sum"))
        param = QStringLiteral("12 345");
    else if (param == QLatin1String("loop"))
        param = QStringLiteral("<VAR>loop</VAR>!");
    return param;
}

// A shown label of the given size with its caption, without auto size.
std::unique_ptr<TxHTMLLabel> MakeLabel(const QString& caption, QSize size, bool wrap = false) {
    auto label = std::make_unique<TxHTMLLabel>();
    // Without auto size, the label keeps the size given to resize.
    label->SetAutoSize(false);
    label->setWordWrap(wrap);
    label->SetCaption(caption);
    label->resize(size);
    return label;
}

int CountPixels(const QImage& image, const std::function<bool(QColor)>& test) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// Strong red with weak green and blue, so that antialiased edges of black text do not count.
bool IsReddish(QColor c) {
    return c.red() > 150 && c.green() < 90 && c.blue() < 90;
}

} // namespace

TEST(HTMLLabelCaption, Preprocessing) {
    const PreprocessCase cases[] = {
        {"parameter from handler", {}, "Total: <VAR>sum</VAR> rows", false, true, "Total: 12 345 rows"},
        {"parameter without handler", {}, "<VAR>sum</VAR>", false, false, ""},
        {"parameter tags in value removed", {}, "<var>loop</var>", false, true, "loop!"},
        {"unclosed parameter kept", {}, "a <VAR>sum", false, true, "a <VAR>sum"},
        {"line break", {}, "a<br>b", false, false, "a\rb"},
        {"two line breaks keep an empty line", {}, "a<BR><BR>b", false, false, "a\r \rb"},
        {"leading break", {}, "<BR>a", false, false, " \ra"},
        {"tab character", {}, "x\ty", false, false, "x<TAB>y"},
        {"strings used and trimmed", {"one", "two  ", ""}, "ignored", false, false, "one\rtwo"},
        {"blank strings fall back to caption", {" ", ""}, "cap", false, false, "cap"},
        {"skip enter joins lines", {"one", "two<BR>", "three"}, "", true, false, "one two\rthree"},
    };
    for (const PreprocessCase& c : cases) {
        ParameterHandler handler;
        // The wrapper drops the returned text; the value reaches PreprocessCaption through the
        // reference parameter.
        if (c.WithHandler)
            handler = [](QString& p) { Handler12345(p); };
        EXPECT_EQ(PreprocessCaption(c.Strings, c.Caption, c.SkipEnter, handler).Text, c.Expected) << c.Name;
    }
    // The <NoWordWrap> tag is removed from the text and sets the flag instead.
    const CaptionText noWrap = PreprocessCaption({}, "a<NoWordWrap>b", false, {});
    EXPECT_TRUE(noWrap.NoWordWrap);
    EXPECT_EQ(noWrap.Text, "ab");
}

TEST(HTMLLabelCaption, ParameterAskedFromTheOwner) {
    auto label = MakeLabel("Sum: <VAR>sum</VAR>", QSize(200, 20));
    // With no OnGetParameter handler, the parameter becomes empty text.
    EXPECT_EQ(label->GetLabelText(), "Sum: ");
    QStringList asked;
    label->OnGetParameter = [&asked](TxHTMLLabel*, QString& param) {
        asked << param;
        param = QStringLiteral("12 345");
    };
    EXPECT_EQ(label->GetLabelText(), "Sum: 12 345");
    EXPECT_EQ(asked, QStringList{"sum"});
}

TEST(HTMLLabelColor, Attributes) {
    const QPalette palette;
    // Hex, named and system colours are accepted. Invalid hex gives black, while an unknown name
    // gives no value at all.
    EXPECT_EQ(ParseLabelColor("#FF0000", palette), QColor(255, 0, 0));
    EXPECT_EQ(ParseLabelColor("#00ff80", palette), QColor(0, 255, 128));
    EXPECT_EQ(ParseLabelColor("#zzzzzz", palette), QColor(Qt::black));
    EXPECT_EQ(ParseLabelColor("Navy", palette), QColor(0, 0, 128));
    EXPECT_EQ(ParseLabelColor("red", palette), QColor(255, 0, 0));
    EXPECT_EQ(ParseLabelColor("BtnFace", palette), palette.color(QPalette::Active, QPalette::Button));
    EXPECT_FALSE(ParseLabelColor("NoSuchColour", palette).has_value());
}

TEST(HTMLLabelRenderer, ChoiceOfRenderer) {
    TxHTMLLabel label;
    // Text without tags uses the plain renderer, and so does "a < b". A tag or a font colour
    // selects markup, and CaptionSimpleText turns markup off even when tags are present.
    EXPECT_FALSE(label.UsesMarkupRenderer("Save && close"));
    EXPECT_TRUE(label.UsesMarkupRenderer("<B>Heading</B>"));
    EXPECT_FALSE(label.UsesMarkupRenderer("a < b"));
    label.SetFontColor(Qt::darkGreen);
    EXPECT_TRUE(label.UsesMarkupRenderer("Save && close"));
    label.SetFontColor(QColor());
    label.SetCaptionSimpleText(true);
    EXPECT_FALSE(label.UsesMarkupRenderer("<<Field>> will be replaced by <B>field</B> content"));
}

TEST(HTMLLabelLayout, TabStartsTheNextColumnOnTheGrid) {
    auto label = MakeLabel("Destination field:<TAB>Import from field:", QSize(400, 20));
    // The text before the tab is narrower than 130, so the second run starts at the first grid
    // line, 130.
    label->SetTabGridWidth(130);
    const HtmlLayout layout = label->ComputeLayout();
    ASSERT_EQ(layout.Runs.size(), 2);
    EXPECT_EQ(layout.Runs[0].Text, "Destination field:");
    EXPECT_EQ(layout.Runs[1].Text, "Import from field:");
    EXPECT_EQ(layout.Runs[1].Pos.x(), 130);

    label->SetTabGridWidth(0);
    // A grid width of 0 is raised to 1.
    EXPECT_EQ(label->TabGridWidth(), 1);
}

TEST(HTMLLabelLayout, TwoLineBreaksGiveAnEmptyLine) {
    auto label = MakeLabel("<B>first</B><BR><BR>third", QSize(300, 80));
    const HtmlLayout layout = label->ComputeLayout();
    const int lineHeight = QFontMetrics(label->font()).height();
    EXPECT_EQ(layout.LineCount, 3);
    ASSERT_FALSE(layout.Runs.isEmpty());
    EXPECT_EQ(layout.Runs.last().Text, "third");
    EXPECT_EQ(layout.Runs.last().Pos.y(), 2 * lineHeight);
    EXPECT_EQ(layout.TotalHeight, 3 * lineHeight);
    // The needed height is 2 pixels more than the three text lines.
    EXPECT_EQ(layout.Needed.height(), 3 * lineHeight + 2);
}

TEST(HTMLLabelLayout, WrapsAtBreakCharactersAndIndents) {
    const QFontMetrics fm(QFont{});
    // The width fits "Filter: alpha beta" plus 6 pixels, so "gamma" must start the second line.
    const int width = fm.horizontalAdvance("Filter: alpha beta") + 6;
    // The empty <B></B> contains tags, so the markup renderer draws this caption.
    auto label = MakeLabel("<B></B>Filter: <INDENT>alpha beta gamma delta", QSize(width, 100), true);
    const HtmlLayout layout = label->ComputeLayout();
    ASSERT_GE(layout.LineCount, 2);
    QStringList lines(layout.LineCount);
    int secondLineX = -1;
    for (const HtmlRun& run : layout.Runs) {
        // Lines are rebuilt from the runs by their line number.
        lines[run.Line] += run.Text;
        if (run.Line == 1 && secondLineX < 0)
            secondLineX = run.Pos.x();
    }
    EXPECT_EQ(lines[0].trimmed(), "Filter: alpha beta");
    EXPECT_TRUE(lines[1].trimmed().startsWith("gamma")) << lines[1].toStdString();
    // Continuation lines start under the text after <INDENT>.
    EXPECT_EQ(secondLineX, fm.horizontalAdvance("Filter: "));
    for (const HtmlRun& run : layout.Runs)
        EXPECT_LE(run.Pos.x() + fm.horizontalAdvance(run.Text.trimmed()), width) << run.Text.toStdString();
}

TEST(HTMLLabelLayout, BlankAfterATagSurvivesAWrap) {
    const QFontMetrics fm(QFont{});
    auto label = MakeLabel("<A NAME=Open>Select file</A> with data to import it",
                           QSize(fm.horizontalAdvance("Select file with data to") + 6, 100), true);
    const HtmlLayout layout = label->ComputeLayout();
    ASSERT_GE(layout.Runs.size(), 2);
    EXPECT_EQ(layout.Runs[1].Text, " with data to");
    // The run keeps its leading blank and starts 1 pixel past the width of "Select file".
    EXPECT_EQ(layout.Runs[1].Pos.x(), 1 + fm.horizontalAdvance("Select file"));
    EXPECT_EQ(layout.Runs[2].Line, 1);
    EXPECT_EQ(layout.Runs[2].Text, "import it");
}

TEST(HTMLLabelLayout, AlignmentOfMarkupLines) {
    auto label = MakeLabel("<B>x</B>", QSize(200, 20));
    label->setAlignment(Qt::AlignRight);
    HtmlLayout layout = label->ComputeLayout();
    ASSERT_FALSE(layout.Runs.isEmpty());
    const int lineWidth = layout.WidestLine;
    // Right alignment leaves 1 pixel at the right edge, for example x = 200 - w - 1; centring uses
    // (200 - w) / 2.
    EXPECT_EQ(layout.Runs[0].Pos.x(), 200 - lineWidth - 1);
    label->setAlignment(Qt::AlignHCenter);
    layout = label->ComputeLayout();
    EXPECT_EQ(layout.Runs[0].Pos.x(), (200 - lineWidth) / 2);
}

TEST(HTMLLabelAnchors, WrappedAnchorIsHitOnBothLinesWithOneName) {
    const QFontMetrics fm(QFont{});
    auto label = MakeLabel("Press <A NAME=Go>this rather long command link</A> now",
                           QSize(fm.horizontalAdvance("Press this rather") + 8, 120), true);
    QStringList clicked;
    int clicks = 0;
    label->OnAnchorClick = [&clicked](TxHTMLLabel*, const QString& name) { clicked << name; };
    label->OnClick = [&clicks](TxHTMLLabel*) { ++clicks; };
    label->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(label.get()));
    // Anchor rectangles are read after grab(), which paints the label.
    label->grab();

    const QList<TAnchorInfo> anchors = label->AnchorInfoList();
    ASSERT_GE(anchors.size(), 2);
    // The wrapped anchor gives one rectangle per line, the second below the first, both with the
    // same name.
    EXPECT_LT(anchors[0].Rect.bottom(), anchors[1].Rect.top());
    for (const TAnchorInfo& anchor : anchors) {
        EXPECT_EQ(anchor.LinkType, "NAME");
        EXPECT_EQ(anchor.LinkName, "Go");
        QTest::mouseMove(label.get(), anchor.Rect.center());
        EXPECT_GE(label->ActAnchorItem(), 0);
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(label.get(), Qt::LeftButton, {}, anchor.Rect.center());
    }
    // Each rectangle raised one anchor click with the name "Go".
    EXPECT_EQ(clicked, QStringList(anchors.size(), "Go"));

    // Outside any anchor only the ordinary click is raised.
    const int before = clicks;
    // Point (2, 2) lies on "Press", before the anchor.
    QTest::mouseClick(label.get(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks, before + 1);
    EXPECT_EQ(clicked.size(), anchors.size());
    EXPECT_EQ(label->ActAnchorItem(), -1);
    EXPECT_NE(label->cursor().shape(), Qt::PointingHandCursor);
}

TEST(HTMLLabelAnchors, WholeAnchorIsHitAcrossFontChanges) {
    auto label = MakeLabel("<A NAME=Del>Delete <B>all</B></A> history", QSize(300, 20));
    QStringList clicked;
    label->OnAnchorClick = [&clicked](TxHTMLLabel*, const QString& name) { clicked << name; };
    label->grab();
    ASSERT_EQ(label->AnchorInfoList().size(), 1);
    // Point (4, 8) lies on "Delete", the plain part of the anchor; the bold part belongs to the
    // same single anchor.
    QTest::mouseClick(label.get(), Qt::LeftButton, {}, QPoint(4, 8));
    EXPECT_EQ(clicked, QStringList{"Del"});
}

TEST(HTMLLabelAnchors, VerticalAlignmentMovesLinesAndAnchors) {
    auto label = MakeLabel("<A NAME=Go>Go</A>", QSize(100, 60));
    label->grab();
    ASSERT_EQ(label->AnchorInfoList().size(), 1);
    const int top = label->AnchorInfoList()[0].Rect.top();
    // With top alignment the anchor starts at 0; bottom and vertical centring move it by the spare
    // height 60 - needed, all of it or half of it.
    EXPECT_EQ(top, 0);
    const int needed = label->sizeHint().height();
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    label->grab();
    EXPECT_EQ(label->AnchorInfoList()[0].Rect.top(), 60 - needed);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->grab();
    EXPECT_EQ(label->AnchorInfoList()[0].Rect.top(), (60 - needed) / 2);
}

TEST(HTMLLabelAnchors, HrefOpensThroughTheShellWithoutAnchorEvent) {
    UrlCatcher catcher;
    // https addresses go to the catcher, and error boxes go to a list; both are restored before
    // the checks.
    QDesktopServices::setUrlHandler("https", &catcher, "Open");
    QStringList errors;
    const auto oldHook =
        tp::sys::SetErrorBoxHook([&errors](const QString&, const QString& message) { errors << message; });

    // The address as written plain and, as HTML writes it, in quotes.
    int anchorEvents = 0;
    // The same address is given unquoted and quoted; both must give the same URL.
    for (const char* caption : {"See <A HREF=https://example.invalid/help>help</A>",
                                "See <A HREF=\"https://example.invalid/help\">help</A>"}) {
        auto label = MakeLabel(caption, QSize(300, 20));
        label->OnAnchorClick = [&anchorEvents](TxHTMLLabel*, const QString&) { ++anchorEvents; };
        label->grab();
        ASSERT_EQ(label->AnchorInfoList().size(), 1);
        EXPECT_EQ(label->AnchorInfoList()[0].LinkType, "HREF");
        QTest::mouseClick(label.get(), Qt::LeftButton, {}, label->AnchorInfoList()[0].Rect.center());
    }

    QDesktopServices::unsetUrlHandler("https");
    tp::sys::SetErrorBoxHook(oldHook);
    EXPECT_EQ(catcher.Urls, QList<QUrl>(2, QUrl("https://example.invalid/help")));
    // Clicks on HREF anchors open the address and never raise OnAnchorClick.
    EXPECT_EQ(anchorEvents, 0);
    EXPECT_TRUE(errors.isEmpty());
}

TEST(HTMLLabelLook, DisabledLabelIgnoresColours) {
    QFont big;
    big.setPointSize(20);
    for (const QString& caption :
         {QStringLiteral("<COLOR=#FF0000>red text</COLOR> and more"),
          QStringLiteral("<COLOR=Red>red</COLOR> <A NAME=x>link</A> <COLOR=Red>red</COLOR>")}) {
        auto label = MakeLabel(caption, QSize(400, 60));
        // A 20-point font gives enough red pixels for the count to be meaningful.
        label->setFont(big);
        EXPECT_GT(CountPixels(label->grab().toImage(), IsReddish), 20) << caption.toStdString();
        label->setEnabled(false);
        // Disabled, the label draws no red at all, and the Dark palette colour appears in more
        // than 20 pixels.
        EXPECT_EQ(CountPixels(label->grab().toImage(), IsReddish), 0) << caption.toStdString();
        const QColor shadow = label->palette().color(QPalette::Active, QPalette::Dark);
        EXPECT_GT(CountPixels(label->grab().toImage(), [&](QColor c) { return c.rgb() == shadow.rgb(); }),
                  20);
    }
}

TEST(HTMLLabelLook, AutoSizeFollowsTheCaption) {
    TxHTMLLabel label;
    label.SetCaption("<B>Selection of fields to import:</B>");
    // Auto size is on by default here, so the width follows each new caption.
    const int wide = label.width();
    label.SetCaption("<B>x</B>");
    EXPECT_LT(label.width(), wide);
    label.SetInnerSpace(5);
    // The height is the font height plus the inner space on both sides plus 2: for 5 it is height
    // + 12.
    EXPECT_EQ(label.height(), QFontMetrics(label.font()).height() + 2 * 5 + 2);
}

TEST(URLLabel, ClickRaisesClickThenOpensTheCommand) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "Open");
    TxURLLabel link("Web page");
    link.setToolTip("https://old.invalid");
    link.SetURLCommand("https://old.invalid");
    // The second command replaces the tooltip that matched the first one.
    link.SetURLCommand("https://example.invalid/");
    EXPECT_EQ(link.toolTip(), "https://example.invalid/");
    QStringList order;
    // The click handler records how many addresses were opened so far; "0" proves that OnClick
    // runs before the address is opened.
    link.OnClick = [&](TxURLLabel*) { order << QString::number(catcher.Urls.size()); };
    link.resize(link.sizeHint());
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(order, QStringList{"0"});
    EXPECT_EQ(catcher.Urls, QList<QUrl>{QUrl("https://example.invalid/")});
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
}

TEST(URLLabel, TheKeyboardReachesAndClicksIt) {
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* link = new TxURLLabel("Test", &window);
    link->move(0, 40);
    int clicks = 0;
    link->OnClick = [&](TxURLLabel*) { ++clicks; };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The line edit comes first in the tab order, so Tab moves the focus to the link.
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(link->hasFocus());
    QTest::keyClick(link, Qt::Key_Return);
    // Return and Space each count as one click.
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(clicks, 2);

    // Assistive technology sees a link named by its caption that it can press.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(link);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Link);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Test");
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Events are processed before counting, so a press delivered through the event queue is
    // counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 3);
}

#include "HTMLLabelTest.moc"
