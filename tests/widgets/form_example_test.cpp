// The worked form of src/widgets/README.md: a small supplier form as later screens build one, and its
// offscreen test. Keep the two in step. It is an example only: no menu shows it.
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "core/field_rules.h"
#include "core/records.h"
#include "data/api_client.h"
#include "data/app_db.h"
#include "data/local_api.h"
#include "data/store.h"
#include "kit_fixture.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/page_stack.h"
#include "widgets/shell_nav.h"

namespace kasro {
namespace {

// ---- the form

class SupplierFormPage : public FormPage {
public:
    // A new supplier without a uid (POST "/suppliers"), else that supplier (PUT "/suppliers/{uid}").
    explicit SupplierFormPage(const Json& supplier = Json::object(), QWidget* parent = nullptr)
        : FormPage(parent), m_uid(asStr(supplier.value("uid", Json()))) {
        auto* col = new QVBoxLayout(this);
        col->addWidget(
            new PageTopBar(m_uid.isEmpty() ? QStringLiteral("New supplier") : QStringLiteral("Edit supplier")));
        setMessage(new FormMessage);  // the one error sentence
        col->addWidget(message());
        // Each field: a kind (its typing filter and rule), registered so that save() runs its rule.
        m_name = addField(FormField::make(FieldKind::text, QStringLiteral("Name")));
        m_name->setRule(requiredNameRule);
        m_name->setTranslatedErrors(true);
        m_phone = addField(FormField::make(FieldKind::phone, QStringLiteral("Phone")));
        m_opening = addField(FormField::make(FieldKind::money, QStringLiteral("Opening balance")));
        m_name->setText(asStr(supplier.value("name", Json())));
        m_phone->setText(asStr(supplier.value("phone", Json())));
        for (FormField* f : fields()) col->addWidget(f);
        setSaveButton(new BusyButton(QStringLiteral("Save"), [this] { startDetached(save()); }));
        col->addWidget(saveButton());
        col->addStretch(1);
    }
    FormField* nameField() const { return m_name; }
    FormField* phoneField() const { return m_phone; }
    FormField* openingField() const { return m_opening; }

protected:
    // Only the data operation is the page's own: the kit runs the rules, the busy state, the error
    // sentence, the closed-page check and the closing with this value (the supplier's uid).
    QCoro::Task<QVariant> send() override {
        Json body = Json::object();
        body["name"] = collapseBlanks(m_name->text());
        body["phone"] = m_phone->text().trimmed();
        if (m_uid.isEmpty()) body["opening_balance"] = m_opening->text().remove(QLatin1Char(',')).toDouble();
        QCoro::Task<Json> saving = m_uid.isEmpty()
                                       ? ApiClient::instance().post(QStringLiteral("/suppliers"), body)
                                       : ApiClient::instance().put(QStringLiteral("/suppliers/") + m_uid, body);
        const Json saved = co_await std::move(saving);
        co_return QVariant(asStr(saved.value("uid", Json())));
    }

private:
    QString m_uid;
    FormField* m_name;
    FormField* m_phone;
    FormField* m_opening;
};

// ---- its test

struct SupplierFormTest : ::testing::Test {
    // The local router answers "/suppliers" from a fresh store, as the shop's owner.
    void SetUp() override {
        Repo::useDb(&db);
        LocalApi::caller = [] {
            Caller owner;
            owner.role = QStringLiteral("owner");
            owner.seeCost = true;
            return owner;
        };
    }
    void TearDown() override {
        LocalApi::caller = {};
        Repo::useDb(nullptr);
    }
    static qint64 suppliers() {
        return asInt(test::runTask(ApiClient::instance().get(QStringLiteral("/suppliers"), {{"paged", "1"}}))
                         .value("total", Json(0)));
    }
    // Opens the page on a stack and saves it; the value the page closed with (none while open).
    QVariant openAndSave(SupplierFormPage* page, const std::function<void(SupplierFormPage*)>& fill) {
        auto* stack = PageStack::forContext(window.page);
        // Shared with the wait: a page left open closes with the window, after this returns.
        auto closedWith = std::make_shared<std::optional<QVariant>>();
        startDetached([](PageStack* s, QWidget* p, std::shared_ptr<std::optional<QVariant>> out) -> QCoro::Task<> {
            QVariant v = co_await s->open(p);
            *out = v;
        }(stack, page, closedWith));
        test::settle();
        fill(page);
        test::runTask(page->save());
        test::settle();
        return closedWith->value_or(QVariant());
    }
    AppDb db{QStringLiteral(":memory:")};
    test::KitWindow window{1280, 800};
};

TEST_F(SupplierFormTest, ANewSupplierIsPostedAndThePageClosesWithItsUid) {
    const QVariant uid = openAndSave(new SupplierFormPage, [](SupplierFormPage* p) {
        p->nameField()->setText("Ahmed  Traders");
        p->phoneField()->setText("0300 1234567");
        p->openingField()->setText("1,500");
    });
    ASSERT_TRUE(uid.isValid());
    const Json saved = test::runTask(ApiClient::instance().get(QStringLiteral("/suppliers/") + uid.toString()));
    EXPECT_EQ(asStr(saved["name"]), "Ahmed Traders");
    EXPECT_EQ(asStr(saved["phone"]), "0300 1234567");
}

TEST_F(SupplierFormTest, AnEditIsPut) {
    const Json made = test::runTask(ApiClient::instance().post(QStringLiteral("/suppliers"),
                                                               Json{{"name", "Old Name"}, {"phone", "0300 1234567"}}));
    const QString uid = asStr(made["uid"]);
    const QVariant closed = openAndSave(
        new SupplierFormPage(Json{{"uid", uid.toStdString()}, {"name", "Old Name"}, {"phone", "0300 1234567"}}),
        [](SupplierFormPage* p) { p->nameField()->setText("New Name"); });
    EXPECT_EQ(closed.toString(), uid);
    EXPECT_EQ(asStr(test::runTask(ApiClient::instance().get(QStringLiteral("/suppliers/") + uid))["name"]), "New Name");
    EXPECT_EQ(suppliers(), 1);
}

TEST_F(SupplierFormTest, TheFieldsRefuseWhatTheRulesRefuseAndNothingIsSent) {
    auto* page = new SupplierFormPage;
    const QVariant closed = openAndSave(page, [](SupplierFormPage* p) {
        p->nameField()->setText("  ");
        p->phoneField()->setText("12");
    });
    EXPECT_FALSE(closed.isValid());
    EXPECT_EQ(page->nameField()->error(), requiredNameRule(""));
    EXPECT_EQ(page->phoneField()->error(), phoneRule("12"));
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(suppliers(), 0);
    // Typing filters: a money field takes digits and "." only.
    page->openingField()->lineEdit()->clear();
    QTest::keyClicks(page->openingField()->lineEdit(), "12a.5");
    EXPECT_EQ(page->openingField()->text(), "12.5");

    // A rule's message stays while the text still fails and goes as soon as it passes; typing never
    // brings a new one before the next save.
    QLineEdit* phone = page->phoneField()->lineEdit();
    phone->setFocus();
    phone->end(false);
    QTest::keyClicks(phone, "3");
    EXPECT_EQ(page->phoneField()->error(), phoneRule("123"));
    page->nameField()->setText("Ahmed");
    EXPECT_FALSE(page->nameField()->error());
    EXPECT_FALSE(page->nameField()->errorText()->isVisibleTo(page->nameField()));
    page->nameField()->setText(" ");
    EXPECT_FALSE(page->nameField()->error());
}

TEST_F(SupplierFormTest, ARefusalOfTheServiceIsTheOneSentenceAndThePageStays) {
    test::runTask(ApiClient::instance().post(QStringLiteral("/suppliers"), Json{{"name", "Ahmed Traders"}}));
    auto* page = new SupplierFormPage;
    const QVariant closed = openAndSave(page, [](SupplierFormPage* p) {
        p->nameField()->setText("ahmed traders");
        p->phoneField()->setText("0300 1234567");
    });
    EXPECT_FALSE(closed.isValid());
    EXPECT_EQ(page->formError(), "A supplier with this name already exists");
    EXPECT_EQ(page->message()->text(), "A supplier with this name already exists");
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(suppliers(), 1);
}

}  // namespace
}  // namespace kasro
