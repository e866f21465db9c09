// The enhanced standard controls: numeric edit, memo search and popup, group box file drop and child
// layout, image buttons and image list scaling, combo box history and update timer, check list, rich edit.

#include "Messages.h"
#include "VekoCompGlobalCfg.h"
#include "xHTMLLabel.h"
#include "xImprovedComps.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextList>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tp::controls;

namespace {

// Sets the default locale for one test and puts the old one back.
class LocaleScope {
public:
    // m_old is default-constructed before this body runs, so it holds the default locale in force
    // before the switch. The destructor puts that locale back, so number formats never leak into
    // later tests.
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

// Sends a synthetic focus-out straight to the widget, so the control's leave handling runs without
// a shown window or a real focus change.
void LeaveFocus(QWidget* widget) {
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &event);
}

// A solid square, 16 by 16 unless given a size. Sampling one pixel of a shown image then tells
// which list entry the control picked.
QPixmap Filled(QColor color, QSize size = QSize(16, 16)) {
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

} // namespace

// Each case types a text, leaves the field and compares the reformatted text. Min and Max of 0
// leave the value unbounded ("25" stays "25"), while 1..10 clamps "25" to 10 and "0" to 1. With
// StepOnly and step 5, "12" becomes 10 and "13" becomes 15, the nearer multiple. With step 0.5,
// "0.75" becomes 1.0 and is printed through "0.0". An empty integer field reads as "0".
TEST(EditNum, LimitsRoundingAndFormatOnLeaving) {
    // The C locale makes '.' the decimal point and ',' the group separator expected in "1,234.50".
    LocaleScope locale(QLocale::c());
    struct Case {
        const char* Typed;
        double Min, Max, Step;
        bool StepOnly;
        enStyle Style;
        const char* Format;
        const char* Expected;
    };
    const Case cases[] = {
        {"25", 1, 10, 0, false, enStyle::enInteger, "", "10"},
        {"0", 1, 10, 0, false, enStyle::enInteger, "", "1"},
        {"-3", 0, 10, 0, false, enStyle::enInteger, "", "0"},
        {"25", 0, 0, 0, false, enStyle::enInteger, "", "25"},
        {"", 0, 0, 0, false, enStyle::enInteger, "", "0"},
        {"12", 0, 0, 5, true, enStyle::enInteger, "", "10"},
        {"13", 0, 0, 5, true, enStyle::enInteger, "", "15"},
        {"1.5", 0, 0, 0, false, enStyle::enFloat, "0.00", "1.50"},
        {"1234.5", 0, 0, 0, false, enStyle::enFloat, "#,##0.00", "1,234.50"},
        {"2.5", 0, 0, 0, false, enStyle::enFloat, "0.##", "2.5"},
        {"2", 0, 0, 0, false, enStyle::enFloat, "0.##", "2"},
        {"1e3", 0, 0, 0, false, enStyle::enFloat, "", "1000"},
        {"0.75", 0, 0, 0.5, true, enStyle::enFloat, "0.0", "1.0"},
    };
    // A fresh edit per case keeps one case's limits and format from carrying into the next.
    for (const Case& c : cases) {
        TxEditNum edit;
        edit.SetStyle(c.Style);
        edit.SetMinValue(c.Min);
        edit.SetMaxValue(c.Max);
        edit.SetStepValue(c.Step);
        edit.SetStepOnly(c.StepOnly);
        edit.SetFormat(c.Format);
        edit.setText(c.Typed);
        LeaveFocus(&edit);
        EXPECT_EQ(edit.text(), c.Expected) << c.Typed << " " << c.Format;
    }
}

// Normalise reports false on "12x", and leaving the field keeps the text instead of replacing it.
// Value reads 0. One beep is counted across both the explicit Normalise and the focus-out.
TEST(EditNum, NotANumberFailsAndKeepsTheText) {
    LocaleScope locale(QLocale::c());
    int beeps = 0;
    // The hook lambda captures a local by reference, so the previous hook is put back before the
    // test returns.
    const auto oldBeep = tp::sys::SetBeepHook([&beeps] { ++beeps; });
    TxEditNum edit;
    edit.setText("12x");
    EXPECT_FALSE(edit.Normalise());
    LeaveFocus(&edit);
    tp::sys::SetBeepHook(oldBeep);
    EXPECT_EQ(edit.text(), "12x");
    EXPECT_EQ(edit.Value(), 0);
    EXPECT_EQ(beeps, 1);
}

// An integer edit drops letters, '.' and ',' as they are typed, so "1a2.3,-" keeps "123-". A float
// edit shows either separator typed as the locale's decimal point: ',' becomes '.' under C, and
// '.' becomes ',' under German. Value parses the shown text back to the same number in both cases.
TEST(EditNum, TypingAndStepping) {
    LocaleScope locale(QLocale::c());
    TxEditNum number;
    EXPECT_EQ(number.text(), "0");
    // The default edit starts as "0" and 48 pixels wide.
    EXPECT_EQ(number.width(), 48);
    number.clear();
    QTest::keyClicks(&number, "1a2.3,-");
    EXPECT_EQ(number.text(), "123-");

    TxEditNum decimal;
    decimal.SetStyle(enStyle::enFloat);
    decimal.clear();
    QTest::keyClicks(&decimal, "1,5");
    EXPECT_EQ(decimal.text(), "1.5");
    EXPECT_DOUBLE_EQ(decimal.Value(), 1.5);

    {
        LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
        TxEditNum local;
        local.SetStyle(enStyle::enFloat);
        local.clear();
        QTest::keyClicks(&local, "2.25");
        EXPECT_EQ(local.text(), "2,25");
        EXPECT_DOUBLE_EQ(local.Value(), 2.25);
    }

    // Arrow keys move by the step and clamp to the maximum: 3 + 5 = 8, then 8 + 5 = 13 is cut to
    // 12, then 12 - 5 = 7. After a step the new text is selected.
    TxEditNum stepped;
    stepped.SetStepValue(5);
    stepped.SetMaxValue(12);
    stepped.SetValue(3);
    QTest::keyClick(&stepped, Qt::Key_Up);
    EXPECT_EQ(stepped.AsInteger(), 8);
    QTest::keyClick(&stepped, Qt::Key_Up);
    EXPECT_EQ(stepped.AsInteger(), 12);
    QTest::keyClick(&stepped, Qt::Key_Down);
    EXPECT_EQ(stepped.AsInteger(), 7);
    EXPECT_EQ(stepped.selectedText(), "7");
}

// The text is "Alpha beta\nBETA gamma beta", with matches at offsets 6, 11 and 22. Searching
// ignores case, so "Beta" selects "beta" at 6 and FindNext moves on to "BETA" at 11 and "beta" at
// 22. A further miss reports "Not found" through the message hook exactly once and leaves the
// selection at 22.
TEST(MemoEx, FindFindNextAndNotFound) {
    QStringList messages;
    const auto oldHook = tp::sys::SetMessageHook([&messages](const QString& text) { messages << text; });
    TxMemoEx memo;
    memo.setPlainText("Alpha beta\nBETA gamma beta");
    // Find next stays disabled until a search text exists; the explicit UpdateMenuStates call
    // recomputes the enabled states.
    EXPECT_FALSE(memo.MenuAction(TxMemoEx::miFindNext)->isEnabled());

    ASSERT_TRUE(memo.Find("Beta"));
    EXPECT_EQ(memo.textCursor().selectionStart(), 6);
    EXPECT_EQ(memo.textCursor().selectedText(), "beta");
    memo.UpdateMenuStates();
    EXPECT_TRUE(memo.MenuAction(TxMemoEx::miFindNext)->isEnabled());

    ASSERT_TRUE(memo.FindNext());
    EXPECT_EQ(memo.textCursor().selectionStart(), 11);
    EXPECT_EQ(memo.textCursor().selectedText(), "BETA");
    memo.MenuAction(TxMemoEx::miFindNext)->trigger();
    EXPECT_EQ(memo.textCursor().selectionStart(), 22);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(memo.FindNext());
    EXPECT_EQ(messages, QStringList{"Not found"});
    EXPECT_EQ(memo.textCursor().selectionStart(), 22);

    // "Find" without a text asks for one; cancelling the question does nothing.
    int asked = 0;
    memo.AskFindText = [&asked](QString&) {
        ++asked;
        return false;
    };
    // AskFindText returned false, so nothing is searched, no message is added and the selection
    // stays where it was.
    memo.MenuAction(TxMemoEx::miFind)->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(memo.textCursor().selectionStart(), 22);
    memo.AskFindText = [](QString& text) {
        text = "GAMMA";
        return true;
    };
    // The answer "GAMMA" is searched without regard to case and selects the lower-case word.
    memo.MenuAction(TxMemoEx::miFind)->trigger();
    EXPECT_EQ(memo.textCursor().selectedText(), "gamma");
    tp::sys::SetMessageHook(oldHook);
}

// The popup lists its actions in order, with separators shown as "-", and carries the Find and
// Find next shortcuts. Copy is enabled only with a selection. Emptying the extra options disables
// Change font. Word wrap flips on each trigger, its check mark follows the state, and wrapping
// turns the horizontal scroll bar off.
TEST(MemoEx, PopupItemsAndStates) {
    TxMemoEx memo;
    QStringList texts;
    for (QAction* action : memo.pmSearch()->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts.join('|'), "Undo|-|Cut|Copy|Paste|Delete|-|Select all|-|Find|Find next|Change font|Word "
                               "wrap|-|Load from file...|Save to file...");
    EXPECT_EQ(memo.MenuAction(TxMemoEx::miFind)->shortcut(), QKeySequence("Ctrl+F"));
    EXPECT_EQ(memo.MenuAction(TxMemoEx::miFindNext)->shortcut(), QKeySequence("Ctrl+Shift+R"));

    memo.setPlainText("some text");
    memo.UpdateMenuStates();
    EXPECT_FALSE(memo.MenuAction(TxMemoEx::miCopy)->isEnabled());
    EXPECT_TRUE(memo.MenuAction(TxMemoEx::miChangeFont)->isEnabled());
    memo.selectAll();
    memo.SetOptionsEx({});
    memo.UpdateMenuStates();
    EXPECT_TRUE(memo.MenuAction(TxMemoEx::miCopy)->isEnabled());
    EXPECT_FALSE(memo.MenuAction(TxMemoEx::miChangeFont)->isEnabled());

    const bool wrapped = memo.WordWrap();
    memo.MenuAction(TxMemoEx::miWordWrap)->trigger();
    EXPECT_NE(memo.WordWrap(), wrapped);
    memo.UpdateMenuStates();
    EXPECT_EQ(memo.MenuAction(TxMemoEx::miWordWrap)->isChecked(), memo.WordWrap());
    EXPECT_EQ(memo.horizontalScrollBarPolicy(),
              memo.WordWrap() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

// The file holds a lone byte 0xE9, which is not valid UTF-8. Loading shows it as 'é', and saving
// writes 'è' back as the single byte 0xE8. The encoding chosen at load is therefore used again on
// save.
TEST(MemoEx, LoadAndSaveKeepTheEncoding) {
    const QString dir = QDir::tempPath() + "/tp_memo_test";
    QDir().mkpath(dir);
    const QString path = dir + "/legacy.sql";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("SELECT 'caf\xe9'");
    file.close();
    TxMemoEx memo;
    // Both callbacks return the same path, so load and save touch only the temporary file without
    // asking.
    memo.AskLoadFileName = [&path] { return path; };
    memo.AskSaveFileName = [&path] { return path; };
    memo.MenuAction(TxMemoEx::miLoad)->trigger();
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("SELECT 'café'"));
    memo.setPlainText(QStringLiteral("SELECT 'caffè'"));
    memo.MenuAction(TxMemoEx::miSave)->trigger();
    // The file is reopened after the save to read back the raw bytes.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("SELECT 'caff\xe8'"));
    QDir(dir).removeRecursively();
}

TEST(MemoEx, HighlightRanges) {
    TxMemoEx memo;
    memo.setPlainText("go GO gone\n/*x*/ a /* y */");
    memo.SetHighlightWords({"go"});
    EXPECT_EQ(memo.HighlightRanges().size(), 3);
    memo.SetHighlightWholeWords(true);
    EXPECT_EQ(memo.HighlightRanges().size(), 2);
    memo.SetHighlightWords({});
    memo.SetHighlightFromTo("/*", "*/");
    const QList<QPair<int, int>> expected = {{11, 5}, {19, 7}};
    EXPECT_EQ(memo.HighlightRanges(), expected);
    EXPECT_EQ(memo.extraSelections().size(), 2);
}

// A drop at (30, 50) lands inside the edit's 20..119 by 40..63 geometry, so that edit becomes the
// drop control. A drop at (250, 150) hits no child and gives nullptr. The three files are kept in
// drop order. Disabling the box turns drops off, the enter is refused, and the callback count
// stays at 2.
TEST(GroupBox, DroppedFilesAndDropControl) {
    TxGroupBox box("Source");
    box.resize(300, 200);
    auto* edit = new QLineEdit(&box);
    edit->setGeometry(20, 40, 100, 24);
    box.SetEnableDropFile(true);
    EXPECT_TRUE(box.acceptDrops());
    int raised = 0;
    QPoint raisedAt;
    box.OnDropFiles = [&](TxGroupBox*, int x, int y) {
        ++raised;
        raisedAt = QPoint(x, y);
    };
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/data/a.xlsx"), QUrl::fromLocalFile("/data/b.csv"),
                  QUrl::fromLocalFile("/data/c.dbf")});
    // Sends the enter and the drop straight to the box and returns whether the enter was accepted.
    auto drop = [&](QPoint at) {
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&box, &enter);
        QDropEvent dropEvent(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&box, &dropEvent);
        return enter.isAccepted();
    };
    EXPECT_TRUE(drop(QPoint(30, 50)));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(raisedAt, QPoint(30, 50));
    EXPECT_EQ(box.GetDropFilesCount(), 3);
    EXPECT_EQ(box.GetDropFileNames(0), "/data/a.xlsx");
    EXPECT_EQ(box.GetDropFileNames(2), "/data/c.dbf");
    EXPECT_EQ(box.GetDropControl(), edit);
    drop(QPoint(250, 150));
    EXPECT_EQ(box.GetDropControl(), nullptr);

    box.setEnabled(false);
    EXPECT_FALSE(box.acceptDrops());
    EXPECT_FALSE(drop(QPoint(30, 50)));
    EXPECT_EQ(raised, 2);
}

