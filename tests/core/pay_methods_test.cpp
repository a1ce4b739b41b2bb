/*
 * Checks the labels shown for payment-method codes: empty or null codes read as cash, unknown
 * codes come back unchanged, and the method list keeps a fixed order.
 */
#include "core/pay_methods.h"

#include <gtest/gtest.h>

#include "core/json.h"

using namespace kasro;

TEST(PayMethods, LabelsOfKnownEmptyAndUnknownCodes) {
    const QList<std::pair<QString, QString>> cases{
        {"", "Cash"},         {"cash", "Cash"}, {"jazzcash", "JazzCash"}, {"easypaisa", "Easypaisa"},
        {"cheque", "Cheque"}, {"card", "card"}};
    for (const auto& [code, label] : cases) EXPECT_EQ(payMethodLabel(code), label) << code.toStdString();
    EXPECT_EQ(payMethodLabel(Json()), "Cash");  // none
    QStringList codes;
    for (const PayMethod& m : payMethods()) codes << m.code;
    EXPECT_EQ(codes, (QStringList{"cash", "bank", "jazzcash", "easypaisa", "cheque"}));
}
