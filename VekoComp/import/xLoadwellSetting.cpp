/*
 * Holds the one option record, built on its first call and shared.
 */
#include "xLoadwellSetting.h"

namespace tp::import {

TxLoadwell_Setting& LoadwellSetting() {
    static TxLoadwell_Setting setting;
    return setting;
}

} // namespace tp::import