// Each line reads vertical alignment; column; column count (To); width reduction; horizontal
// alignment; height reduction. With client right 410 and bottom 220: "R" puts x at 410 - 8 - 60 =
// 342. "E" with 160 stretches to 410 - 8 - 160 = 242, a width of 212. "L" moves x to 10 + 8 = 18.
// Column 3 of 3 starts at 18 + 2 * (125 + 4) = 276. A bottom "E" reduced by 5 ends at 207, and "B"
// puts y at 220 - 8 - 20 = 192.
TEST(GroupBox, ChildPositionLines) {
    TAutoResizeChild settings;            // border 8, column spacing 4
    const QRect client(10, 20, 400, 200); // right 410, bottom 220
    const QRect child(30, 40, 60, 20);
    struct Case {
        const char* Line;
        QRect Expected;
    };
    const Case cases[] = {
        {"R;1;1;0;0;0;", QRect(342, 40, 60, 20)},
        {"E;1;1;160;0;0", QRect(30, 40, 212, 20)},
        {"L;1;1;0;0;0", QRect(18, 40, 60, 20)},
        {"C;2;3;0;0;0", QRect(147, 40, 125, 20)}, // A = 400 - 16 - 8 = 376, a third is 125
        {"CL;3;3;0;0;0", QRect(276, 40, 60, 20)},
        {"CR;1;2;10;0;0", QRect(138, 40, 60, 20)}, // A = 380: column 18..208, less 10, width kept
        {"0;0;0;0;E;5", QRect(30, 40, 60, 207 - 40)},
        {"x;1;1;0;B;0", QRect(30, 212 - 20, 60, 20)},
        {"C;3;2;0;0;0", child},
    };
    for (const Case& c : cases) {
        const auto bounds = ChildAutoBounds(TChildCompPos::Parse(c.Line), settings, client, child);
        ASSERT_TRUE(bounds.has_value()) << c.Line;
        EXPECT_EQ(*bounds, c.Expected) << c.Line;
    }
    // A reduction of 400 would leave no positive width, so no bounds are returned.
    EXPECT_FALSE(ChildAutoBounds(TChildCompPos::Parse("E;1;1;400;0;0"), settings, client, child).has_value());
    // Lower-case codes are accepted, a non-numeric field parses as 0, and fields after the sixth
    // are ignored.
    const TChildCompPos parsed = TChildCompPos::Parse("cr;2;x;7;b;3;extra");
    EXPECT_EQ(parsed.V, TGroupBoxVAlign::gbvaColumnRight);
    EXPECT_EQ(parsed.To, 0);
    EXPECT_EQ(parsed.ReduceWidth, 7);
    EXPECT_EQ(parsed.H, TGroupBoxHAlign::gbhaBottom);
    EXPECT_EQ(parsed.ReduceHeight, 3);
}

