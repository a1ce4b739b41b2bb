// A fresh store with the chart of accounts in place, for the tests of the books.
#pragma once

#include "core/records.h"
#include "store_fixture.h"

namespace kasro::test {

class BooksStoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        job([](Db& c) { Books::ensureChart(c); });
    }
    qint64 idOf(const QString& code) {
        return job([code](Db& c) {
            return asInt(c.scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = ?"), Json::array({code})));
        });
    }
};

}  // namespace kasro::test
