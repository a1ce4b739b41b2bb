/*
 * Holds a fixed table of pay-method codes with English labels, built once on first use, and a
 * lookup that turns a stored code into its label.
 */
#include "core/pay_methods.h"

#include "core/records.h"

namespace kasro {

const QList<PayMethod>& payMethods() {
    static const QList<PayMethod> table{{QStringLiteral("cash"), QStringLiteral("Cash")},
                                        {QStringLiteral("bank"), QStringLiteral("Bank")},
                                        {QStringLiteral("jazzcash"), QStringLiteral("JazzCash")},
                                        {QStringLiteral("easypaisa"), QStringLiteral("Easypaisa")},
                                        {QStringLiteral("cheque"), QStringLiteral("Cheque")}};
    return table;
}

QString payMethodLabel(const Json& code) {
    const QString text = asStr(code);
    // An empty code counts as cash, so it gets the "Cash" label.
    const QString key = text.isEmpty() ? QStringLiteral("cash") : text;
    for (const PayMethod& m : payMethods())
        if (m.code == key) return m.label;
    // A code missing from the table is shown as stored; "card" reads "card".
    return key;
}

}  // namespace kasro