// Names in the position lines match children without regard to case, and an entry naming no child
// is skipped. A zero delay makes the layout happen inside resize. Nothing moves until
// AutoResizeActive is set. In the 600-pixel box the button's right edge lands 8 inside the
// contents with its width of 30 kept. The edit's right edge sits a further 160 in, with its x of
// 10 kept.
TEST(GroupBox, LaysOutNamedChildrenOnResize) {
    TxGroupBox box;
    box.resize(400, 100);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    auto* button = new QPushButton("...", &box);
    button->setObjectName("btSelFile");
    button->setGeometry(10, 30, 30, 24);
    auto* edit = new QLineEdit(&box);
    edit->setObjectName("lFile");
    edit->setGeometry(10, 60, 100, 24);
    int refreshed = 0;
    box.OnRefreshAutoPosition = [&refreshed](TxGroupBox*) { ++refreshed; };
    TAutoResizeChild& settings = box.AutoResizeChild();
    settings.AutoResizeDelay = 0;
    settings.ChildCompsPos = {"BTSELFILE=R;1;1;0;0;0;", "lFile=E;1;1;160;0;0", "missing=E;1;1;0;0;0"};
    box.resize(500, 100);
    EXPECT_EQ(button->x(), 10); // not active yet
    settings.AutoResizeActive = true;
    box.resize(600, 100);
    const int right = box.contentsRect().right() + 1;
    EXPECT_EQ(button->geometry().right() + 1, right - 8);
    EXPECT_EQ(button->width(), 30);
    EXPECT_EQ(edit->geometry().right() + 1, right - 8 - 160);
    EXPECT_EQ(edit->x(), 10);
    // One layout pass raises OnRefreshAutoPosition once; the inactive resize to 500 raised
    // nothing.
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(box.GetAutoResizeChildComponentPos("lfile").ReduceWidth, 160);
    // A name starting with '*' is parsed as the position line itself rather than looked up.
    EXPECT_EQ(box.GetAutoResizeChildComponentPos("*R;1;1;40;0;0").ReduceWidth, 40);

    // Changing one child's line lays the box out again at once, moving the edit's right edge to 40
    // inside the border and raising the refresh a second time.
    box.SetAutoResizeChildComponentPos("lFile", "E;1;1;40;0;0");
    EXPECT_EQ(edit->geometry().right() + 1, right - 8 - 40);
    EXPECT_EQ(refreshed, 2);
}

