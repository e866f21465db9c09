#pragma once
// The component library's process-wide configuration record: defaults and hooks that every component
// consults (name quoting, the filter dialect, SQL script settings, the "_nostore" suffix, grid and
// dialog defaults, the help hook and the general event).

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace tp::propsave {
class TPropSaveFile;
}

namespace tp::controls {

class TxCustomGlyphs;

// A colour as the library stores it: 0x00BBGGRR for plain colours, or one of the system colours below.
using TColor = qint32;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clGray = 0x00808080;
inline constexpr TColor clBtnFace = qint32(0xFF00000F);
inline constexpr TColor clWindow = qint32(0xFF000005);
inline constexpr TColor clWindowText = qint32(0xFF000008);
inline constexpr TColor clInfoBk = qint32(0xFF000018);

enum class TGridDrawingStyle { gdsClassic, gdsThemed, gdsGradient };

enum class TGridLookStyles {
    grs_Default,
    grs_BlueOffice,
    grs_BlueNave,
    grs_BlueVista,
    grs_SilverLight,
    grs_SilverDark,
    grs_SilverMonochrome,
    grs_BlackOffice,
    grs_Olive,
    grs_Yellow,
    grs_Orange,
    grs_Green,
    grs_Brown,
    grs_Khaki,
};

enum class TGlyphLookStyle { glsStandard, glsFlat };

// The names of the grid look styles in enumeration order, "(default)" first.
QStringList GridLookStyleNames();

// The colours of a grid look style: the title gradient, the title and text font colours, the background, the
// active row and the odd rows (clNone: not coloured).
struct TGridLookStyleDef {
    QString StyleName;
    TColor GradientStartColor;
    TColor GradientEndColor;
    TColor TitleFontColor;
    TColor TextFontColor;
    TColor TextBkColor;
    TColor TextBkColorActiveRow;
    TColor TextBkColorOddRow;
};
TGridLookStyleDef GridLookStyleDef(TGridLookStyles style);

using TProcOnHelp = std::function<void(QObject* form, int helpContext)>;
using TVekoCompGeneralEvent =
    std::function<void(QObject* sender, int eventId, QObject* param1, QObject* param2, QVariant& value)>;

// General event numbers.
namespace GeneralEvent {
inline constexpr int FilterValue = 1;
inline constexpr int FilterCondition = 2;
inline constexpr int DialogShow = 1001;
inline constexpr int DialogActivate = 1002;
inline constexpr int DialogClose = 1009;
inline constexpr int ComponentCreated = 1101;
inline constexpr int ComponentLoaded = 1102;
} // namespace GeneralEvent

// The default comma-separated list of reserved SQL words (180 words).
QString DefaultReservedKeywords();

struct TPropSaveCfg {
    QString Suffix_BlockSaveItems = QStringLiteral("_nostore");
    bool FieldList_UseNewWidth = false;
    bool Grids_UseGlobalSetting = false;
};

struct TxGroupBoxCfg {
    TColor DefaultCaptionColor = clGray;
    TColor DefaultFontColor = clWhite;
    int DefaultCaptionHeight = 14;
    TColor DefaultBkColor = clBtnFace;
    bool UseSimpleTabColor = false;
};

struct TxDBComponentsCfg {
    bool JPGAsDefault = false;
    bool VisibilityFromField_AutoHide = false;
    bool VisibilityFromField_AutoShow = false;
    bool ReloadItemsShowCursor = true;
    bool ShowSimpleLookupHint = false;
    Qt::CursorShape RequeryCursorType = Qt::WaitCursor;
    std::function<void(QObject* control)> ExitControlEvent;
};

struct TxDBGridCfg {
    TGridDrawingStyle DefaultDrawingStyle = TGridDrawingStyle::gdsThemed;
    TGridLookStyles DefaultGridLookStyle = TGridLookStyles::grs_Default;
    TGlyphLookStyle DefaultGlyphLookStyle = TGlyphLookStyle::glsStandard;
    bool FilterListUseColumnAlignment = false;
    bool FilterListBoldSelectAll = false;
    bool FilterMultiFieldForcedOn = false;
    int FilterConditionMaxItems = 1000;
    QString CellSingleLineEOLSeparator = QStringLiteral(" | ");
    bool FontColorReadOnly_EditingOnly = true;
    bool ColorRequiredField_EditingOnly = true;
};

struct TxDBToolCfg {
    QString SQLScript_StringFieldQuotes = QStringLiteral("'");
    QString SQLScript_CommandSeparator = QStringLiteral("GO");
    QString SQLScript_BooleanTrueValue = QStringLiteral("1");
    QString SQLScript_BooleanFalseValue = QStringLiteral("0");
    QString SQLScript_ReservedKeywords = DefaultReservedKeywords();
    int FileDialog_Options = 0;
    std::function<void(QObject* dialog)> FileDialog_InitDialogEvent;
    QString xDlg_DefaultFont = QStringLiteral("Tahoma");
    int xDlg_DefaultSize = 8;
    std::function<void(QObject* sender, const QString& anchor)> xDlg_AnchorClick;
    TGridDrawingStyle xDlg_GridDrawingStyle = TGridDrawingStyle::gdsGradient;
    bool xDlg_BlockStoringGridFields = false;
    QString xpictool_LastFileName;
    bool BlobField_ftBlobAsMemo = true;

