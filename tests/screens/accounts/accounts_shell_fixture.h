// The signed-in shell of an offline shop over the real store, with the money accounts read through
// the router, a fixed clock, and products stocked straight into the store.
#pragma once

#include "accounts_forms_fixture.h"
#include "screens/shell/shell_fixture.h"

namespace kasro::test {

class AccountsShellFixture : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Clock::setFixed(QDateTime::currentDateTime());
        MoneyAccountField::resetCache();
        MoneyAccountField::readList = [] { return ApiClient::instance().get(QStringLiteral("/money-accounts")); };
    }
    void TearDown() override {
        MoneyAccountField::resetCache();
        Clock::reset();
        ShellTest::TearDown();
    }
    // A product of that price with one batch of 20 in stock.
    void stocked(const QString& name, double price) {
        const Json body = Json::object({{"name", toStd(name)}, {"price", price}});
        const QString uid = textOf(runTask(Repo::job(&Repo::saveMedicine, body, std::optional<QString>()))["uid"]);
        write([=](Txn& t) {
            Json b = Json::object({{"medicine_uid", toStd(uid)},
                                   {"batch_no", ""},
                                   {"expiry", ""},
                                   {"cost", price / 2},
                                   {"price", price},
                                   {"received_at", toStd(Repo::toDb())}});
            const QString made = t.insert(QStringLiteral("batches"), b);
            Repo::_move(t, uid, made, QStringLiteral("purchase"), Repo::toDb(), QStringLiteral("P-00001"), 20);
            return made;
        });
    }
};

}  // namespace kasro::test