// Minimising shrinks the box under 40 pixels and hides its children. Restoring brings back the
// height of 150 and shows only the children that were visible before, so the child hidden
// beforehand stays hidden. Each change raises OnMinimizeChange once.
TEST(GroupBox, MinimisedToItsCaptionAndRestored) {
    TxGroupBox box("Options");
    box.resize(200, 150);
    auto* shown = new QLineEdit(&box);
    auto* hidden = new QLineEdit(&box);
    hidden->hide();
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    int changes = 0;
    box.OnMinimizeChange = [&changes](TxGroupBox*) { ++changes; };
    box.SetMinimized(true);
    EXPECT_LT(box.height(), 40);
    EXPECT_FALSE(shown->isVisible());
    box.SetMinimized(false);
    EXPECT_EQ(box.height(), 150);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(changes, 2);
}

// The caption band fills pixel (2, 2) with the caption colour. The double-line frame draws bottom
// rows 99 and 97 in the frame colour, with row 98 between them left unpainted by it.
TEST(GroupBox, CaptionBandAndFrames) {
    TxGroupBox box("Source");
    box.resize(200, 100);
    box.SetCaptionColor(QColor(0x80, 0x80, 0x80));
    box.SetCaptionFontColor(Qt::white);
    box.SetFrameType(TFrameType::ftDoubleLine);
    box.SetFrameColor(Qt::red);
    const QImage image = box.grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(image.pixelColor(100, 99), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(100, 97), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(100, 98), QColor(Qt::red));
}