    // True when the word is one of the reserved words (compared without regard to case).
    bool IsReservedKeyword(const QString& word) const;
};

struct TxDBFieldDefaultsCfg {
    QString DefaultFloatDisplayFormat = QStringLiteral("#,##0.00");
    QString DefaultFloatEditFormat = QStringLiteral("0.00");
    QString DefaultBoolDisplayFormat = QStringLiteral("Yes;No");
    QString DefaultDateTimeDisplayFormat;
    QString DefaultTimeDisplayFormat = QStringLiteral("h:nn");
    std::function<void(QObject* dataset)> LoadFieldsPropsProc;
    std::function<void(const QString& line)> InternalSQLLog;
    QString InternalLogSeparator = QStringLiteral(";");
};

struct TxDBFieldsCfg {
    std::function<void(QObject* grid)> OnSetDefaultGridColumns;
    bool SetFixedCol = false;
};

struct TxDBFilterCfg {
    QChar FilterWildCardChar = u'*';
    QChar SQLWildCardChar = u'%';
    QString FilterLikeOperator = QStringLiteral("LIKE");
    QString SQLLikeOperator = QStringLiteral("LIKE");
    QString NullEqualStr = QStringLiteral("=");
    QString NotNullEqualStr = QStringLiteral("<>");
    QString DateFormat;
    QString BooleanStringFalse = QStringLiteral("false");
    QString BooleanStringTrue = QStringLiteral("true");
    QString TableQuoteStart = QStringLiteral("[");
    QString TableQuoteStop = QStringLiteral("]");
    QString FieldQuoteStart = QStringLiteral("[");
    QString FieldQuoteStop = QStringLiteral("]");
    bool ShowDelQuotes = false;
    bool ShowCaseSensitive = true;
    bool HideFieldNames = false;
    QChar DecimalSeparator = u'.';
};

struct TxDBFindCfg {
    bool ShowDelQuotes = false;
    bool ShowIgnoreDiacritics = false;
    std::function<void(QObject* sender)> OnFoundEvent;
    int LastOptIndex = 2;
    bool LastCaseSens = false;
    QString LastFindStr;
};

struct TxDBGridPropsCfg {
    bool HideCellParams = false;
    bool HideTitleFilterBtn = false;
    bool HideTitleFilterText = false;
    bool HideGridStyles = false;
    int HideTitleGroups = 0; // -1 off, 1 on, 0 automatic
};

struct TxDBExportCfg {
    bool UseDisableControl = true;
};

struct TxDBPrintCfg {
    QString PrintData_Dir;
};

struct TxDBPrintDirectCfg {
    int HMarginMM = 20;
    int VMarginMM = 20;
    double LineSpaceRatio = 0.2;
    int PreviewMaxWidth = 1600;
    bool BooleanAsCheckBox = true;
};

struct TxDBSortCfg {
    QStringList SortFieldList;
    QString DefaultPath;
};

struct TRTFRepDlgCfg {
    int LastLangVerIndex = -1;
    bool ExportExcelNoFileName = false;
};

struct TVekoCompConfig {
    TxCustomGlyphs* Global_CustomGlyphs = nullptr;
    propsave::TPropSaveFile* Global_PropSaveFile = nullptr;
    TProcOnHelp Global_ProcOnHelp;
    QString Global_HelpDirectory;
    QObject* Global_HTMLHintComponent = nullptr;
    QObject* Global_HTMLHintPicture = nullptr;
    TVekoCompGeneralEvent Global_OnVekoCompGeneralEvent;

