#pragma once
// TxLoadwell_Setting: the import engine's process-wide options.

#include <QString>

namespace tp::import {

struct TxLoadwell_Setting {
    bool AutoRun_ShowProgress = false; // in a batch run, show the progress window
    bool AutoRun_DoCheck = false;      // in a batch run, run the check pass before the import
    QString StandardChars = QStringLiteral(" 0123456789abcdefghchijklmnopqrstuvwxyz");
    QString LocalChars =
        QStringLiteral("\u00e1\u010d\u010f\u00e9\u011b\u00ed\u013e\u0148\u00f3\u0159\u0161\u0165"
                       "\u00fa\u016f\u00fd\u017e\u00c1\u010c\u010e\u00c9\u011a\u00cd\u0147\u00d3"
                       "\u0158\u0160\u0164\u00da\u016e\u00dd\u017d");
    QString SpecialChars = QStringLiteral(".,;:+-*/()?!#&@{}\\%=<>$");
    QString ResultValueSeparator = QStringLiteral("; ");
};

// The one option record of the process.
TxLoadwell_Setting& LoadwellSetting();

} // namespace tp::import