// Index 1 picks blue from the normal list and dark gray from the disabled list once the button is
// disabled. The icon's Disabled mode pixmap also comes from the disabled list, and the icon size
// follows the 16 by 16 images.
TEST(Button, DisabledStateShowsTheDisabledImage) {
    TxImageListEx images;
    TxImageListEx disabled;
    images.Add(Filled(Qt::green));
    images.Add(Filled(Qt::blue));
    disabled.Add(Filled(Qt::gray));
    disabled.Add(Filled(Qt::darkGray));
    TxButton button("Run");
    button.SetImages(&images);
    button.SetImagesDisabled(&disabled);
    button.SetImageIndex(1);
    EXPECT_EQ(button.CurrentImage().toImage().pixelColor(4, 4), QColor(Qt::blue));
    button.setEnabled(false);
    EXPECT_EQ(button.CurrentImage().toImage().pixelColor(4, 4), QColor(Qt::darkGray));
    EXPECT_EQ(button.icon().pixmap(QSize(16, 16), QIcon::Disabled).toImage().pixelColor(4, 4),
              QColor(Qt::darkGray));
    EXPECT_EQ(button.iconSize(), QSize(16, 16));
}

// At scale 1.5 the cell grows to 24 by 24, but the 16-pixel image is left unscaled in it: the
// corner stays transparent while the middle is red. At 2.0 the image is stretched to 32 by 32 and
// fills the corner. The design image stays at 16, so each scale is taken from the design images
// rather than from the last result.
TEST(ImageList, RescalesFromTheDesignImages) {
    TxImageListEx list;
    list.Add(Filled(Qt::red));
    list.ChangeScale(1.5);
    EXPECT_EQ(list.Size(), QSize(24, 24));
    QImage image = list.Image(0).toImage();
    EXPECT_EQ(image.size(), QSize(24, 24));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // below MinScaleToResize: unscaled in the cell
    EXPECT_EQ(image.pixelColor(12, 12), QColor(Qt::red));
    list.ChangeScale(2.0);
    image = list.Image(0).toImage();
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(list.DesignImage(0).size(), QSize(16, 16));
    // An index past the end gives a null pixmap rather than failing.
    EXPECT_TRUE(list.Image(5).isNull());
}

