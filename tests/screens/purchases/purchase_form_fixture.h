// What the Add stock tests share: products and suppliers made through the store's own routes, the
// form opened on the signed-in shell's stack, and pressing and typing as a user does.
#pragma once

#include <QLineEdit>
#include <QTest>

#include "core/lang.h"
#include "core/records.h"
#include "data/api_client.h"
#include "screens/purchases/purchase_form_screen.h"
#include "screens/purchases/purchase_parts.h"
#include "screens/shell/shell_fixture.h"
#include "widgets/feedback.h"
#include "widgets/kit_button.h"
#include "widgets/pay_account_chips.h"

namespace kasro::test {

class PurchaseFormTest : public ShellTest {
protected:
    // The language and the account cache are put back before the shell's own teardown, so the next
    // test starts in English with no account list cached from this one.
    void TearDown() override {
        runTask(Lang::instance().set(QStringLiteral("en")));
        MoneyAccountField::resetCache();
        ShellTest::TearDown();
    }
    // Requests run through runTask, so each helper returns the store's answer before the test goes
    // on.
    static Json get(const QString& path) { return runTask(ApiClient::instance().get(path)); }
    static Json post(const QString& path, const Json& body) { return runTask(ApiClient::instance().post(path, body)); }
    // The helpers create through the same routes the app uses and return the new record's uid.
    static QString product(const Json& body) { return asStr(post("/medicines", body)["uid"]); }
    static QString supplier(const char* name) {
        return asStr(post("/suppliers", Json{{"name", name}, {"phone", "0300-1234567"}})["uid"]);
    }
    // Tablets in strips of 10 and boxes of 100, bought by the box.
    static Json tablets(const char* name, Json extra = Json::object()) {
        Json p{{"name", name},       {"unit", "Tablet"},     {"pack_size", 100},
               {"pack_unit", "Box"}, {"strip_size", 10},     {"strip_unit", "Strip"},
               {"buy_unit", "pack"}, {"sell_unit", "strip"}, {"price", 1.5}};
        for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
        return p;
    }
    static qint64 purchaseCount() { return qint64(asList(get("/purchases")).size()); }

    // The form pushed on the shell's stack, its products loaded.
    static PurchaseFormScreen* open(ShellWindow& w, const QString& medicine = {}, const QString& supplierUid = {}) {
        // EXPECT rather than ASSERT, because this helper returns a value; a wait that runs out
        // still hands back the form and the test fails later. The pump lets the first layout
        // settle.
        auto* form = new PurchaseFormScreen(medicine, supplierUid);
        w.stack->push(form);
        EXPECT_TRUE(waitUntil([form] { return form->_loaded; }));
        pump(5);
        return form;
    }
    static void click(QWidget* w) {
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->isVisible());
        // The press lands on the widget's centre, after checks that it exists and is shown.
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pump(5);
    }
    static void type(QLineEdit* edit, const QString& text) {
        ASSERT_TRUE(edit);
        edit->setFocus();
        // Selecting all first makes the typed text replace whatever the field already held.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        pump(3);
    }
    static PurchaseLineCard* card(PurchaseFormScreen* form, const QString& uid) {
        PurchaseLineCard* c = nullptr;
        // The panel may build the card later, so this waits for it and gives null if the wait runs
        // out.
        waitUntil([&] { return (c = form->panel()->card(uid)) != nullptr; });
        return c;
    }
    int beeps(const char* which) const {
        int n = 0;
        // Counts how often the named sound was played on the test platform.
        for (const QUrl& u : platform.sounds->played) n += u.toString() == QLatin1String(which) ? 1 : 0;
        return n;
    }
};

}  // namespace kasro::test