    TPropSaveCfg PropSaveCfg;
    TxGroupBoxCfg xGroupBoxCfg;
    TxDBComponentsCfg xDBComponentsCfg;
    TxDBGridCfg xDBGridCfg;
    TxDBToolCfg xDBToolCfg;
    TxDBFieldDefaultsCfg xDBFieldDefaultsCfg;
    TxDBFieldsCfg xDBFieldsCfg;
    TxDBFilterCfg xDBFilterCfg;
    TxDBFindCfg xDBFindCfg;
    TxDBGridPropsCfg xDBGridPropsCfg;
    TxDBExportCfg xDBExportCfg;
    TxDBPrintCfg xDBPrintCfg;
    TxDBPrintDirectCfg xDBPrintDirectCfg;
    TxDBSortCfg xDBSortCfg;
    TRTFRepDlgCfg RTFRepDlgCfg;

    // Resolves a three-state setting: -1 off, 1 on, 0 (or anything else) the automatic value.
    static bool GetConfig_OnOffAuto(int cfgValue, bool autoValue);
    void DoProcOnHelp(QObject* form, int helpContext) const;
    void DoVekoCompGeneralEvent(QObject* sender, int eventId, QObject* param1, QObject* param2,
                                QVariant& value) const;
    void DoVekoCompGeneralEventSimple(QObject* sender, int eventId) const;
};

// The one configuration record of the process, filled with its defaults at first use.
TVekoCompConfig& VekoCompConfig();
// Restores every default (for hosts and tests that changed values).
void ResetVekoCompConfig();

// Encloses a table name in the table quotes when it needs them: it contains a blank or "_", a character
// that cannot stand in a bare name, or the closing quote (doubled inside), or it is a reserved word or the
// tail of one. Otherwise the name is returned unchanged.
QString QuoteTableName(const QString& name);
// The same rule for field names of filter texts, with the field quotes.
QString QuoteFilterFieldName(const QString& name);
// The table name as a select statement names it: a worksheet name whose first "$" is its last character (and
// an empty name) in brackets, any other name through QuoteTableName.
QString QuoteSelectTableName(const QString& name);

// The glyph indices of the built-in glyph array.
namespace GlyphIndex {
int SortIndex(bool desc);
int CheckIndex(bool checked);
int MemoIndex(bool empty, int typeIndex);
int PictureIndex(bool empty, int typeIndex);
int FilterIndex(bool active);
int FilterBarIndex(bool active);
int TitleExIndex(bool filterActive);
int EllipsisIndex();
enum class RecordState { Browse, Edit, Insert };
// The record indicator of a grid row; -1 when the row shows none.
int RecordIndicatorIndex(bool activeRecord, bool multiselected, RecordState state, bool readOnly);
} // namespace GlyphIndex

} // namespace tp::controls