// With no argument the edit text is added trimmed, as "Customers", while the edit itself keeps its
// spaces. A duplicate is refused and so is the one-letter "x". Removal trims its argument too, and
// a second removal of the same text fails.
TEST(ComboBoxEx, HistoryOfTexts) {
    TxComboBoxEx combo;
    combo.setEditText("  Customers ");
    EXPECT_TRUE(combo.AddTextToItems());
    EXPECT_FALSE(combo.AddTextToItems("Customers"));
    EXPECT_FALSE(combo.AddTextToItems("x"));
    EXPECT_TRUE(combo.AddTextToItems("Orders"));
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), "Customers");
    EXPECT_EQ(combo.currentText(), "  Customers ");
    EXPECT_TRUE(combo.RemoveTextFromItems(" Orders "));
    EXPECT_FALSE(combo.RemoveTextFromItems("Orders"));
    EXPECT_EQ(combo.count(), 1);
    // Once capped, the drop-down stays at 50 pixels even though a 200-character item is added.
    combo.SetDropDownMaxWidth(50);
    combo.resize(40, combo.height());
    combo.addItem(QString(200, 'W'));
    EXPECT_EQ(combo.DropDownWidth(), 50);
}

// Typing marks an update as pending and fires OnUpdateTimer once, 30 ms later. A further wait of
// 60 ms shows it does not repeat. Choosing an item through activated fires the callback at once
// and leaves no update pending.
TEST(ComboBoxEx, UpdateTimerAfterTextChanges) {
    TxComboBoxEx combo;
    combo.addItems({"alpha", "beta"});
    combo.SetUpdateTimerDelay(30);
    int fired = 0;
    combo.OnUpdateTimer = [&fired](TxComboBoxEx*) { ++fired; };
    combo.setFocus();
    QTest::keyClicks(combo.lineEdit(), "abc");
    EXPECT_TRUE(combo.UpdatePending());
    EXPECT_EQ(fired, 0);
    QTRY_COMPARE_WITH_TIMEOUT(fired, 1, 2000);
    QTest::qWait(60);
    EXPECT_EQ(fired, 1);
    emit combo.activated(1);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(combo.UpdatePending());
}

// The click point lies 40 pixels right of the item's centre, on the text rather than the box. In
// the default mode it only selects. In chmItemClick mode the same click toggles the item and
// reports index 0. An item without ItemIsEnabled ignores the click and stays checked. In
// chmItemDblClick mode one double click toggles item 0 back off.
TEST(CheckListBox, ItemClickTogglesOutsideTheCheckBox) {
    TxCheckListBox list;
    list.resize(200, 100);
    list.AddItem("First", false);
    list.AddItem("Second", true);
    EXPECT_EQ(list.CheckedCount(), 1);
    QList<int> checkedEvents;
    list.OnClickCheck = [&checkedEvents](TxCheckListBox*, int index) { checkedEvents << index; };
    const QPoint onText = list.visualItemRect(list.item(0)).center() + QPoint(40, 0);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, onText);
    EXPECT_FALSE(list.Checked(0)); // default mode: only the check box toggles
    EXPECT_EQ(list.SelectedItemText(), "First");
    EXPECT_FALSE(list.SelectedItemChecked());

    list.SetCheckboxUpdateMode(TCheckboxUpdateMode::chmItemClick);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, onText);
    EXPECT_TRUE(list.Checked(0));
    EXPECT_TRUE(list.SelectedItemChecked());
    EXPECT_EQ(list.CheckedCount(), 2);
    EXPECT_EQ(checkedEvents, QList<int>{0});
    list.item(1)->setFlags(list.item(1)->flags() & ~Qt::ItemIsEnabled);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
    EXPECT_TRUE(list.Checked(1));

    list.SetCheckboxUpdateMode(TCheckboxUpdateMode::chmItemDblClick);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, onText);
    EXPECT_FALSE(list.Checked(0));
}

// With no items or no current row the text is empty rather than an error.
TEST(ListBox, SelectedItemText) {
    TxListBox list;
    EXPECT_EQ(list.SelectedItemText(), "");
    list.addItems({"a", "b"});
    list.setCurrentRow(1);
    EXPECT_EQ(list.SelectedItemText(), "b");
}

// The selection 6..10 covers "bold". A cursor at 8 reads the format of the character before it,
// inside that word, which carries bold and italic; position 3 lies in "plain" and stays unbold.
// The bullet action applies a disc list on the first trigger and removes it on the second.
TEST(RichEdit, PopupFormatsTheSelection) {
    TxRichEdit edit;
    edit.setPlainText("plain bold");
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    ASSERT_NE(edit.MenuAction("Bold"), nullptr);
    edit.MenuAction("Bold")->trigger();
    edit.MenuAction("Italic")->trigger();
    EXPECT_EQ(edit.MenuAction("Change font...")->shortcut(), QKeySequence("Ctrl+Shift+F"));
    QTextCursor probe(edit.document());
    probe.setPosition(8);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(probe.charFormat().fontItalic());
    probe.setPosition(3);
    EXPECT_NE(probe.charFormat().fontWeight(), QFont::Bold);

    edit.MenuAction("Align text to right")->trigger();
    EXPECT_TRUE(edit.alignment() & Qt::AlignRight);
    edit.MenuAction("Bullet points . . .")->trigger();
    ASSERT_NE(edit.textCursor().currentList(), nullptr);
    EXPECT_EQ(edit.textCursor().currentList()->format().style(), QTextListFormat::ListDisc);
    edit.MenuAction("Bullet points . . .")->trigger();
    EXPECT_EQ(edit.textCursor().currentList(), nullptr);
}

// The right button starts hidden. Once both are set visible, the button sits inside the widget
// placed in the top-right corner of the tab bar.
TEST(PageControlEx, RightButtonAndLabel) {
    TxPageControlEx pages;
    pages.addTab(new QWidget, "Source");
    pages.resize(400, 300);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    EXPECT_FALSE(pages.TabRightButton()->isVisible());
    pages.TabRightLabel()->SetCaption("<A NAME=Help>Help</A>");
    pages.SetTabRightLabelVisible(true);
    pages.SetTabRightButtonVisible(true);
    EXPECT_TRUE(pages.TabRightLabel()->isVisible());
    EXPECT_TRUE(pages.TabRightButton()->isVisible());
    EXPECT_EQ(pages.cornerWidget(Qt::TopRightCorner), pages.TabRightButton()->parentWidget());
}

// A global hook records each general event with its sender. Building the box, its child label and
// the non-widget holder reports id 1101 for each, in creation order. The first show adds id 1102
// for the box and the label only, and the later hide and show add nothing, for 5 events in all.
TEST(GeneralEvents, CreatedAndLoadedReportedOnce) {
    QList<QPair<QObject*, int>> events;
    VekoCompConfig().Global_OnVekoCompGeneralEvent = [&events](QObject* sender, int id, QObject*, QObject*,
                                                               QVariant&) {
        events.append({sender, id});
    };
    {
        TxGroupBox box;
        auto* label = new TxHTMLLabel("Caption", &box);
        TxStringsHolder holder;
        const QList<QPair<QObject*, int>> created = {{&box, 1101}, {label, 1101}, {&holder, 1101}};
        EXPECT_EQ(events, created);
        box.show();
        box.hide();
        box.show();
        ASSERT_EQ(events.size(), 5);
        EXPECT_TRUE(events.contains(QPair<QObject*, int>(&box, 1102)));
        EXPECT_TRUE(events.contains(QPair<QObject*, int>(label, 1102)));
    }
    // The global configuration is reset after the scope, so the hook that refers to the local list
    // is not left installed.
    ResetVekoCompConfig();
}
